// TCommPackage send side: the encoder and the send step, which hands the engine the rest of
// the package being sent or else the next queued package. Runs under the layer's lock, on the
// owner's thread (after WritePackage) and on the engine's read thread (output ran dry).
#include <algorithm>

#include "comm/TOrvaneCommPkg.h"

namespace OrvaneComm32 {

void TCommPackage::_EncodePackage(TCommPackageHead* out, const TCommPackageHead* in) const
{
    const std::uint32_t n = std::min<std::uint32_t>(in->Length, packageSize_);
    const unsigned char head = FrameHead, tail = FrameTail, ctrl = FrameCtrl;
    const bool doubled = doubleFrameMark_;
    const unsigned char* src = in->Data();
    unsigned char* const start = out->Data();
    unsigned char* p = start;
    if (doubled) *p++ = head;
    *p++ = head;
    for (std::uint32_t i = 0; i < n; ++i) {
        const unsigned char b = src[i];
        if (b == head || b == tail || b == ctrl) *p++ = ctrl;
        *p++ = b;
    }
    if (doubled) *p++ = tail;
    *p++ = tail;
    out->Length = static_cast<std::uint32_t>(p - start);
}

void TCommPackage::_WritePackage()
{
    TCommPackageHead* encoded = _Head(encodedSendRecord_);
    if (encoded->Length > sentCount_) {
        const long taken = engine_->Write(encoded->Data() + sentCount_, static_cast<long>(encoded->Length - sentCount_));
        if (taken > 0) sentCount_ += static_cast<std::uint32_t>(taken);
        return;
    }
    if (packageType_ == cptFrameTimeout) {
        // Sent as it stands, without framing.
        if (!sendQueue_->Out(encoded)) return;
    } else {
        TCommPackageHead* raw = _Head(rawSendRecord_);
        if (!sendQueue_->Out(raw)) return;
        _EncodePackage(encoded, raw);
    }
    const long taken = engine_->Write(encoded->Data(), static_cast<long>(encoded->Length));
    sentCount_ = taken > 0 ? static_cast<std::uint32_t>(taken) : 0;
}

}  // namespace OrvaneComm32

// The head/tail receiver and the encoder with its send step, fed by an engine stand-in: arbitrary
// framing bytes, package and queue sizes, byte streams cut into arbitrary reads, and packages
// handed over in arbitrary pieces.
//
// Checked on every input:
// - the packages read out are those of a plain model of the framing rules (head restarts, the
//   control byte escapes the next byte, inside and outside a frame; payload beyond PackageSize
//   is dropped; a full queue drops the package), so none is longer than PackageSize;
// - the package notification carries bit 1 exactly while a package waits;
// - what the send step hands the engine, in however many pieces, is the package's encoding, and
//   with three distinct framing bytes that encoding is received back as the payload (cut to
//   PackageSize);
// - every buffer handed to the package layer has exactly the size the call allows, so any read
//   or write past it is caught by the address sanitizer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/TOrvaneCommPkg.h"
#include "tests/support/StandInEngine.h"

namespace {

using OrvaneComm32::TCommPackage;
using OrvaneComm32::TCommPackageHead;
using Rtl::TCommNotifyEvent;
using Rtl::TObject;
using TestSupport::Bytes;
using TestSupport::StandInEngine;

void Check(bool condition)
{
    if (!condition) std::abort();
}

// The receiving rules, written plainly.
struct ReceiverModel {
    unsigned char head, tail, ctrl;
    std::uint32_t packageSize;
    std::size_t capacity;  // packages the queue holds
    bool inFrame = false;
    bool escape = false;
    Bytes record;
    std::vector<Bytes> queued;

    void Take(unsigned char c)
    {
        if (!escape && c == head) {
            record.clear();
            inFrame = true;
        } else if (!inFrame) {
            escape = !escape && c == ctrl;
        } else if (escape) {
            escape = false;
            Append(c);
        } else if (c == ctrl) {
            escape = true;
        } else if (c == tail) {
            if (queued.size() < capacity) queued.push_back(record);
            record.clear();
            inFrame = false;
        } else {
            Append(c);
        }
    }
    void Append(unsigned char c)
    {
        if (record.size() < packageSize) record.push_back(c);
    }
};

Bytes Encode(const Bytes& payload, unsigned char head, unsigned char tail, unsigned char ctrl, bool doubled)
{
    Bytes out;
    if (doubled) out.push_back(head);
    out.push_back(head);
    for (const unsigned char b : payload) {
        if (b == head || b == tail || b == ctrl) out.push_back(ctrl);
        out.push_back(b);
    }
    if (doubled) out.push_back(tail);
    out.push_back(tail);
    return out;
}

struct LastNotify {
    int value = 0;
    void OnNotify(TObject*, int NotifyType) { value = NotifyType; }
};

// One package layer for the whole run: every input sets it up afresh (a reset empties both queues
// and the receiver), so no state passes from one input to the next.
struct Harness {
    StandInEngine engine;
    TCommPackage package{&engine};
    LastNotify last;
    Harness() { package.OnNotify = TCommNotifyEvent::Bind<&LastNotify::OnNotify>(&last); }
};

class Run {
public:
    Run(Harness& h, FuzzedDataProvider& in) : h_(h), in_(in)
    {
        compatible_ = in.ConsumeBool();
        h.package.fSetActive(false);
        h.package.fSetPkgType(compatible_ ? OrvaneComm32::cptCompatiblePkg : OrvaneComm32::cptFrameHeadTail);
        const std::uint32_t size = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, 40)
                                                    : in.ConsumeIntegralInRange<std::uint32_t>(0, 3000);
        if (size != h.package.PackageSize()) h.package.fSetPkgSz(size);
        const unsigned long queue = in.ConsumeIntegralInRange<unsigned long>(0, 17);
        if (queue != h.package.QueueSize()) h.package.fSetQSize(queue);
        if (in.ConsumeBool()) {
            h.package.FrameHead = in.ConsumeIntegral<unsigned char>();
            h.package.FrameTail = in.ConsumeIntegral<unsigned char>();
            h.package.FrameCtrl = in.ConsumeIntegral<unsigned char>();
        } else {
            h.package.FrameHead = TCommPackage::DefaultFrameHead;
            h.package.FrameTail = TCommPackage::DefaultFrameTail;
            h.package.FrameCtrl = TCommPackage::DefaultFrameCtrl;
        }
        h.package.fSetDblFrameMark(in.ConsumeBool());
        h.engine.SetReadLimit(StandInEngine::kUnlimited);
        h.engine.SetWriteLimit(StandInEngine::kUnlimited);
        h.engine.TakeWritten();
        h.package.fSetActive(true);
        h.last.value = 0;

        model_.head = h.package.FrameHead;
        model_.tail = h.package.FrameTail;
        model_.ctrl = h.package.FrameCtrl;
        model_.packageSize = size;
        model_.capacity = (queue <= 2 ? 2 : queue) - 1;
    }

    void Go()
    {
        while (in_.remaining_bytes() > 0) {
            if (in_.ConsumeBool()) {
                Receive(in_.ConsumeBytes<unsigned char>(in_.ConsumeIntegralInRange<std::size_t>(0, 5000)));
            } else {
                RoundTrip();
            }
        }
    }

private:
    // The bytes arrive in reads of at most `limit` bytes, announced by one engine event; returns
    // the packages then read out, which must be the model's.
    std::vector<Bytes> Receive(const Bytes& bytes)
    {
        h_.engine.SetReadLimit(in_.ConsumeIntegralInRange<long>(1, 4096));
        h_.engine.Feed(bytes);
        h_.last.value = 0;
        h_.engine.Notify(OrvaneComm32::EV_RXCHAR);
        for (const unsigned char c : bytes) model_.Take(c);
        Check(((h_.last.value & OrvaneComm32::EV_RXCHAR) != 0) == !model_.queued.empty());
        std::vector<Bytes> got;
        for (std::size_t i = 0; i < model_.queued.size(); ++i) got.push_back(ReadOne());
        Check(got == model_.queued);
        model_.queued.clear();
        Bytes probe(h_.package.PackageSize() + sizeof(TCommPackageHead));
        Check(h_.package.ReadPackage(probe.data(), probe.size()) == 0);  // nothing left
        return got;
    }

    Bytes ReadOne()
    {
        if (compatible_) {
            Bytes record(h_.package.PackageSize() + sizeof(TCommPackageHead));
            Check(h_.package.ReadPackage(record.data(), 0) == 1);
            std::uint32_t length;
            std::memcpy(&length, record.data(), sizeof length);
            Check(length <= h_.package.PackageSize());
            return Bytes(record.begin() + sizeof length, record.begin() + sizeof length + length);
        }
        const unsigned long length = h_.package.ReadPackage(nullptr, 0);
        Check(length <= h_.package.PackageSize());
        Bytes buffer(length + 1);  // never a size of 0, which only asks for the length
        Check(h_.package.ReadPackage(buffer.data(), buffer.size()) == length);
        buffer.resize(length);
        return buffer;
    }

    // A package goes out through the send step in pieces of at most `limit` bytes (the first
    // step may hand over nothing), and its encoding is received back.
    void RoundTrip()
    {
        Bytes payload = in_.ConsumeBytes<unsigned char>(in_.ConsumeIntegralInRange<std::size_t>(0, 4000));
        const long limit = in_.ConsumeIntegralInRange<long>(0, 600);
        const std::uint32_t size = h_.package.PackageSize();
        h_.engine.SetWriteLimit(limit);
        if (compatible_) {
            // The record's length field need not match the payload; the encoder sends at most
            // PackageSize bytes of what the record holds.
            Bytes record(size + sizeof(TCommPackageHead));
            const std::uint32_t length =
                in_.ConsumeBool() ? static_cast<std::uint32_t>(payload.size()) : in_.ConsumeIntegral<std::uint32_t>();
            std::memcpy(record.data(), &length, sizeof length);
            std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), size), record.begin() + sizeof length);
            payload.assign(record.begin() + sizeof length, record.begin() + sizeof length + std::min(length, size));
            Check(h_.package.WritePackage(record.data(), 0) == 1);
        } else {
            const unsigned long accepted = h_.package.WritePackage(payload.empty() ? nullptr : payload.data(), payload.size());
            if (payload.size() > size) payload.resize(size);
            Check(accepted == payload.size());
            if (payload.empty()) return;  // nothing was queued
        }
        const Bytes expected = Encode(payload, model_.head, model_.tail, model_.ctrl, h_.package.DoubleFrameMark());
        Bytes sent = h_.engine.TakeWritten();
        // At most 64 further steps, so that one input stays quick; small packages still go out
        // a byte at a time.
        h_.engine.SetWriteLimit(std::max<long>({limit, 1, static_cast<long>(expected.size() / 64)}));
        while (sent.size() < expected.size()) {
            const std::size_t before = sent.size();
            h_.engine.Notify(OrvaneComm32::EV_TXEMPTY);
            const Bytes more = h_.engine.TakeWritten();
            sent.insert(sent.end(), more.begin(), more.end());
            Check(sent.size() > before);
        }
        Check(sent == expected);
        h_.engine.Notify(OrvaneComm32::EV_TXEMPTY);
        Check(h_.engine.TakeWritten().empty());  // nothing more was queued

        // Decodable when the three framing bytes differ and no escape is pending on the line.
        const bool decodable = model_.head != model_.tail && model_.head != model_.ctrl && model_.tail != model_.ctrl && !model_.escape;
        const std::vector<Bytes> got = Receive(sent);
        if (decodable) Check(got.size() == 1 && got.front() == payload && !model_.inFrame);
    }

    Harness& h_;
    FuzzedDataProvider& in_;
    bool compatible_;
    ReceiverModel model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness* harness = new Harness;  // lives as long as the process
    FuzzedDataProvider in(data, size);
    Run(*harness, in).Go();
    return 0;
}

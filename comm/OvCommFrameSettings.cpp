// TOvCommFrameSettings: the framing bytes of one package layer.
#include "comm/OvCommDevice.h"

namespace OrvaneComm32 {

// Every accessor goes through package_, so the package must outlive this object.
TOvCommFrameSettings::TOvCommFrameSettings(TCommPackage* package) : package_(package) {}

void TOvCommFrameSettings::SetValues(TOvCommFrameSettings* other)
{
    if (other == nullptr) return;
    fSetFrameHead(other->fGetFrameHead());
    fSetFrameTail(other->fGetFrameTail());
    fSetFrameCtrl(other->fGetFrameCtrl());
}

unsigned char TOvCommFrameSettings::fGetFrameHead() const
{
    // FrameHead, FrameTail and FrameCtrl are atomics on the package. The head/tail receiver
    // reloads them for each chunk it reads, so a change applies from the next chunk.
    return package_->FrameHead.load();
}

void TOvCommFrameSettings::fSetFrameHead(unsigned char value)
{
    package_->FrameHead.store(value);
}

unsigned char TOvCommFrameSettings::fGetFrameTail() const
{
    return package_->FrameTail.load();
}

void TOvCommFrameSettings::fSetFrameTail(unsigned char value)
{
    package_->FrameTail.store(value);
}

unsigned char TOvCommFrameSettings::fGetFrameCtrl() const
{
    return package_->FrameCtrl.load();
}

void TOvCommFrameSettings::fSetFrameCtrl(unsigned char value)
{
    package_->FrameCtrl.store(value);
}

bool TOvCommFrameSettings::fGetDblFrMark() const
{
    return package_->DoubleFrameMark();
}

void TOvCommFrameSettings::fSetDblFrMark(bool value)
{
    // Unlike the frame bytes, the double mark is set through the package, which takes its lock.
    package_->fSetDblFrameMark(value);
}

}  // namespace OrvaneComm32

// The published properties of TOvCommDevice and TOvCommFrameSettings, in the order in which they
// are saved and loaded, with the defaults that are not written.
#include "platform/vcl/PropInfo.h"
#include "comm/OvCommDevice.h"

namespace OrvaneComm32 {

namespace {

using Device = TOvCustomCommDevice;
using Frame = TOvCommFrameSettings;

const Vcl::TOrdinalType& BaudRateType()
{
    // Built once, on first call. Names are listed by ordinal and must stay in the order of
    // TBaudRate and kBaudRates, since the property maps ordinals to these names.
    static const Vcl::TOrdinalType type = Vcl::TOrdinalType::Enumeration(
        "TBaudRate", {"br110", "br300", "br600", "br1200", "br2400", "br4800", "br9600", "br14400", "br19200", "br38400", "br56000",
                      "br57600", "br115200", "br128000", "br256000"});
    return type;
}

const Vcl::TOrdinalType& ParityType()
{
    // Five names, matching the count ptSpaceParity + 1 used by the parity accessors.
    static const Vcl::TOrdinalType type =
        Vcl::TOrdinalType::Enumeration("TParity", {"ptNoParity", "ptOddParity", "ptEvenParity", "ptMarkParity", "ptSpaceParity"});
    return type;
}

const Vcl::TOrdinalType& StopBitsType()
{
    // Three names, matching sbTwoStopBit + 1 in the stop-bit accessors.
    static const Vcl::TOrdinalType type = Vcl::TOrdinalType::Enumeration("TStopBits", {"sbOneStopBit", "sbOne_5_StopBits", "sbTwoStopBit"});
    return type;
}

const Vcl::TOrdinalType& FlowControlType()
{
    // Same order as kFlowControls, whose index is the TFlowControl ordinal.
    static const Vcl::TOrdinalType type =
        Vcl::TOrdinalType::Enumeration("TFlowControl", {"fcNone", "fcRtsCts", "fcXonXoff", "fcTranXonXoff", "fcRtsCtsXonXoff"});
    return type;
}

const Vcl::TOrdinalType& PackageTypeType()
{
    static const Vcl::TOrdinalType type =
        Vcl::TOrdinalType::Enumeration("TCommPackageType", {"cptCompatiblePkg", "cptFrameHeadTail", "cptFrameTimeout"});
    return type;
}

// Milliseconds, as far as the engine takes them.
const Vcl::TOrdinalType& Rs485DelayType()
{
    // Both RS-485 delay properties use this type, bounding them to 0..TComm32::MaxRs485Delay.
    static const Vcl::TOrdinalType type = Vcl::TOrdinalType::Integer("integer", 0, TComm32::MaxRs485Delay);
    return type;
}

// The comma expression runs RegisterClass during static initialisation and stores true, so
// registration needs no explicit call.
const bool registered = (Vcl::RegisterClass(TOvCommDevice::StaticClassInfo()), true);

}  // namespace

const Vcl::TClassInfo& TOvCommFrameSettings::PublishedInfo() const
{
    return StaticClassInfo();
}

const Vcl::TClassInfo& TOvCommFrameSettings::StaticClassInfo()
{
    using Vcl::OrdinalProperty;
    const auto& byte = Vcl::IntegerType<unsigned char>();
    // Each default equals the package's built-in frame value, so a frame left unchanged writes
    // nothing.
    static const Vcl::TClassInfo info{"TOvCommFrameSettings", &TPersistent::StaticClassInfo(), {
        OrdinalProperty<&Frame::fGetFrameHead, &Frame::fSetFrameHead>("FrameHead", byte, TCommPackage::DefaultFrameHead),
        OrdinalProperty<&Frame::fGetFrameTail, &Frame::fSetFrameTail>("FrameTail", byte, TCommPackage::DefaultFrameTail),
        OrdinalProperty<&Frame::fGetFrameCtrl, &Frame::fSetFrameCtrl>("FrameCtrl", byte, TCommPackage::DefaultFrameCtrl),
        OrdinalProperty<&Frame::fGetDblFrMark, &Frame::fSetDblFrMark>("DoubleFrameMark", Vcl::BoolType(), false),
    }};
    return info;
}

const Vcl::TClassInfo& TOvCommDevice::PublishedInfo() const
{
    return StaticClassInfo();
}

const Vcl::TClassInfo& TOvCommDevice::StaticClassInfo()
{
    using Vcl::OrdinalProperty;
    const auto& integer = Vcl::IntegerType<int>();
    const auto& longInt = Vcl::IntegerType<long>();
    const auto& boolean = Vcl::BoolType();
    // Function-local static built on first use, with TComponent as parent. ComponentFactory lets
    // the loader create TOvCommDevice instances by class name.
    static const Vcl::TClassInfo info{"TOvCommDevice", &TComponent::StaticClassInfo(), {
        OrdinalProperty<&Device::fGetPort, &Device::fSetPort>("PortNo", integer, 0),
        Vcl::StringProperty<&Device::fGetPortName, &Device::fSetPortName>("PortName"),
        OrdinalProperty<&Device::fGetBaud, &Device::fSetBaud>("Baud", BaudRateType(), Device::br115200),
        OrdinalProperty<&Device::fGetParity, &Device::fSetParity>("Parity", ParityType(), Device::ptNoParity),
        OrdinalProperty<&Device::fGetByteSize, &Device::fSetByteSize>("ByteSize", integer, 8),
        OrdinalProperty<&Device::fGetStopBits, &Device::fSetStopBits>("StopBits", StopBitsType(), Device::sbOneStopBit),
        OrdinalProperty<&Device::fGetFlCtrl, &Device::fSetFlCtrl>("FlowControl", FlowControlType(), Device::fcNone),
        OrdinalProperty<&Device::fGetAutAns, &Device::fSetAutAns>("AutoAnswer", integer, 0),
        OrdinalProperty<&Device::SyncEvents, &Device::fSetSyncEvents>("SyncEvents", boolean, true),
        OrdinalProperty<&Device::fGetDataOnly, &Device::fSetDataOnly>("DataOnly", boolean, false),
        OrdinalProperty<&Device::fGetInBufSize, &Device::fSetInBufSize>("InBufSize", longInt, 8192),
        OrdinalProperty<&Device::fGetOutBufSize, &Device::fSetOutBufSize>("OutBufSize", longInt, 8192),
        OrdinalProperty<&Device::fGetHwInSize, &Device::fSetHwInSize>("HwInSize", longInt, 1200),
        OrdinalProperty<&Device::fGetHwOutSize, &Device::fSetHwOutSize>("HwOutSize", longInt, 1200),
        OrdinalProperty<&Device::fGetRs485, &Device::fSetRs485>("Rs485", boolean, false),
        OrdinalProperty<&Device::fGetRs485DelayBefore, &Device::fSetRs485DelayBefore>("Rs485DelayBefore", Rs485DelayType(), 0),
        OrdinalProperty<&Device::fGetRs485DelayAfter, &Device::fSetRs485DelayAfter>("Rs485DelayAfter", Rs485DelayType(), 0),
        OrdinalProperty<&Device::fGetLowLatency, &Device::fSetLowLatency>("LowLatency", boolean, false),
        OrdinalProperty<&Device::fGetQSize, &Device::fSetQSize>("QueueSize", longInt, 16),
        OrdinalProperty<&Device::fGetPkgSz, &Device::fSetPkgSz>("PackageSize", longInt, 4096),
        OrdinalProperty<&Device::fGetPkgType, &Device::fSetPkgType>("PackageType", PackageTypeType(), cptFrameTimeout),
        OrdinalProperty<&Device::fGetPkgInterval, &Device::fSetPkgInterval>("PackageInterval", longInt, 50),
        OrdinalProperty<&Device::UsePackage, &Device::fSetUsePackage>("UsePackage", boolean, false),
        Vcl::ObjectProperty<&Device::FrameSettings, TOvCommFrameSettings>("FrameSettings"),
        Vcl::EventProperty<&Device::OnPackage>("OnPackage"),
        Vcl::EventProperty<&Device::OnCommNotify>("OnCommNotify"),
        Vcl::EventProperty<&Device::AfterOpen>("AfterOpen"),
        Vcl::EventProperty<&Device::BeforeClose>("BeforeClose"),
    }, Vcl::ComponentFactory<TOvCommDevice>};
    return info;
}

}  // namespace OrvaneComm32

// The saved-settings parser on the comm device component, with any text.
//
// Checked on every input:
// - reading either succeeds or raises Vcl::EFormTextError; nothing else escapes;
// - a refused text changes nothing (the component saves the same text as before), unless a
//   property's writer refused its value, after which what was set before it may stay;
// - a text that was read saves a text that reads back to itself in a new component, but for one
//   difference that the saving rules give: a port number of 0 beside a COM name is not saved (0
//   is its default), and reading the name back sets the name's number. (Read back into the same
//   component, an unnamed nested object is made again beside the first: nothing names it, so
//   nothing finds it.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "comm/OvCommDevice.h"
#include "platform/vcl/FormText.h"
#include "platform/vcl/PropInfo.h"

namespace {

using OrvaneComm32::TOvCommDevice;
using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Vcl::TComponent;

void Check(bool condition)
{
    if (!condition) std::abort();
}

// Every published property at the value a new component has, so that each input starts from
// the same settings.
constexpr std::string_view kInitialSettings = R"(object OvCommDevice1: TOvCommDevice
  PortNo = 2
  PortName = "COM2"
  Baud = br115200
  Parity = ptNoParity
  ByteSize = 8
  StopBits = sbOneStopBit
  FlowControl = fcNone
  AutoAnswer = 0
  SyncEvents = True
  DataOnly = False
  InBufSize = 8192
  OutBufSize = 8192
  HwInSize = 1200
  HwOutSize = 1200
  QueueSize = 16
  PackageSize = 4096
  PackageType = cptFrameTimeout
  PackageInterval = 50
  UsePackage = False
  FrameSettings.FrameHead = 235
  FrameSettings.FrameTail = 238
  FrameSettings.FrameCtrl = 236
  FrameSettings.DoubleFrameMark = False
end
)";

// The owner whose methods saved events are bound to, one of them with the wrong arguments.
class TFuzzForm : public TComponent {
public:
    TFuzzForm() : TComponent(nullptr)
    {
        methods_.Add("OvCommDevice1Package", TCommNotifyEvent::Bind<&TFuzzForm::Package>(this))
            .Add("OvCommDevice1AfterOpen", TNotifyEvent::Bind<&TFuzzForm::Opened>(this))
            .Add("FormClose", TNotifyEvent::Bind<&TFuzzForm::Opened>(this));
    }
    const Vcl::TMethodTable* MethodTable() const override { return &methods_; }

private:
    void Package(TObject*, int) {}
    void Opened(TObject*) {}
    Vcl::TMethodTable methods_;
};

// A form with a comm device that has every property at its default.
struct Owned {
    TFuzzForm form;
    TOvCommDevice* device = new TOvCommDevice(&form);  // the form deletes it
};

struct Harness : Owned {
    std::string initial;

    Harness()
    {
        Vcl::ReadComponentText(kInitialSettings, *device);
        initial = Vcl::WriteComponentText(*device);
    }

    // Back to the initial settings, where the last input changed them (most inputs are refused
    // before anything is set, and setting every property costs more than the reading itself).
    void Reset()
    {
        if (Vcl::WriteComponentText(*device) == initial) return;
        Vcl::ReadComponentText(kInitialSettings, *device);
        device->OnPackage.Clear();
        device->OnCommNotify.Clear();
        device->AfterOpen.Clear();
        device->BeforeClose.Clear();
        // Components made by nested blocks.
        while (device->ComponentCount() > 0) delete device->Components(device->ComponentCount() - 1);
        Check(Vcl::WriteComponentText(*device) == initial);
    }
};

// The device and the devices it owns, at any depth.
std::vector<TOvCommDevice*> DevicesIn(TOvCommDevice& device)
{
    std::vector<TOvCommDevice*> all{&device};
    for (int i = 0; i < device.ComponentCount(); ++i) {
        if (auto* owned = dynamic_cast<TOvCommDevice*>(device.Components(i))) {
            const auto below = DevicesIn(*owned);
            all.insert(all.end(), below.begin(), below.end());
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness* harness = new Harness;  // lives as long as the process
    harness->Reset();
    TOvCommDevice& device = *harness->device;
    const std::string& before = harness->initial;
    try {
        Vcl::ReadComponentText(std::string_view(reinterpret_cast<const char*>(data), size), device);
    } catch (const Vcl::EFormTextError& e) {
        const bool writerRefused = std::string_view(e.what()).find(": cannot set ") != std::string_view::npos;
        if (!writerRefused) Check(Vcl::WriteComponentText(device) == before);
        return 0;
    }
    const std::string saved = Vcl::WriteComponentText(device);
    const std::vector<TOvCommDevice*> devices = DevicesIn(device);
    Owned copy;
    Vcl::ReadComponentText(saved, *copy.device);
    const std::vector<TOvCommDevice*> copies = DevicesIn(*copy.device);
    Check(copies.size() == devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        TOvCommDevice& d = *copies[i];
        const bool numberFromName = d.fGetPort() == OrvaneComm32::TCommSerialPortInfo::PortNo(d.fGetPortName());
        if (devices[i]->fGetPort() == 0 && numberFromName) d.fSetPort(0);
    }
    Check(Vcl::WriteComponentText(*copy.device) == saved);
    return 0;
}

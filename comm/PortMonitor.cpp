#include "comm/PortMonitor.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "platform/serial/DevicePaths.h"
#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

namespace {

const TCommPortDescription* Find(const std::vector<TCommPortDescription>& ports, const UnicodeString& name)
{
    const auto found = std::find_if(ports.begin(), ports.end(), [&name](const auto& port) { return port.Name == name; });
    return found == ports.end() ? nullptr : &*found;
}

// A port whose device went while it was being described is left out, as gone: its description
// (a COM alias no longer leading to its device, attributes read after the node went) is not the
// port's. The device node goes before the kernel's class entry, so a node still there after the
// description was there while it was taken.
std::vector<TCommPortDescription> DescribePresentPorts()
{
    std::vector<TCommPortDescription> ports;
    for (const UnicodeString& name : TCommPortMonitor::PresentPorts()) {
        TCommPortDescription port = DescribePort(name);
        struct stat device;
        if (stat(port.DevicePath.c_str(), &device) == 0) ports.push_back(std::move(port));
    }
    return ports;
}

bool SameDescription(const TCommPortDescription& a, const TCommPortDescription& b)
{
    const auto fields = [](const TCommPortDescription& p) {
        return std::tie(p.DevicePath, p.ById, p.ByPath, p.VendorId, p.ProductId, p.SerialNumber, p.Manufacturer,
                        p.Product, p.Interface, p.Driver);
    };
    return fields(a) == fields(b);
}

}  // namespace

TCommPortMonitor::TCommPortMonitor(TChangeEvent onChange)
    : onChange_(std::move(onChange)),
      present_(DescribePresentPorts()),
      window_(Vcl::AllocateHWnd(Vcl::TWndMethod::Bind<&TCommPortMonitor::WndProc>(this)))
{
    try {
        thread_ = std::thread(&TCommPortMonitor::Watch, this);
    } catch (...) {
        Vcl::DeallocateHWnd(window_);
        throw;
    }
}

TCommPortMonitor::~TCommPortMonitor()
{
    stop_.Set();
    thread_.join();
    Vcl::DeallocateHWnd(window_);
}

std::vector<UnicodeString> TCommPortMonitor::PresentPorts()
{
    // The list without its fallback names: those stand for no device that was found.
    TCommSerialPortInfo info;
    info.PortList->Clear();
    info.ListFromSystem();
    std::vector<UnicodeString> present;
    for (int i = 0; i < info.PortList->Count(); ++i) {
        const UnicodeString& name = (*info.PortList)[i];
        struct stat device;
        if (stat(Serial::DevicePathFor(name).c_str(), &device) == 0) present.push_back(name);
    }
    return present;
}

void TCommPortMonitor::Watch()
{
    while (watch_.WaitForChange(stop_)) Compare();
}

void TCommPortMonitor::Compare()
{
    std::vector<TCommPortDescription> now = DescribePresentPorts();
    for (const TCommPortDescription& port : present_) {
        if (Find(now, port.Name) != nullptr) continue;
        TCommPortChange gone{false, {}};
        gone.Port.Name = port.Name;
        Queue(std::move(gone));
    }
    for (const TCommPortDescription& port : now) {
        if (Find(present_, port.Name) == nullptr) Queue({true, port});
    }
    for (const TCommPortDescription& port : now) {
        const TCommPortDescription* before = Find(present_, port.Name);
        if (before != nullptr && !SameDescription(*before, port)) Queue({true, port, true});
    }
    present_ = std::move(now);
}

// A message is posted only when none waits already; when the owner's queue is full the change
// stays pending and goes with the next change's message.
void TCommPortMonitor::Queue(TCommPortChange change)
{
    const std::lock_guard<std::mutex> guard(lock_);
    pending_.push_back(std::move(change));
    if (!posted_) posted_ = Vcl::PostMessage(window_, WM_PORTCHANGE, 0, 0);
}

void TCommPortMonitor::WndProc(Vcl::TMessage& message)
{
    if (message.Msg != WM_PORTCHANGE) {
        message.Result = Vcl::DefWindowProc(window_, message.Msg, message.WParam, message.LParam);
        return;
    }
    std::deque<TCommPortChange> changes;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        changes.swap(pending_);
        posted_ = false;
    }
    for (const TCommPortChange& change : changes) {
        if (onChange_) onChange_(change);
    }
}

}  // namespace OrvaneComm32

#pragma once
// Tells its owner when a serial port appears or disappears, by the names the port list uses
// (TCommSerialPortInfo): a port is present while the port list has it and its device exists.
//
// A thread of the monitor waits in the kernel for entries of the device directories to come
// or go (see platform/serial/DeviceDirectoryWatch.h), then reads the port list again and
// compares. The changes are delivered on the thread that made the monitor, through its message
// queue (platform/vcl/MessageQueue.h), so that thread must pump it: a console loop, or the Qt
// binding. Changes found together are told gone ones first, then added ones, then changed ones,
// each group in the port list's order.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/Event.h"
#include "platform/rtl/Export.h"
#include "platform/serial/DeviceDirectoryWatch.h"
#include "platform/vcl/MessageQueue.h"
#include "comm/PortDescription.h"

namespace OrvaneComm32 {

struct TCommPortChange {
    bool Added;                 // false: the port has gone
    TCommPortDescription Port;  // an added port described as it appeared; a gone one by Name only
    // With Added: the port was told before and what the machine says of it has changed since
    // (udev makes a new adapter's serial/by-id link a moment after its device), Port as it is now.
    bool Changed = false;
};

class ORVANE_EXPORT TCommPortMonitor {
public:
    using TChangeEvent = std::function<void(const TCommPortChange&)>;

    // Starts watching at once; the ports present now are the starting point and are not told.
    // onChange runs on the calling thread for each change, and must not destroy the monitor.
    // Throws std::system_error when the device directory cannot be watched or no thread starts.
    explicit TCommPortMonitor(TChangeEvent onChange);
    // On the making thread: stops the watching thread and waits for it; changes not yet
    // delivered are dropped.
    ~TCommPortMonitor();
    TCommPortMonitor(const TCommPortMonitor&) = delete;
    TCommPortMonitor& operator=(const TCommPortMonitor&) = delete;

    // The ports present now, in the port list's order.
    static std::vector<UnicodeString> PresentPorts();

private:
    static constexpr unsigned WM_PORTCHANGE = Vcl::WM_USER + 4;

    void Watch();
    void Compare();
    void Queue(TCommPortChange change);
    void WndProc(Vcl::TMessage& message);

    TChangeEvent onChange_;
    Serial::TDeviceDirectoryWatch watch_;
    Rtl::TEvent stop_{true, false};
    std::vector<TCommPortDescription> present_;  // the watching thread's, once it runs

    std::mutex lock_;
    std::deque<TCommPortChange> pending_;  // under lock_
    bool posted_ = false;                  // under lock_: a message for pending_ is in the queue

    Vcl::HWND window_;
    std::thread thread_;
};

}  // namespace OrvaneComm32

#pragma once
// Records the engine's callbacks in the order they come, from whichever thread, and lets a
// test wait for one without sleeping.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/TOrvaneComm32.h"

namespace TestSupport {

using Rtl::TObject;

class CallbackLog {
public:
    // Binds the three callbacks of comm to this log.
    void Attach(OrvaneComm32::TComm32& comm);

    void Notify(TObject* sender, int notifyType);
    void AfterOpen(TObject* sender);
    void BeforeClose(TObject* sender);

    // "notify 0x38", "after open", "before close", in order.
    std::vector<std::string> Entries() const;
    void Clear();
    // The values notified so far, in order, and the receive queue's count at each of them.
    std::vector<int> Notifications() const;
    std::vector<long> ReceiveCounts() const;
    // The bits of every notification so far, or-ed.
    int NotifiedBits() const;
    // Waits until some notification carried all of bits; false after timeoutMs.
    bool WaitForBits(int bits, int timeoutMs = 5000);
    // Waits until pred() holds, re-checking at every callback and at least every 10 ms.
    bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

private:
    void Add(std::string entry, int bits, long receiveCount = 0);

    OrvaneComm32::TComm32* comm_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
    std::vector<int> notifications_;
    std::vector<long> receiveCounts_;
};

// The code of the EComm32Error that fn raises; 0 when it raises none.
int ErrorCodeOf(const std::function<void()>& fn);

}  // namespace TestSupport

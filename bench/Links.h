#pragma once
// The near end of a pseudo-terminal pair driven four ways: the engine, and the baselines it
// is measured against (plain blocking system calls, libserialport, Boost.Asio serial_port).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Bench {

// Monotonic time in nanoseconds.
inline std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The arrival of received bytes, stamped by a link's listener on its own thread.
struct Arrival {
    std::atomic<std::int64_t> StampNs{0};
    std::atomic<std::uint32_t> Count{0};
    void Stamp()
    {
        StampNs.store(NowNs(), std::memory_order_relaxed);
        Count.fetch_add(1, std::memory_order_release);
        Count.notify_one();
    }
};

class Link {
public:
    virtual ~Link() = default;
    // Returns once all n bytes were taken.
    virtual void Write(const char* p, std::size_t n) = 0;
    // Waits up to timeoutMs for at least one byte; 0 when none came.
    virtual std::size_t Read(char* p, std::size_t max, int timeoutMs) = 0;
    // From now on drains every arrival on a thread of its own and stamps it; no Read after.
    virtual void Listen(Arrival& arrival) = 0;
};

// Each opens the device at path; nullptr (with a message on stderr) when it cannot.
std::unique_ptr<Link> OpenRawLink(const std::string& path);
std::unique_ptr<Link> OpenSerialPortLink(const std::string& path);
std::unique_ptr<Link> OpenAsioLink(const std::string& path);
std::unique_ptr<Link> OpenEngineLink(const std::string& path);

}  // namespace Bench

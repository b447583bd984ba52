// Baseline: libserialport's blocking calls, and its event wait for arrivals.
#include <libserialport.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bench/Links.h"
#include "bench/SerialPortShim.h"

namespace Bench {

namespace {

// How often the listener looks at its stop flag: sp_wait cannot be woken otherwise.
constexpr unsigned kListenSliceMs = 100;

class SerialPortLink final : public Link {
public:
    explicit SerialPortLink(sp_port* port) : port_(port) {}
    ~SerialPortLink() override
    {
        stop_.store(true);
        if (listener_.joinable()) listener_.join();
        sp_close(port_);
        sp_free_port(port_);
    }

    void Write(const char* p, std::size_t n) override { sp_blocking_write(port_, p, n, 0); }

    std::size_t Read(char* p, std::size_t max, int timeoutMs) override
    {
        const sp_return k = sp_blocking_read_next(port_, p, max, static_cast<unsigned>(timeoutMs));
        return k > 0 ? static_cast<std::size_t>(k) : 0;
    }

    void Listen(Arrival& arrival) override
    {
        listener_ = std::thread([this, &arrival] {
            sp_event_set* events = nullptr;
            sp_new_event_set(&events);
            sp_add_port_events(events, port_, SP_EVENT_RX_READY);
            char buffer[4096];
            while (!stop_.load()) {
                if (sp_wait(events, kListenSliceMs) != SP_OK) break;
                if (sp_nonblocking_read(port_, buffer, sizeof buffer) > 0) arrival.Stamp();
            }
            sp_free_event_set(events);
        });
    }

private:
    sp_port* const port_;
    std::atomic<bool> stop_{false};
    std::thread listener_;
};

}  // namespace

std::unique_ptr<Link> OpenSerialPortLink(const std::string& path)
{
    sp_port* port = nullptr;
    const TSerialPortShim shim;
    // Its open keeps the terminal's software flow control, which would eat XON and XOFF bytes.
    if (sp_get_port_by_name(path.c_str(), &port) != SP_OK || sp_open(port, SP_MODE_READ_WRITE) != SP_OK ||
        sp_set_flowcontrol(port, SP_FLOWCONTROL_NONE) != SP_OK) {
        std::fprintf(stderr, "libserialport: %s: %s\n", path.c_str(), sp_last_error_message());
        if (port != nullptr) sp_free_port(port);
        return nullptr;
    }
    return std::make_unique<SerialPortLink>(port);
}

}  // namespace Bench

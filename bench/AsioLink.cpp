// Baseline: Boost.Asio's serial_port, synchronous transfers, an asynchronous read chain for
// arrivals.
#include <poll.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <thread>

#include "bench/Links.h"

namespace Bench {

namespace {

// Transfers use the port's synchronous calls on the caller's thread; only Listen starts io_
// running, on listener_, where it drives a chain of asynchronous reads.
class AsioLink final : public Link {
public:
    explicit AsioLink(const std::string& path) : port_(io_, path) {}
    ~AsioLink() override
    {
        // Stopping io_ makes run() return on the listener thread so the join below can finish;
        // without Listen no thread was started and joinable() is false.
        io_.stop();
        if (listener_.joinable()) listener_.join();
    }

    void Write(const char* p, std::size_t n) override { boost::asio::write(port_, boost::asio::buffer(p, n)); }

    std::size_t Read(char* p, std::size_t max, int timeoutMs) override
    {
        // serial_port has no timed read: wait for the descriptor first.
        pollfd fds{port_.native_handle(), POLLIN, 0};
        // A timeout and a poll error both give 0, the same answer as no bytes.
        if (poll(&fds, 1, timeoutMs) <= 0) return 0;
        return port_.read_some(boost::asio::buffer(p, max));
    }

    void Listen(Arrival& arrival) override
    {
        arrival_ = &arrival;
        // The first read is queued before run() starts, so run() has pending work and does not
        // return at once.
        ReadNext();
        listener_ = std::thread([this] { io_.run(); });
    }

private:
    void ReadNext()
    {
        // Each completion queues the next read from inside its handler, so one read is outstanding
        // at a time; the byte count is ignored because only the arrival is stamped, and any error
        // ends the chain.
        port_.async_read_some(boost::asio::buffer(buffer_), [this](const boost::system::error_code& error, std::size_t) {
            if (error) return;
            arrival_->Stamp();
            ReadNext();
        });
    }

    boost::asio::io_context io_;
    boost::asio::serial_port port_;
    Arrival* arrival_ = nullptr;
    char buffer_[4096];
    std::thread listener_;
};

}  // namespace

std::unique_ptr<Link> OpenAsioLink(const std::string& path)
{
    // A constructor that cannot open the device throws; the exception becomes a message and a
    // nullptr, which the benchmark treats as a link that could not open.
    try {
        return std::make_unique<AsioLink>(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Boost.Asio: %s: %s\n", path.c_str(), e.what());
        return nullptr;
    }
}

}  // namespace Bench

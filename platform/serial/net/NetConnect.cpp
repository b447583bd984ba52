/*
 * Resolves a host name and opens a non-blocking TCP connection to it under one deadline shared by
 * the lookup and every connect attempt. Resolve runs getaddrinfo on a detached thread and waits on
 * a condition variable only until the deadline, so a hanging name service cannot hold the caller.
 * ConnectWithin then tries each resolved address in turn through ConnectOne. It stops at the first
 * that connects or at a time-out and writes the reason for a failure into the caller's string.
 */
#include "platform/serial/net/NetConnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace Serial::Net {

namespace {

using Clock = std::chrono::steady_clock;

// A lookup that a helper thread makes and the caller may give up waiting for: the helper
// keeps its half alive until it has finished.
struct TLookup {
    std::mutex mutex;
    std::condition_variable done;
    // Written under mutex. When finished becomes true, status and result hold the getaddrinfo
    // outcome for the waiter.
    bool finished = false;
    int status = 0;
    addrinfo* result = nullptr;
    ~TLookup()
    {
        // Whichever owner goes last frees the address list: the caller after connecting, or the
        // helper thread finishing after the caller gave up.
        if (result != nullptr) freeaddrinfo(result);
    }
};

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0 so that poll returns at once past the deadline, where a negative timeout would
    // block indefinitely.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string Where(const TNetName& name)
{
    // A host containing a colon is taken as an IPv6 literal and bracketed, so "::1" with port 4001
    // gives "[::1]:4001".
    return (name.Host.find(':') != std::string::npos ? "[" + name.Host + "]" : name.Host) + ":" + std::to_string(name.Port);
}

// The host's addresses, or nullptr with the reason.
std::shared_ptr<TLookup> Resolve(const TNetName& name, Clock::time_point deadline, std::string& failure)
{
    auto lookup = std::make_shared<TLookup>();
    // The lambda copies host and port and shares ownership of lookup, so the detached thread
    // touches nothing of the caller's after Resolve returns.
    std::thread([lookup, host = name.Host, port = std::to_string(name.Port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // AI_NUMERICSERV is set because the port is passed as a decimal string. AI_ADDRCONFIG
        // limits the results to address families configured on this machine.
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo* result = nullptr;
        const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
        std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->result = result;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // On time-out, the helper thread keeps running and later stores its result into the TLookup it
    // still co-owns.
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        failure = "no answer from the name service for \"" + name.Host + "\" in time";
        return nullptr;
    }
    if (lookup->status != 0) {
        failure = "cannot resolve \"" + name.Host + "\": " + gai_strerror(lookup->status);
        return nullptr;
    }
    return lookup;
}

// Connects one socket to one address; -1 with errno on failure, ETIMEDOUT past the deadline.
int ConnectOne(const addrinfo& address, Clock::time_point deadline)
{
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return -1;
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        // A non-blocking connect reports EINPROGRESS, and the loop then polls for writability
        // until SO_ERROR gives the outcome. An interrupted poll leaves error as EINTR, so the loop
        // simply polls again.
        while (error == EINPROGRESS || error == EINTR) {
            pollfd p{fd, POLLOUT, 0};
            const int r = poll(&p, 1, MsLeft(deadline));
            // poll returns 0 only once the deadline has passed, which ConnectWithin takes as the
            // signal to stop trying further addresses.
            if (r == 0) error = ETIMEDOUT;
            else if (r < 0) error = errno;
            else {
                socklen_t length = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    // Requests and replies are small: each goes out at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

int ConnectWithin(const TNetName& name, int timeoutMs, std::string& failure)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::shared_ptr<TLookup> lookup = Resolve(name, deadline, failure);
    if (!lookup) return -1;
    // Starts as ECONNREFUSED so that an empty address list still produces a message.
    int error = ECONNREFUSED;
    for (const addrinfo* a = lookup->result; a != nullptr; a = a->ai_next) {
        const int fd = ConnectOne(*a, deadline);
        if (fd >= 0) return fd;
        error = errno;
        // Every address shares the same deadline, so after one time-out no later address has any
        // time left.
        if (error == ETIMEDOUT) break;
    }
    if (error == ETIMEDOUT)
        failure = "no connection to " + Where(name) + " within " + std::to_string(timeoutMs) + " ms";
    else failure = "cannot connect to " + Where(name) + ": " + std::strerror(error);
    return -1;
}

}  // namespace Serial::Net

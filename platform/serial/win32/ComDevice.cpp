// The serial device on the system's COM driver: overlapped waits, reads and writes that the
// caller's stop event ends, and the driver's own events (EV_TXEMPTY included).
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "platform/rtl/win32/EventHandle.h"
#include "platform/serial/SystemDevice.h"

namespace Serial {

namespace {

static_assert(sizeof(::DCB) == sizeof(DCB) && offsetof(::DCB, XonLim) == offsetof(DCB, XonLim) &&
                  offsetof(::DCB, EvtChar) == offsetof(DCB, EvtChar),
              "our control block is the system's, byte for byte");

// A read returns what the driver holds, and waits for the first byte only when it holds none.
constexpr COMMTIMEOUTS kTimeouts = {MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0};

// One overlapped operation: its record and the manual-reset event the driver signals.
class TOverlapped {
public:
    TOverlapped() : record_{} { record_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~TOverlapped()
    {
        if (record_.hEvent != nullptr) CloseHandle(record_.hEvent);
    }
    TOverlapped(const TOverlapped&) = delete;
    TOverlapped& operator=(const TOverlapped&) = delete;

    bool Valid() const { return record_.hEvent != nullptr; }
    OVERLAPPED* Record() { return &record_; }
    // The record for a new operation, its event not signalled.
    OVERLAPPED* Begin()
    {
        ResetEvent(record_.hEvent);
        return &record_;
    }

    // Ends an operation that the call started on handle: at once when it completed, else when
    // the driver completes it or stop is signalled. A stopped operation is ended by cancel()
    // and waited for, so the driver never writes into memory given back afterwards; when it
    // had completed all the same, CompletedAnyway() tells so and count holds its result.
    template <typename Cancel>
    TWaitResult Finish(HANDLE handle, BOOL started, DWORD& count, Rtl::TEvent& stop, Cancel cancel)
    {
        completedAnyway_ = false;
        if (!started && GetLastError() != ERROR_IO_PENDING) return Ended(GetLastError());
        if (!started) {
            const HANDLE waits[2] = {Rtl::EventHandle(stop), record_.hEvent};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                cancel();
                completedAnyway_ = GetOverlappedResult(handle, &record_, &count, TRUE) != 0;
                return TWaitResult::Stopped;
            }
        }
        if (!GetOverlappedResult(handle, &record_, &count, FALSE)) return Ended(GetLastError());
        return TWaitResult::Done;
    }

    bool CompletedAnyway() const { return completedAnyway_; }

private:
    // An operation that was aborted (a purge, or a mask change ending a wait for events) ends
    // with nothing done rather than failing.
    static TWaitResult Ended(DWORD error)
    {
        return error == ERROR_OPERATION_ABORTED ? TWaitResult::Done : TWaitResult::Failed;
    }

    OVERLAPPED record_;
    bool completedAnyway_ = false;
};

// The bits one character takes on the line: start bit, data bits, parity bit, stop bits
// (one and a half counted as two).
DWORD CharacterBits(const ::DCB& dcb)
{
    return 1 + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1 : 0) + (dcb.StopBits == ONESTOPBIT ? 1 : 2);
}

class TComDevice final : public TSerialDevice {
public:
    explicit TComDevice(HANDLE handle) : handle_(handle) {}
    ~TComDevice() override { CloseHandle(handle_); }

    bool Valid() const { return waitIo_.Valid() && readIo_.Valid() && writeIo_.Valid(); }

    bool SetCommMask(std::uint32_t mask) override
    {
        mask_.store(mask, std::memory_order_relaxed);
        return ::SetCommMask(handle_, mask) != 0;
    }
    bool SetupComm(std::uint32_t inSize, std::uint32_t outSize) override { return ::SetupComm(handle_, inSize, outSize) != 0; }

    bool GetCommState(DCB& dcb) override
    {
        ::DCB system{};
        system.DCBlength = sizeof system;
        if (!::GetCommState(handle_, &system)) return false;
        std::memcpy(static_cast<void*>(&dcb), &system, sizeof dcb);
        return true;
    }

    bool SetCommState(const DCB& dcb) override
    {
        ::DCB system;
        std::memcpy(&system, &dcb, sizeof system);
        return ::SetCommState(handle_, &system) != 0;
    }

    TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override
    {
        if (keptEvents_ != 0) {
            events = keptEvents_;
            keptEvents_ = 0;
            return TWaitResult::Done;
        }
        DWORD count;
        waitEvents_ = 0;
        const BOOL started = ::WaitCommEvent(handle_, &waitEvents_, waitIo_.Begin());
        // Wine leaves a wait for events pending when it is cancelled; setting the mask again
        // ends it there as on Windows.
        const TWaitResult result = waitIo_.Finish(handle_, started, count, stop, [this] {
            CancelIoEx(handle_, waitIo_.Record());
            ::SetCommMask(handle_, mask_.load(std::memory_order_relaxed));
        });
        // Events found just as stop came are kept for the next wait.
        if (result == TWaitResult::Stopped && waitIo_.CompletedAnyway()) keptEvents_ = waitEvents_;
        events = result == TWaitResult::Done ? waitEvents_ : 0;
        return result;
    }

    bool ClearCommError(std::uint32_t& errors, COMSTAT* stat) override
    {
        DWORD systemErrors = 0;
        ::COMSTAT systemStat{};
        if (!::ClearCommError(handle_, &systemErrors, &systemStat)) return false;
        errors = systemErrors | seenErrors_.exchange(0, std::memory_order_relaxed);
        if (stat != nullptr) stat->cbInQue = systemStat.cbInQue;
        return true;
    }

    TWaitResult ReadFile(void* dst, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        DWORD count = 0;
        const BOOL started = ::ReadFile(handle_, dst, n, nullptr, readIo_.Begin());
        const TWaitResult result = readIo_.Finish(handle_, started, count, stop, [this] { CancelIoEx(handle_, readIo_.Record()); });
        return Transferred(result, readIo_, count, done);
    }

    TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        DWORD count = 0;
        const BOOL started = ::WriteFile(handle_, src, n, nullptr, writeIo_.Begin());
        const TWaitResult result =
            writeIo_.Finish(handle_, started, count, stop, [this] { CancelIoEx(handle_, writeIo_.Record()); });
        return Transferred(result, writeIo_, count, done);
    }

    bool PurgeComm(std::uint32_t flags) override
    {
        const bool purged = ::PurgeComm(handle_, flags) != 0;
        // The abort flags end pending reads and writes; not every driver does that itself.
        if (flags & PURGE_RXABORT) CancelIoEx(handle_, readIo_.Record());
        if (flags & PURGE_TXABORT) CancelIoEx(handle_, writeIo_.Record());
        return purged;
    }

    bool EscapeCommFunction(std::uint32_t func) override { return ::EscapeCommFunction(handle_, func) != 0; }

    bool GetCommModemStatus(std::uint32_t& status) override
    {
        DWORD systemStatus;
        if (!::GetCommModemStatus(handle_, &systemStatus)) return false;
        status = systemStatus;
        return true;
    }

    // The driver tells how many bytes its output buffer still holds, not when the hardware's
    // last bit has gone: the wait sleeps on stop for as long as those bytes take at the line's
    // speed, looks again, and once the buffer is empty gives the transmitter one character
    // more. Line errors seen on the way are kept for ClearCommError.
    TWaitResult WaitTransmitted(Rtl::TEvent& stop) override
    {
        ::DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(handle_, &dcb) || dcb.BaudRate == 0) return TWaitResult::Failed;
        const DWORD bits = CharacterBits(dcb);
        for (;;) {
            DWORD errors = 0;
            ::COMSTAT stat{};
            if (!::ClearCommError(handle_, &errors, &stat)) return TWaitResult::Failed;
            seenErrors_.fetch_or(errors, std::memory_order_relaxed);
            const DWORD characters = stat.cbOutQue != 0 ? stat.cbOutQue : 1;
            const DWORD ms = (characters * bits * 1000 + dcb.BaudRate - 1) / dcb.BaudRate;
            if (stop.Wait(static_cast<int>(ms))) return TWaitResult::Stopped;
            if (stat.cbOutQue == 0) return TWaitResult::Done;
        }
    }

private:
    // A transfer that stop ended but that had completed all the same keeps what it moved.
    static TWaitResult Transferred(TWaitResult result, const TOverlapped& io, DWORD count, std::uint32_t& done)
    {
        if (result == TWaitResult::Stopped && io.CompletedAnyway() && count != 0) result = TWaitResult::Done;
        done = result == TWaitResult::Done ? count : 0;
        return result;
    }

    HANDLE handle_;
    DWORD waitEvents_ = 0;
    std::atomic<std::uint32_t> mask_{0};       // the mask last set
    std::uint32_t keptEvents_ = 0;             // the wait thread's
    std::atomic<std::uint32_t> seenErrors_{0};  // found by WaitTransmitted, told by ClearCommError
    TOverlapped waitIo_, readIo_, writeIo_;
};

}  // namespace

TSerialDevice* OpenSystemDevice(const std::string& path)
{
    const int chars = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (chars <= 0) return nullptr;
    std::wstring widePath(static_cast<std::size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), chars);
    // Not shared: a second opener, here or in another process, is refused by the driver.
    const HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    ::DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts = kTimeouts;
    if (!::GetCommState(handle, &dcb) || !SetCommTimeouts(handle, &timeouts)) {
        CloseHandle(handle);
        return nullptr;
    }
    auto* device = new (std::nothrow) TComDevice(handle);
    if (device == nullptr) CloseHandle(handle);
    else if (!device->Valid()) {
        delete device;
        device = nullptr;
    }
    return device;
}

}  // namespace Serial

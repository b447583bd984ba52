// The serial device on the system's COM driver: overlapped waits, reads and writes that the
// caller's stop event ends, the driver's own events (EV_TXEMPTY included), its RTS toggle for
// RS-485, and the removal of the device told apart from a failure that passes.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "platform/serial/DriverRtsToggle.h"
#include "platform/serial/SystemDevice.h"
#include "platform/serial/win32/Overlapped.h"

namespace Serial {

namespace {

static_assert(sizeof(::DCB) == sizeof(DCB) && offsetof(::DCB, XonLim) == offsetof(DCB, XonLim) &&
                  offsetof(::DCB, EvtChar) == offsetof(DCB, EvtChar),
              "our control block is the system's, byte for byte");

// A read returns what the driver holds, and waits for the first byte only when it holds none.
constexpr COMMTIMEOUTS kTimeouts = {MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0};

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

    // A block that asks for the RTS toggle is applied with RTS resting low until SetRs485
    // asks the driver for the toggle, unless the driver toggles already (see DriverRtsToggle.h).
    bool SetCommState(const DCB& dcb) override
    {
        asked_ = dcb;
        DCB current;
        if (!GetCommState(current)) return false;
        return Apply(BlockToApply(dcb, current.fRtsControl));
    }

    TWaitResult WaitCommEvent(std::uint32_t& events, Rtl::TEvent& stop) override
    {
        events = 0;
        if (Gone()) return TWaitResult::Failed;
        if (keptEvents_ != 0) {
            events = keptEvents_;
            keptEvents_ = 0;
            return TWaitResult::Done;
        }
        DWORD count;
        waitEvents_ = 0;
        const BOOL started = ::WaitCommEvent(handle_, &waitEvents_, waitIo_.Begin());
        const TWaitResult result = waitIo_.Finish(handle_, started, count, stop, [this] { EndWait(); });
        // Events found just as stop came are kept for the next wait.
        if (result == TWaitResult::Stopped && waitIo_.CompletedAnyway()) keptEvents_ = waitEvents_;
        if (result == TWaitResult::Done) events = waitEvents_;
        // A wait that a mask change aborted ends with no events.
        return result == TWaitResult::Failed ? Failure(waitIo_.Error(), TWaitResult::Done) : result;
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
        done = 0;
        if (Gone()) return TWaitResult::Failed;
        DWORD count = 0;
        const BOOL started = ::ReadFile(handle_, dst, n, nullptr, readIo_.Begin());
        TWaitResult result = readIo_.Finish(handle_, started, count, stop, [this] { CancelIoEx(handle_, readIo_.Record()); });
        // A read that a purge aborted has read nothing: it fails, and is not taken for a read
        // that completed (the caller would ask again and wait for new bytes).
        if (result == TWaitResult::Failed) result = Failure(readIo_.Error(), TWaitResult::Failed);
        return Transferred(result, readIo_, count, done);
    }

    TWaitResult WriteFile(const void* src, std::uint32_t n, std::uint32_t& done, Rtl::TEvent& stop) override
    {
        done = 0;
        if (Gone()) return TWaitResult::Failed;
        DWORD count = 0;
        const BOOL started = ::WriteFile(handle_, src, n, nullptr, writeIo_.Begin());
        TWaitResult result = writeIo_.Finish(handle_, started, count, stop, [this] { CancelIoEx(handle_, writeIo_.Record()); });
        // A write that a purge aborted ends with what the driver had taken.
        if (result == TWaitResult::Failed) result = Failure(writeIo_.Error(), TWaitResult::Done);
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
    // last bit has gone (the engine counts that time itself, see TellsTransmitterEmpty): the
    // wait sleeps on stop for as long as those bytes take at the line's speed and looks again,
    // until the buffer is empty. Line errors seen on the way are kept for ClearCommError.
    TWaitResult WaitTransmitted(Rtl::TEvent& stop) override
    {
        DCB dcb;
        if (Gone() || !GetCommState(dcb) || dcb.BaudRate == 0) return TWaitResult::Failed;
        for (;;) {
            ::COMSTAT stat{};
            if (!Answers(&stat)) return TWaitResult::Failed;
            if (stat.cbOutQue == 0) return TWaitResult::Done;
            const DWORD ms = (stat.cbOutQue * CharacterBits(dcb) * 1000 + dcb.BaudRate - 1) / dcb.BaudRate;
            if (stop.Wait(static_cast<int>(ms))) return TWaitResult::Stopped;
        }
    }

    // Windows tells how many bytes the driver's output buffer holds, never when the hardware's
    // FIFO has sent its last bit.
    bool TellsTransmitterEmpty() const override { return false; }

    // The driver's RTS toggle, which keeps no delays: RTS goes up as the first byte goes and
    // down when the driver's buffer has run empty, by the driver's own timing.
    bool SetRs485(const TRs485Settings&, TRs485Settings& taken) override
    {
        if (!TakeDriverRtsToggle(asked_, [this](const DCB& block) { return Apply(block); })) return false;
        taken = {};
        return true;
    }

    bool Gone() const override { return gone_.load(std::memory_order_acquire); }

private:
    // Ends a pending wait for events. Wine leaves a wait pending when it is cancelled; setting
    // the mask again ends it there as on Windows.
    void EndWait()
    {
        CancelIoEx(handle_, waitIo_.Record());
        ::SetCommMask(handle_, mask_.load(std::memory_order_relaxed));
    }

    bool Apply(const DCB& dcb)
    {
        ::DCB system;
        std::memcpy(&system, &dcb, sizeof system);
        return ::SetCommState(handle_, &system) != 0;
    }

    // Whether the driver still answers for the device: ClearCommError, which also ends an
    // error state that holds every transfer back, succeeds. The line errors it reports are
    // kept for the caller's ClearCommError. A device that no longer answers has gone, for good;
    // a wait for events still pending then ends too (Wine leaves it pending when the line hangs
    // up, where Windows ends it as the device is removed).
    bool Answers(::COMSTAT* stat)
    {
        DWORD errors = 0;
        if (!::ClearCommError(handle_, &errors, stat)) {
            if (!gone_.exchange(true, std::memory_order_acq_rel)) EndWait();
            return false;
        }
        seenErrors_.fetch_or(errors, std::memory_order_relaxed);
        return true;
    }

    // An operation that failed with error. A removed device ends what is pending with
    // ERROR_OPERATION_ABORTED and fails from then on (ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND,
    // ERROR_GEN_FAILURE, ERROR_DEVICE_REMOVED, ... as the driver has it; ERROR_NOT_READY and
    // ERROR_BROKEN_PIPE under Wine when the line hangs up): a failure that stays once the
    // error state is cleared means the device has gone. Otherwise an aborted operation (a
    // purge, a mask change) ends as `aborted`, anything else fails.
    TWaitResult Failure(DWORD error, TWaitResult aborted)
    {
        ::COMSTAT stat{};
        if (!Answers(&stat)) return TWaitResult::Failed;
        return error == ERROR_OPERATION_ABORTED ? aborted : TWaitResult::Failed;
    }

    // A transfer that stop ended but that had completed all the same keeps what it moved.
    static TWaitResult Transferred(TWaitResult result, const TOverlapped& io, DWORD count, std::uint32_t& done)
    {
        if (result == TWaitResult::Stopped && io.CompletedAnyway() && count != 0) result = TWaitResult::Done;
        done = result == TWaitResult::Done ? count : 0;
        return result;
    }

    HANDLE handle_;
    std::atomic<bool> gone_{false};
    // The control block last asked for; only the thread that opens and closes the port uses it.
    DCB asked_;
    DWORD waitEvents_ = 0;
    std::atomic<std::uint32_t> mask_{0};       // the mask last set
    std::uint32_t keptEvents_ = 0;             // the wait thread's
    std::atomic<std::uint32_t> seenErrors_{0};  // found on the way, told by ClearCommError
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

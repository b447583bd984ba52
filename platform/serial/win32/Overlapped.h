#pragma once
// One overlapped operation of the COM device: its record, the manual-reset event the driver
// signals, and the wait for its end that the caller's stop event can cut short. Include
// <windows.h> first.
#include "platform/rtl/win32/EventHandle.h"
#include "platform/serial/SerialDevice.h"

namespace Serial {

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
    // Failed: Error() holds the system's error code (ERROR_OPERATION_ABORTED for an operation
    // that a purge, a mask change or the device's removal ended).
    template <typename Cancel>
    TWaitResult Finish(HANDLE handle, BOOL started, DWORD& count, Rtl::TEvent& stop, Cancel cancel)
    {
        completedAnyway_ = false;
        if (!started && GetLastError() != ERROR_IO_PENDING) return Failure();
        if (!started) {
            const HANDLE waits[2] = {Rtl::EventHandle(stop), record_.hEvent};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                cancel();
                completedAnyway_ = GetOverlappedResult(handle, &record_, &count, TRUE) != 0;
                return TWaitResult::Stopped;
            }
        }
        if (!GetOverlappedResult(handle, &record_, &count, FALSE)) return Failure();
        return TWaitResult::Done;
    }

    bool CompletedAnyway() const { return completedAnyway_; }
    DWORD Error() const { return error_; }

private:
    TWaitResult Failure()
    {
        error_ = GetLastError();
        return TWaitResult::Failed;
    }

    OVERLAPPED record_;
    bool completedAnyway_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace Serial

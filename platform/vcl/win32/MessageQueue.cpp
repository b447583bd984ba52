// The message queue on Windows: the thread's system message queue and message-only windows of a
// class of ours, whose procedure calls the window's method. A count of the notifications that
// wait keeps a thread's queue within Capacity, as the system keeps it within its own limit.
#include <windows.h>
// The system's names of these macros are our functions' names here.
#undef PostMessage
#undef DefWindowProc

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/vcl/MessageQueue.h"

namespace {

// The parent of message-only windows, named where HWND is still the system's.
const HWND kMessageOnly = HWND_MESSAGE;

}  // namespace

namespace Vcl {

// What the thread's queue adds to the system's: how many of its windows' notifications wait.
class TQueueState {
public:
    std::atomic<std::size_t> Waiting{0};
};

namespace {

const wchar_t kWindowClass[] = L"OrvaneNotifyWindow";
// The message with which ProcessMessages marks the end of what waits when it is called.
const wchar_t kMarkName[] = L"OrvaneNotifyWindow.Mark";
constexpr int kNoWakeDescriptor = -1;

// The calling thread's count; its windows keep it while they exist.
std::shared_ptr<TQueueState> ThreadState()
{
    thread_local const auto state = std::make_shared<TQueueState>();
    return state;
}

// What a window's GWLP_USERDATA points to while the window is ours to deliver to.
struct TWindowRecord {
    TWndMethod Method;
    std::shared_ptr<TQueueState> Queue;
    std::atomic<std::size_t> Waiting{0};
};

// How deep this thread is in the pump's dispatches, and the exception a window procedure gave
// the innermost one; no exception may cross the system's frames (outside the pump's dispatches
// the thread's LoopExceptionHandler takes it).
thread_local int dispatching = 0;
thread_local std::exception_ptr escaped;
// ProcessMessages' marks: the last one posted and the highest one taken on this thread.
thread_local WPARAM marksPosted = 0;
thread_local WPARAM markReached = 0;

::HWND SystemHandle(HWND window)
{
    return reinterpret_cast<::HWND>(window);
}

TWindowRecord* RecordOf(::HWND window)
{
    return reinterpret_cast<TWindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK NotifyWindowProc(::HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    TWindowRecord* record = RecordOf(window);
    // Being made or being destroyed: none of the method's business.
    if (record == nullptr) return DefWindowProcW(window, msg, wParam, lParam);
    --record->Waiting;
    --record->Queue->Waiting;
    TMessage message{msg, wParam, lParam, 0};
    try {
        record->Method(message);
    } catch (...) {
        if (dispatching > 0) {
            escaped = std::current_exception();
        } else if (const TLoopExceptionHandler handler = LoopExceptionHandler()) {
            handler();
        } else {
            std::terminate();
        }
    }
    return message.Result;
}

HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&NotifyWindowProc), &module);
    return module;
}

// Registered once for the module, at the first window.
ATOM WindowClass()
{
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = NotifyWindowProc;
        windowClass.hInstance = ThisModule();
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass);
    }();
    return atom;
}

UINT MarkMessage()
{
    static const UINT mark = RegisterWindowMessageW(kMarkName);
    return mark;
}

bool PostTo(TQueueState& queue, ::HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    TWindowRecord* record = RecordOf(window);
    if (record == nullptr) return false;
    if (queue.Waiting.fetch_add(1) >= TMessageQueue::Capacity) {
        --queue.Waiting;
        return false;
    }
    // Counted before the post, so that its delivery never finds the count without it.
    ++record->Waiting;
    if (PostMessageW(window, msg, wParam, lParam)) return true;
    --record->Waiting;
    --queue.Waiting;
    return false;
}

enum class TTaken { Nothing, Mark, Message };

// Takes the thread's next message and dispatches it, or notes the mark it is.
TTaken TakeNext()
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return TTaken::Nothing;
    if (message.message == WM_QUIT) {
        // The program's own loop ends on it: put it back and stop here.
        PostQuitMessage(static_cast<int>(message.wParam));
        return TTaken::Nothing;
    }
    if (message.hwnd == nullptr && message.message == MarkMessage()) {
        markReached = std::max(markReached, message.wParam);
        return TTaken::Mark;
    }
    TranslateMessage(&message);
    ++dispatching;
    DispatchMessageW(&message);
    --dispatching;
    if (escaped) std::rethrow_exception(std::exchange(escaped, nullptr));
    return TTaken::Message;
}

}  // namespace

TMessageQueue::TMessageQueue() : state_(ThreadState()) {}

bool TMessageQueue::Post(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    return PostTo(*state_, SystemHandle(window), msg, wParam, lParam);
}

bool TMessageQueue::DispatchOne()
{
    for (;;) {
        const TTaken taken = TakeNext();
        if (taken != TTaken::Mark) return taken == TTaken::Message;
    }
}

int TMessageQueue::ProcessMessages()
{
    // The system's queue is first in, first out: what is taken before the mark waited when this
    // was called. A loop in a handler may take the mark first (a nested pump notes it, a
    // modal loop of the system's drops it); this one then goes on until nothing waits. Without
    // a mark (the system's queue is full) it takes at most as many as a queue holds.
    const WPARAM mark = ++marksPosted;
    const bool marked = PostThreadMessageW(GetCurrentThreadId(), MarkMessage(), mark, 0);
    int delivered = 0;
    for (std::size_t taken = 0; marked ? markReached < mark : taken < Capacity; ++taken) {
        const TTaken next = TakeNext();
        if (next == TTaken::Nothing) break;
        if (next == TTaken::Message) ++delivered;
    }
    return delivered;
}

bool TMessageQueue::WaitMessage(int timeoutMs)
{
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

int TMessageQueue::WakeFd() const
{
    return kNoWakeDescriptor;
}

std::size_t TMessageQueue::Count() const
{
    return state_->Waiting.load();
}

HWND AllocateHWnd(TWndMethod method)
{
    const ::HWND window = WindowClass() == 0 ? nullptr
        : CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, kMessageOnly, nullptr, ThisModule(), nullptr);
    if (window == nullptr) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowExW");
    auto* record = new TWindowRecord{method, ThreadState()};
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    return reinterpret_cast<HWND>(window);
}

void DeallocateHWnd(HWND window)
{
    if (window == nullptr) return;
    const ::HWND handle = SystemHandle(window);
    const std::unique_ptr<TWindowRecord> record(RecordOf(handle));
    SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    // The system discards the messages still posted to a window it destroys.
    DestroyWindow(handle);
    record->Queue->Waiting -= record->Waiting.load();
}

bool PostMessage(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (window == nullptr) return false;
    TWindowRecord* record = RecordOf(SystemHandle(window));
    return record != nullptr && PostTo(*record->Queue, SystemHandle(window), msg, wParam, lParam);
}

std::intptr_t DefWindowProc(HWND window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    return DefWindowProcW(SystemHandle(window), msg, wParam, lParam);
}

}  // namespace Vcl

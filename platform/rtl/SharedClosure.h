#pragma once
// A callback field that its owner may replace while other threads call through it. Every read
// takes a copy under a small lock of its own; the call is then made on the copy, outside any
// lock, so a callback may replace or clear the field itself.
#include <mutex>

#include "platform/rtl/Closure.h"

namespace Rtl {

template <class Signature>
class TSharedClosure {
public:
    using Closure = TClosure<Signature>;

    TSharedClosure() = default;
    TSharedClosure(const TSharedClosure&) = delete;
    TSharedClosure& operator=(const TSharedClosure&) = delete;

    TSharedClosure& operator=(const Closure& closure)
    {
        std::lock_guard<std::mutex> guard(lock_);
        closure_ = closure;
        return *this;
    }

    Closure Get() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return closure_;
    }

    bool IsEmpty() const { return Get().IsEmpty(); }
    void Clear() { *this = Closure(); }

private:
    mutable std::mutex lock_;
    Closure closure_;
};

}  // namespace Rtl

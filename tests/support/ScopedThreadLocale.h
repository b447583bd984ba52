#pragma once
// Sets the calling thread's locale identifier for the lifetime of the object.
#include "platform/rtl/ThreadLocale.h"

namespace TestSupport {

using Rtl::GetThreadLocale;
using Rtl::SetThreadLocale;

class ScopedThreadLocale {
public:
    explicit ScopedThreadLocale(unsigned long lcid) : old_(Rtl::GetThreadLocale()) { Rtl::SetThreadLocale(lcid); }
    ~ScopedThreadLocale() { Rtl::SetThreadLocale(old_); }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

private:
    unsigned long old_;
};

}  // namespace TestSupport

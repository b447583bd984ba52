// The running user's database entry for a test (StandInAccount.h). This program's getpwuid_r
// comes before the C library's for the whole program, the libraries included; it hands every
// lookup it does not answer to the next definition (a sanitizer's interceptor, or the C
// library's).
#include "tests/support/StandInAccount.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using LookUp = int (*)(uid_t, passwd*, char*, size_t, passwd**);

std::mutex lock;
bool standingIn = false;
std::optional<TestSupport::ScopedAccount::Entry> account;

// Copies text into the caller's buffer at *at; nullptr when it does not fit.
char* Put(const std::string& text, char*& at, const char* end)
{
    if (static_cast<size_t>(end - at) < text.size() + 1) return nullptr;
    char* placed = at;
    std::memcpy(placed, text.c_str(), text.size() + 1);
    at += text.size() + 1;
    return placed;
}

// The stand-in's answer, in getpwuid_r's terms.
int Answer(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result)
{
    *result = nullptr;
    if (!account) return 0;
    char* at = buffer;
    const char* end = buffer + size;
    const std::string fields[] = {account->login, "x", account->comment, "/nonexistent", "/usr/sbin/nologin"};
    char* placed[5];
    for (int i = 0; i < 5; ++i) {
        placed[i] = Put(fields[i], at, end);
        if (placed[i] == nullptr) return ERANGE;
    }
    *entry = passwd{placed[0], placed[1], uid, getgid(), placed[2], placed[3], placed[4]};
    *result = entry;
    return 0;
}

}  // namespace

namespace TestSupport {

ScopedAccount::ScopedAccount(std::optional<Entry> entry)
{
    std::lock_guard guard(lock);
    standingIn = true;
    account = std::move(entry);
}

ScopedAccount::~ScopedAccount()
{
    std::lock_guard guard(lock);
    standingIn = false;
    account.reset();
}

}  // namespace TestSupport

// The library's lookups reach this only while it is visible from the program.
#pragma GCC visibility push(default)
extern "C" int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result)
{
    {
        std::lock_guard guard(lock);
        if (standingIn && uid == getuid()) return Answer(uid, entry, buffer, size, result);
    }
    static const auto next = reinterpret_cast<LookUp>(dlsym(RTLD_NEXT, "getpwuid_r"));
    if (next == nullptr) std::abort();
    return next(uid, entry, buffer, size, result);
}
#pragma GCC visibility pop

#pragma once
// The running user's entry of the user database as a test wants it: while a ScopedAccount
// lives, getpwuid_r asked for the running user's id gives the entry it names, or none. Other ids,
// and every lookup while no ScopedAccount lives, go to the C library. Only the programs that
// compile StandInAccount.cpp have the stand-in.
#include <optional>
#include <string>

namespace TestSupport {

class ScopedAccount {
public:
    // login: the login name; comment: the comment field ("Full Name,Room,Work phone,...").
    struct Entry {
        std::string login;
        std::string comment;
    };
    // No entry (the user database does not know the running user) when entry is empty.
    explicit ScopedAccount(std::optional<Entry> entry);
    ~ScopedAccount();
    ScopedAccount(const ScopedAccount&) = delete;
    ScopedAccount& operator=(const ScopedAccount&) = delete;
};

}  // namespace TestSupport

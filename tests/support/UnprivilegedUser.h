#pragma once
// The process as a user without privileges, for what root gets past (a terminal's exclusive
// mode, the limit on a user's threads): while an UnprivilegedUser lives, root's real and
// effective user are nobody, the saved user stays root to come back. A process that is not
// root is such a user already and stays as it is.
#include <sys/types.h>

namespace TestSupport {

class UnprivilegedUser {
public:
    static constexpr uid_t kNobody = 65534;

    // False when the process is root but may not change its user (a container can take that
    // right away).
    static bool Possible();

    UnprivilegedUser();
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // The user the process runs as while the object lives: for files it must be able to open.
    static uid_t Id();

private:
    const bool switched_;
};

}  // namespace TestSupport

/*
 * Switches a root process's real and effective user to nobody while root stays the saved user, and
 * switches back on destruction; a process that is not root is left as it is.
 */
#include "tests/support/UnprivilegedUser.h"

#include <unistd.h>

#include <stdexcept>

namespace TestSupport {

bool UnprivilegedUser::Possible()
{
    // Tries the switch and undoes it at once.
    return geteuid() != 0 || (setresuid(kNobody, kNobody, 0) == 0 && setresuid(0, 0, 0) == 0);
}

UnprivilegedUser::UnprivilegedUser() : switched_(geteuid() == 0)
{
    if (switched_ && setresuid(kNobody, kNobody, 0) != 0) throw std::runtime_error("root may not become nobody");
}

UnprivilegedUser::~UnprivilegedUser()
{
    if (switched_) setresuid(0, 0, 0);
}

uid_t UnprivilegedUser::Id()
{
    return geteuid() == 0 ? kNobody : geteuid();
}

}  // namespace TestSupport

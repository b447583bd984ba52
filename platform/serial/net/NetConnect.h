#pragma once
// A TCP connection to a port server, made within a time limit.
#include <string>

#include "platform/serial/net/NetName.h"

namespace Serial::Net {

// Looks the host up and connects to the first of its addresses that answers, all within
// timeoutMs; the owner's thread never waits longer, even for a name service that hangs.
// Returns the connected, non-blocking socket, or -1 with what went wrong in failure.
int ConnectWithin(const TNetName& name, int timeoutMs, std::string& failure);

}  // namespace Serial::Net

#pragma once
// What the machine tells about itself. On Windows: the system's version record (the product's
// name from the registry, the service pack as the service text) and the registered owner and
// organisation. On Linux, standing in for them:
// - the version is the kernel's type and release (/proc/sys/kernel/ostype and osrelease), with
//   the distribution's name from os-release as the service text;
// - the owner is the running user's full name from the account database;
// - the organisation is the ORGANIZATION environment variable (the Unix mail and news
//   convention), since Linux records none.
// ORVANECOMM_SYSTEM_ROOT moves the root under which /proc and /etc are read (tests build a
// fake tree there).
#include <string_view>

#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

namespace Rtl {

struct TOsVersion {
    UnicodeString Name;  // "Linux"
    int Major = 0;
    int Minor = 0;
    int Build = 0;             // the kernel's patch level, 16 bits
    UnicodeString ServiceText;  // "Debian GNU/Linux 12 (bookworm)"; empty when unknown
};

// Fills the record and returns true when the kernel's type and release could be read and the
// release begins with <major>.<minor>; leaves it untouched and returns false otherwise.
ORVANE_EXPORT bool GetOsVersion(TOsVersion& version);

// "6.1.0-18-amd64" gives 6, 1, 0; "6.8" gives 6, 8, 0. False unless the text begins with two
// dot-separated decimal numbers.
ORVANE_EXPORT bool ParseKernelRelease(std::string_view release, int& major, int& minor, int& build);

// The full name recorded for the running user (the first comma-separated part of the account's
// comment field), or the login name when none is recorded; empty when the account is unknown.
ORVANE_EXPORT UnicodeString RegisteredOwner();
ORVANE_EXPORT UnicodeString RegisteredOrganization();

}  // namespace Rtl

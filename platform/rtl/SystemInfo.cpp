#include "platform/rtl/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Rtl {

namespace {

std::string SystemRoot()
{
    const char* value = std::getenv("ORVANECOMM_SYSTEM_ROOT");
    return value != nullptr ? std::string(value) : std::string();
}

// The first line of a file, without its line end; nothing when the file cannot be read.
std::optional<std::string> FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

// Reads digits at pos into value (at most 9 of them, so it cannot overflow); false when there are none.
bool ReadNumber(std::string_view text, size_t& pos, int& value)
{
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < 9 && text[pos] >= '0' && text[pos] <= '9') value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

// A value of an os-release assignment: quotes removed and backslash escapes resolved in
// double quotes, as the file's format has it.
std::string OsReleaseValue(std::string_view raw)
{
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return std::string(raw);
    const char quote = raw.front();
    std::string value;
    for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

// The distribution's display name: PRETTY_NAME, else NAME, from /etc/os-release or, when that
// is missing, /usr/lib/os-release.
std::string DistributionName(const std::string& root)
{
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(root + file);
        if (!in) continue;
        std::string pretty, name, line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = OsReleaseValue(std::string_view(line).substr(12));
            else if (line.rfind("NAME=", 0) == 0) name = OsReleaseValue(std::string_view(line).substr(5));
        }
        return pretty.empty() ? name : pretty;
    }
    return {};
}

}  // namespace

bool ParseKernelRelease(std::string_view release, int& major, int& minor, int& build)
{
    size_t pos = 0;
    int ma = 0, mi = 0, bu = 0;
    if (!ReadNumber(release, pos, ma) || pos >= release.size() || release[pos++] != '.' || !ReadNumber(release, pos, mi)) return false;
    if (pos < release.size() && release[pos] == '.') {
        ++pos;
        ReadNumber(release, pos, bu);
    }
    major = ma;
    minor = mi;
    build = bu & 0xFFFF;
    return true;
}

bool GetOsVersion(TOsVersion& version)
{
    const std::string root = SystemRoot();
    const auto type = FirstLine(root + "/proc/sys/kernel/ostype");
    const auto release = FirstLine(root + "/proc/sys/kernel/osrelease");
    TOsVersion found;
    if (!type || !release || !ParseKernelRelease(*release, found.Major, found.Minor, found.Build)) return false;
    found.Name = FromUtf8(*type);
    found.ServiceText = FromUtf8(DistributionName(root));
    version = std::move(found);
    return true;
}

UnicodeString RegisteredOwner()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    const std::string_view comment = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
    const std::string_view fullName = comment.substr(0, comment.find(','));
    return FromUtf8(fullName.empty() ? std::string_view(entry.pw_name) : fullName);
}

UnicodeString RegisteredOrganization()
{
    const char* value = std::getenv("ORGANIZATION");
    return value != nullptr ? FromUtf8(value) : UnicodeString();
}

}  // namespace Rtl

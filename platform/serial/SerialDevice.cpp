#include "platform/serial/SerialDevice.h"

#include <map>
#include <mutex>

#include "platform/serial/SystemDevice.h"

namespace Serial {

namespace {

struct Claim {
    TDeviceOpener open;
    void* context;
};

// Paths taken by in-process devices. Looked up once per open, never in an I/O path.
std::mutex claimsMutex;
std::map<std::string, Claim>& Claims()
{
    static std::map<std::string, Claim> claims;
    return claims;
}

}  // namespace

void ClaimPath(const std::string& path, TDeviceOpener open, void* context)
{
    std::lock_guard lock(claimsMutex);
    Claims()[path] = Claim{open, context};
}

void ReleasePath(const std::string& path)
{
    std::lock_guard lock(claimsMutex);
    Claims().erase(path);
}

TSerialDevice* OpenDevice(const std::string& path)
{
    {
        std::lock_guard lock(claimsMutex);
        const auto it = Claims().find(path);
        if (it != Claims().end()) return it->second.open(it->second.context);
    }
    return OpenSystemDevice(path);
}

}  // namespace Serial

/*
 * Routes OpenDevice to a claimed in-process opener, a network device or a system device, and keeps
 * a per-thread failure text for TakeFailureText. Claims live in one mutex-guarded map, a
 * function-local static.
 */
#include "platform/serial/SerialDevice.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/serial/SystemDevice.h"
#include "platform/serial/net/NetDevice.h"
#include "platform/serial/net/NetName.h"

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

thread_local std::string failureText;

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
        // The opener runs with the lock held, so it must not call ClaimPath or ReleasePath; the
        // failure text is left as it was.
        if (it != Claims().end()) return it->second.open(it->second.context);
    }
    // Cleared first, so a text left by an earlier failure is not reported for this open.
    failureText.clear();
    if (Net::IsNetName(path)) return Net::OpenNetDevice(path);
    return OpenSystemDevice(path);
}

std::string TakeFailureText()
{
    return std::exchange(failureText, std::string());
}

void SetFailureText(std::string text)
{
    failureText = std::move(text);
}

}  // namespace Serial

// The Windows version record and the registered owner and organisation, as the system keeps
// them: the version from the kernel (which tells the truth whatever the program's manifest
// says), the product's name and the owner's from the registry.
#include <windows.h>

#include "platform/rtl/SystemInfo.h"

namespace Rtl {

namespace {

constexpr const wchar_t* kCurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char16_t* kDefaultName = u"Windows";
constexpr DWORD kMaxValueBytes = 1024;
constexpr DWORD kBuildMask = 0xFFFF;

UnicodeString FromWide(const wchar_t* text)
{
    return UnicodeString(reinterpret_cast<const char16_t*>(text));
}

// A text value of the current version's key; empty when it is missing.
UnicodeString CurrentVersionValue(const wchar_t* name)
{
    wchar_t value[kMaxValueBytes / sizeof(wchar_t)] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);  // room for the end the value may lack
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) return {};
    return FromWide(value);
}

using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

bool GetOsVersion(TOsVersion& version)
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion = ntdll != nullptr ? reinterpret_cast<TRtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) return false;
    const UnicodeString product = CurrentVersionValue(L"ProductName");
    version.Name = product.empty() ? UnicodeString(kDefaultName) : product;
    version.Major = static_cast<int>(info.dwMajorVersion);
    version.Minor = static_cast<int>(info.dwMinorVersion);
    version.Build = static_cast<int>(info.dwBuildNumber & kBuildMask);
    version.ServiceText = FromWide(info.szCSDVersion);
    return true;
}

UnicodeString RegisteredOwner()
{
    return CurrentVersionValue(L"RegisteredOwner");
}

UnicodeString RegisteredOrganization()
{
    return CurrentVersionValue(L"RegisteredOrganization");
}

}  // namespace Rtl

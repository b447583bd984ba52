// The machine's serial ports as the system's serial drivers register them.
#include <windows.h>

#include "platform/serial/PortList.h"

namespace Serial {

namespace {

constexpr DWORD kMaxValues = 32767;
constexpr DWORD kNameChars = 256;
constexpr DWORD kDataBytes = 512;

}  // namespace

bool ListSystemPorts(std::vector<UnicodeString>& names)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t name[kNameChars];
    wchar_t data[kDataBytes / sizeof(wchar_t)];
    for (DWORD index = 0; index < kMaxValues; ++index) {
        DWORD nameChars = kNameChars;
        DWORD dataBytes = kDataBytes;
        if (RegEnumValueW(key, index, name, &nameChars, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &dataBytes) !=
            ERROR_SUCCESS)
            break;
        UnicodeString port;
        for (DWORD i = 0; i < dataBytes / sizeof(wchar_t) && data[i] != L'\0'; ++i) port.push_back(static_cast<char16_t>(data[i]));
        if (!port.empty()) names.push_back(port);
    }
    RegCloseKey(key);
    return true;
}

}  // namespace Serial

// The machine's serial ports as the system's serial drivers register them.
#include <windows.h>

#include <algorithm>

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
    const std::size_t before = names.size();
    wchar_t name[kNameChars];
    wchar_t data[kDataBytes / sizeof(wchar_t)];
    for (DWORD index = 0; index < kMaxValues; ++index) {
        DWORD nameChars = kNameChars;
        DWORD dataBytes = kDataBytes;
        DWORD type = REG_NONE;
        const LSTATUS read =
            RegEnumValueW(key, index, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
        // A value whose name or data does not fit is no port name of a driver's: the next one
        // may be.
        if (read == ERROR_MORE_DATA) continue;
        if (read != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        UnicodeString port;
        for (DWORD i = 0; i < dataBytes / sizeof(wchar_t) && data[i] != L'\0'; ++i) port.push_back(static_cast<char16_t>(data[i]));
        if (port.empty()) continue;
        // Two values for one device (left by a driver installed twice) name it once.
        if (std::find(names.begin() + static_cast<std::ptrdiff_t>(before), names.end(), port) == names.end())
            names.push_back(port);
    }
    RegCloseKey(key);
    return true;
}

}  // namespace Serial

// Port-name parsing and ordering: PortNo never fails on any text, PortName(PortNo(s)) gives a
// name that parses back to the same number, and the list order is a consistent total order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "comm/TOrvaneComm32.h"

using OrvaneComm32::TCommSerialPortInfo;
using Rtl::UnicodeString;
using Vcl::TStringList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Split the input into names at newlines; each name is UTF-16 built from the bytes.
    TStringList list;
    UnicodeString name;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            list.Add(name);
            name.clear();
        } else {
            name.push_back(static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x4E00 + data[i]));
        }
    }
    list.Add(name);

    for (int i = 0; i < list.Count(); ++i) {
        const int n = TCommSerialPortInfo::PortNo(list[i]);
        if (n < 0) std::abort();
        if (n > 0 && TCommSerialPortInfo::PortNo(TCommSerialPortInfo::PortName(n)) != n) std::abort();
    }
    for (int i = 0; i < list.Count(); ++i) {
        for (int j = 0; j < list.Count(); ++j) {
            const int a = TCommSerialPortInfo::PortListSortCompare(&list, i, j);
            const int b = TCommSerialPortInfo::PortListSortCompare(&list, j, i);
            if ((a < 0) != (b > 0) || (a == 0) != (b == 0)) std::abort();  // antisymmetric
        }
    }
    list.CustomSort(TCommSerialPortInfo::PortListSortCompare);
    for (int i = 1; i < list.Count(); ++i) {
        if (TCommSerialPortInfo::PortListSortCompare(&list, i - 1, i) > 0) std::abort();
    }
    return 0;
}

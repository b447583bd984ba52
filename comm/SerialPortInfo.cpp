/*
 * Keeps the machine's serial port names in PortList, read from the system and sorted, and converts
 * between COM names and numbers. When the system yields no ports at all, Refresh falls back to
 * COM1 through COM4.
 */
#include <string>
#include <vector>

#include "platform/serial/ComName.h"
#include "platform/serial/PortList.h"
#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

TCommSerialPortInfo::TCommSerialPortInfo() : PortList(new TStringList)
{
    Refresh();
}

TCommSerialPortInfo::~TCommSerialPortInfo()
{
    delete PortList;
}

void TCommSerialPortInfo::Refresh()
{
    // Cleared first because ListFromSystem leaves the list untouched when no source can be read,
    // so a failed read still ends in the fallback names.
    PortList->Clear();
    ListFromSystem();
    if (PortList->Count() == 0) {
        for (int n = 1; n <= 4; ++n) PortList->Add(PortName(n));
    }
}

void TCommSerialPortInfo::ListFromSystem()
{
    std::vector<UnicodeString> found;
    if (!Serial::ListSystemPorts(found)) return;  // no source could be read: the list stays as it was
    PortList->Clear();
    for (const UnicodeString& name : found) PortList->Add(name);
    PortList->CustomSort(PortListSortCompare);
}

int TCommSerialPortInfo::PortNo(const UnicodeString& name)
{
    return Serial::ComNumber(name);
}

UnicodeString TCommSerialPortInfo::PortName(int portNo)
{
    return portNo > 0 ? u"COM" + Rtl::FromUtf8(std::to_string(portNo)) : UnicodeString();
}

int TCommSerialPortInfo::PortListSortCompare(TStringList* list, int index1, int index2)
{
    const UnicodeString& s1 = (*list)[index1];
    const UnicodeString& s2 = (*list)[index2];
    const int a = PortNo(s1);
    const int b = PortNo(s2);
    // Two positive numbers sort numerically; when only one is positive, e.g. a=3 and b=0, b<a
    // gives -1, so the numbered name goes first.
    if (a > 0 && b > 0) return a < b ? -1 : a > b ? 1 : 0;
    if (a != b) return b < a ? -1 : 1;
    return s1.compare(s2);
}

}  // namespace OrvaneComm32

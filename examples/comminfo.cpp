// orvane-comminfo: lists the machine's serial ports in the library's order and shows the
// engine's messages in its three languages.
#include <cstdio>

#include "comm/TOrvaneComm32.h"

using namespace OrvaneComm32;

int main()
{
    TCommSerialPortInfo info;
    std::printf("Serial ports (%d):\n", info.PortList->Count());
    for (int i = 0; i < info.PortList->Count(); ++i) {
        const UnicodeString& name = (*info.PortList)[i];
        std::printf("  %-12s port number %d\n", Rtl::ToUtf8(name).c_str(), TCommSerialPortInfo::PortNo(name));
    }
    std::printf("\nEngine messages:\n");
    for (const unsigned long lcid : {1033UL, 2052UL, 1028UL}) {
        SetThreadLocale(lcid);
        std::printf("  %4lu  %s\n", lcid, EComm32Error(ecOpenPort, u"COM1").what());
    }
    return 0;
}

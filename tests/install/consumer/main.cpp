// Builds against the installed headers and library only; prints the engine's message for a
// missing port so the caller can check the library really ran.
#include <cstdio>

#include <comm/TOrvaneComm32.h>

int main()
{
    OrvaneComm32::SetThreadLocale(1033);
    std::puts(OrvaneComm32::EComm32Error(OrvaneComm32::ecOpenPort, u"COM7").what());
    return OrvaneComm32::TCommSerialPortInfo::PortNo(u"COM7") == 7 ? 0 : 1;
}

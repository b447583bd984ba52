// kestrion-slave: a Modbus RTU slave simulator. See SlaveUsage() for what it serves.
#include <cstdio>

#include "SlaveOptions.h"

int main(int argc, char* argv[])
{
    const Kestrion::TSlaveCommandLine line = Kestrion::ParseSlaveCommandLine(argc, argv);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kestrion-slave: %s\n%s", line.Error.c_str(), Kestrion::SlaveUsage().c_str());
        return 2;
    }
    std::fputs(Kestrion::SlaveUsage().c_str(), stdout);
    return 0;
}

// orvane-comminfo: lists the machine's serial ports in the library's order with what the
// machine says about each (a table, or JSON with --json), and shows the engine's messages in
// its three languages. On Linux, with --watch it tells, one line each, the ports that come and
// go until it is interrupted (Ctrl-C) or terminated.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comm/PortDescription.h"
#include "comm/TOrvaneComm32.h"
#include "examples/ComminfoWatch.h"
#include "examples/PrintableText.h"

using namespace OrvaneComm32;

namespace {

std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // The unsigned test keeps bytes above 0x7F away from this branch; below 0x20 the promoted
        // char is non-negative, so "%04x" prints 0009, not a sign-extended value.
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void PrintJson(const std::vector<TCommPortDescription>& ports)
{
    std::printf("[");
    for (size_t i = 0; i < ports.size(); ++i) {
        const TCommPortDescription& p = ports[i];
        // Every field is a string except port_no, which is printed bare as a JSON number.
        const std::pair<const char*, std::string> fields[] = {
            {"name", Rtl::ToUtf8(p.Name)}, {"port_no", std::to_string(TCommSerialPortInfo::PortNo(p.Name))},
            {"device", p.DevicePath},    {"by_id", p.ById},
            {"by_path", p.ByPath},       {"vid", p.VendorId},
            {"pid", p.ProductId},        {"serial", p.SerialNumber},
            {"manufacturer", p.Manufacturer}, {"product", p.Product},
            {"interface", p.Interface},  {"driver", p.Driver},
        };
        // A comma goes before every port but the first, and each object starts on its own line.
        std::printf("%s\n  {", i == 0 ? "" : ",");
        for (size_t f = 0; f < std::size(fields); ++f) {
            const bool number = std::strcmp(fields[f].first, "port_no") == 0;
            std::printf("%s\"%s\": %s", f == 0 ? "" : ", ", fields[f].first,
                        number ? fields[f].second.c_str() : JsonString(fields[f].second).c_str());
        }
        std::printf("}");
    }
    // No ports gives "[]", and otherwise the closing bracket goes on a line of its own.
    std::printf("%s]\n", ports.empty() ? "" : "\n");
}

void PrintTable(const std::vector<TCommPortDescription>& ports)
{
    std::printf("Serial ports (%zu):\n", ports.size());
    std::printf("  %-10s %-4s %-22s %-9s %-12s %-8s %-10s %s\n", "name", "no", "device", "usb id", "serial", "driver",
                "interface", "manufacturer / product, by-id");
    // Empty columns show "-" so that the space-separated columns stay aligned for the eye.
    const auto shown = [](const std::string& value) { return value.empty() ? std::string("-") : PrintableText(value); };
    for (const TCommPortDescription& p : ports) {
        const std::string usb = p.VendorId.empty() ? "-" : PrintableText(p.VendorId + ":" + p.ProductId);
        // The manufacturer and product are joined by a space only when there is a product; an
        // empty pair prints nothing.
        const std::string maker = PrintableText(p.Manufacturer + (p.Product.empty() ? "" : " " + p.Product));
        // ", " goes before the by-id link only when there is both a maker text and a link.
        std::printf("  %-10s %-4d %-22s %-9s %-12s %-8s %-10s %s%s%s\n", PrintableText(Rtl::ToUtf8(p.Name)).c_str(),
                    TCommSerialPortInfo::PortNo(p.Name), PrintableText(p.DevicePath).c_str(), usb.c_str(),
                    shown(p.SerialNumber).c_str(), shown(p.Driver).c_str(), shown(p.Interface).c_str(), maker.c_str(),
                    maker.empty() || p.ById.empty() ? "" : ", ", PrintableText(p.ById).c_str());
    }
    std::printf("\nEngine messages:\n");
    // The same engine error is built under each thread locale in turn. The thread is left at 1028
    // afterwards, after the last message has been built.
    for (const unsigned long lcid : {1033UL, 2052UL, 1028UL}) {
        SetThreadLocale(lcid);
        std::printf("  %4lu  %s\n", lcid, EComm32Error(ecOpenPort, u"COM1").what());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Each option must be the only argument; anything else beside it, or any other argument, ends
    // with the usage text and status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s%s", kComminfoUsage, kComminfoHelp);
        return 0;
    }
    const bool json = argc == 2 && std::strcmp(argv[1], "--json") == 0;
    const bool watch = argc == 2 && std::strcmp(argv[1], "--watch") == 0;
    if (argc > 1 && !json && !watch) {
        std::fprintf(stderr, "%s", kComminfoUsage);
        return 2;
    }
    // --watch returns before any port is listed.
    if (watch) return Watch();
    TCommSerialPortInfo info;
    std::vector<TCommPortDescription> ports;
    // The ports are described in PortList's order, the library's own order.
    for (int i = 0; i < info.PortList->Count(); ++i) ports.push_back(DescribePort((*info.PortList)[i]));
    if (json) PrintJson(ports);
    else PrintTable(ports);
    return 0;
}

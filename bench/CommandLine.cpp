/*
 * Checks argv before a benchmark runs: the caller's options plus a --help entry form one table for
 * Kestrion::ReadOptions, which reports unknown options, missing values and extra operands in
 * kWording's words. Only a fault or --help ends the check with an exit status.
 */
#include "bench/CommandLine.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Bench {

namespace {

// The id that marks the --help entry among the caller's options.
constexpr int kHelpId = -1;

constexpr Kestrion::TOptionWording kWording = {
    [](std::string_view, std::string_view name) { return "unknown option " + std::string(name); },
    [](std::string_view name) { return std::string(name) + " needs a value"; },
    [](std::string_view name) { return std::string(name) + " takes no value"; },
};

}  // namespace

int CheckCommandLine(int argc, char** argv, const char* usage, const char* what, std::span<const Kestrion::TOptionSpec> options,
                     std::size_t maxOperands)
{
    std::vector<Kestrion::TOptionSpec> table(options.begin(), options.end());
    table.push_back({kHelpId, "--help", "", "", "this text"});
    bool help = false;
    std::size_t operands = 0;
    const auto visit = [&](const Kestrion::TOptionSpec* option, std::string_view) -> std::string {
        // A null option is an operand; counting past maxOperands turns it into a fault, so with
        // the default of 0 the first operand already gives "too many operands".
        if (option == nullptr) return ++operands > maxOperands ? "too many operands" : "";
        help = help || option->Id == kHelpId;
        return {};
    };
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // A non-empty string is the fault; it is printed with the usage and gives exit status 2.
    if (const std::string fault = Kestrion::ReadOptions({table, true, kWording}, args, visit); !fault.empty()) {
        std::fprintf(stderr, "%s: %s\nusage: %s\n", argv[0], fault.c_str(), usage);
        return 2;
    }
    // Without --help, -1 tells the caller to go on and read its own values.
    if (!help) return -1;
    std::printf("usage: %s\n%s\nOptions:\n%s", usage, what, Kestrion::OptionHelp(table, 16).c_str());
    return 0;
}

}  // namespace Bench

/*
 * Reads command-line arguments against an option table in one pass, in order. Each option's value,
 * or each operand, is handed to the visitor, and reading stops at the first fault the reader or
 * the visitor finds. Also parses bounded numbers and lays out the options' help text.
 */
#include "tool/common/OptionReader.h"

#include <charconv>

namespace Kestrion {

bool WholeNumber(std::string_view text, unsigned long min, unsigned long max, unsigned long& value)
{
    unsigned long number = 0;
    const char* end = text.data() + text.size();
    // For unsigned long, from_chars takes no sign and no leading space, and a number too large for
    // the type gives result_out_of_range, so "-1", " 5" and overflow are all rejected.
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // Trailing characters such as "12x" leave ptr short of end; on any rejection value is left as
    // it was.
    if (text.empty() || ec != std::errc() || ptr != end || number < min || number > max) return false;
    value = number;
    return true;
}

bool DecimalNumber(std::string_view text, double min, double max, double& value)
{
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // Written as a negated range test so that "nan", which from_chars accepts and which compares
    // false with everything, is rejected.
    if (text.empty() || ec != std::errc() || ptr != end || !(number >= min && number <= max)) return false;
    value = number;
    return true;
}

const TOptionWording kQuotedWording = {
    [](std::string_view arg, std::string_view) { return "unknown option '" + std::string(arg) + "'"; },
    [](std::string_view name) { return "option '" + std::string(name) + "' needs a value"; },
    [](std::string_view name) { return "option '" + std::string(name) + "' takes no value"; },
};

namespace {

const TOptionSpec* Lookup(std::span<const TOptionSpec> options, std::string_view name)
{
    for (const TOptionSpec& o : options)
        if (name == o.Long || (!o.Short.empty() && name == o.Short)) return &o;
    return nullptr;
}

}  // namespace

std::string ReadOptions(const TOptionTable& table, std::span<const std::string_view> args, const TOptionVisitor& visit)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // "--" is special only when operands are allowed; without them it goes to the lookup like
        // any other argument.
        if (table.Operands && arg == "--") {
            for (++i; i < args.size(); ++i)
                if (std::string fault = visit(nullptr, args[i]); !fault.empty()) return fault;
            break;
        }
        // With operands allowed, a short form such as "-a" also goes to the visitor as an operand,
        // since only arguments beginning with "--" reach the lookup.
        if (table.Operands && !arg.starts_with("--")) {
            if (std::string fault = visit(nullptr, arg); !fault.empty()) return fault;
            continue;
        }
        std::string_view name = arg, value;
        const auto eq = arg.find('=');
        // Only long forms are split at "=": "--port=COM3" gives name "--port" and value "COM3",
        // "--port=" gives an empty value, and "-a=1" is looked up whole.
        const bool inlineValue = arg.starts_with("--") && eq != std::string_view::npos;
        if (inlineValue) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const TOptionSpec* option = Lookup(table.Options, name);
        if (option == nullptr) return table.Wording.Unknown(arg, name);
        if (option->Value.empty() && inlineValue) return table.Wording.TakesNoValue(name);
        if (!option->Value.empty() && !inlineValue) {
            if (i + 1 == args.size()) return table.Wording.NeedsValue(name);
            // The next argument is taken as the value even when it begins with "--": "--name --x"
            // gives the value "--x".
            value = args[++i];
        }
        if (std::string fault = visit(option, value); !fault.empty()) return fault;
    }
    return {};
}

std::string OptionHelp(std::span<const TOptionSpec> options, std::size_t column)
{
    std::string help;
    for (const TOptionSpec& o : options) {
        if (o.Help.empty()) continue;
        std::string head = "  ";
        if (!o.Short.empty()) head.append(o.Short).append(", ");
        head.append(o.Long);
        if (!o.Value.empty()) head.append(" ").append(o.Value);
        help += head;
        // At least one space must part the head from the help: with column 20, a 19-character head
        // stays on its line and a 20-character one pushes the help to the next.
        if (head.size() + 1 > column) help.append("\n").append(column, ' ');
        else help.append(column - head.size(), ' ');
        for (const char c : o.Help) {
            help += c;
            // Each line after a '\n' in the help text starts at the help column.
            if (c == '\n') help.append(column, ' ');
        }
        help += '\n';
    }
    return help;
}

}  // namespace Kestrion

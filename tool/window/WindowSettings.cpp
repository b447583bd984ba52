/*
 * Keeps the window's box texts in a key=value file between runs. WindowSettingsPath picks the file
 * from the environment. SaveWindowSettings writes the escaped lines of WindowSettingsText there.
 * LoadWindowSettings reads the whole file and hands it to ReadWindowSettings, which unescapes each
 * line and checks it with WindowSettingAccepted. Reading is all or nothing: one bad line discards
 * the whole file and writes a note to err.
 */
#include "tool/window/WindowSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tool/common/ModbusFrame.h"

namespace Kestrion {

namespace {

// Only these keys are accepted by Known, so a file naming any other key counts as damaged.
constexpr std::string_view kKeys[] = {"baud", "databits", "expect", "interval", "parity", "port", "request", "stopbits"};

bool Known(std::string_view key)
{
    for (const std::string_view k : kKeys)
        if (k == key) return true;
    return false;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A whole decimal number low..high, nothing else.
bool WholeNumber(const std::string& text, long low, long high)
{
    // The six-digit cap keeps strtol far from overflow: at most 999999, which is then checked
    // against the range.
    if (text.empty() || text.size() > 6) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n >= low && n <= high;
}

std::optional<std::string> Unescaped(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash at the very end of the value has nothing to escape, so the line is rejected.
        if (++i == value.size()) return std::nullopt;
        if (value[i] == 'n') out += '\n';
        else if (value[i] == '\\') out += '\\';
        else return std::nullopt;
    }
    return out;
}

}  // namespace

bool WindowSettingAccepted(std::string_view key, const std::string& value)
{
    if (key == "interval") return WholeNumber(value, 1, 65000);
    // The upper bound follows kReceiveBufferSize, so "expect" can never ask for more bytes than
    // that buffer holds.
    if (key == "expect") return WholeNumber(value, 0, kReceiveBufferSize);
    return Known(key);
}

std::string WindowSettingsPath()
{
    std::string folder = Environment("XDG_CONFIG_HOME");
    // HOME is used only when XDG_CONFIG_HOME is unset or empty.
    if (folder.empty() && !Environment("HOME").empty()) folder = Environment("HOME") + "/.config";
    if (folder.empty()) folder = Environment("APPDATA");
    // An empty result makes LoadWindowSettings return none and SaveWindowSettings do nothing.
    return folder.empty() ? folder : folder + "/kestrion/kestrion.conf";
}

std::string WindowSettingsText(const TWindowSettings& settings)
{
    std::string text;
    for (const auto& [key, value] : settings) {
        text += key + '=';
        for (const char c : value) {
            if (c == '\n') text += "\\n";
            else if (c == '\\') text += "\\\\";
            else text += c;
        }
        text += '\n';
    }
    return text;
}

std::optional<TWindowSettings> ReadWindowSettings(std::string_view text, std::string& fault)
{
    TWindowSettings settings;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Without a newline, find gives npos and min clamps it to the text's end. A final newline
        // sets at to text.size(), so no empty last line is read, but a blank line in the middle
        // fails for lacking '='.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::size_t equals = line.find('=');
        const auto value = equals == std::string_view::npos ? std::nullopt : Unescaped(line.substr(equals + 1));
        // With no '=', the key is empty and value is already none, so the line is rejected.
        const std::string key(line.substr(0, equals == std::string_view::npos ? 0 : equals));
        if (!value || !WindowSettingAccepted(key, *value)) {
            fault = "line " + std::to_string(number) + " is not a setting: " + std::string(line.substr(0, 80));
            return std::nullopt;
        }
        // A repeated key keeps its last value.
        settings[key] = *value;
    }
    return settings;
}

std::optional<TWindowSettings> LoadWindowSettings(const std::string& path, std::FILE* err)
{
    std::error_code error;
    // The error_code overload does not throw; a failed check counts as no file.
    if (path.empty() || !std::filesystem::exists(path, error)) return std::nullopt;
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    bool readable = file != nullptr;
    if (readable) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
        // ferror must be checked before fclose, since the stream is gone afterwards.
        readable = !std::ferror(file);
        std::fclose(file);
    }
    if (!readable) {
        std::fprintf(err, "kestrion: %s cannot be read (%s); the settings start afresh\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::string fault;
    auto settings = ReadWindowSettings(text, fault);
    if (!settings) std::fprintf(err, "kestrion: %s is damaged (%s); the settings start afresh\n", path.c_str(), fault.c_str());
    return settings;
}

void SaveWindowSettings(const std::string& path, const TWindowSettings& settings, std::FILE* err)
{
    if (path.empty()) return;
    std::error_code error;
    // Its error is ignored here; a failed open then shows up in the stream state checked below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << WindowSettingsText(settings);
    file.close();
    // close flushes, so a failed open, write or flush all leave the stream failed.
    if (!file) std::fprintf(err, "kestrion: the settings cannot be written to %s (%s)\n", path.c_str(), std::strerror(errno));
}

}  // namespace Kestrion

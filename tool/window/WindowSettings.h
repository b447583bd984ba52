#pragma once
// What Kestrion keeps between runs: the port, the line settings, the request text, the interval
// and the bytes to receive, as the boxes show them, in a text file of the user's configuration
// folder. Qt-free; the window reads and writes its boxes with these.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrion {

// Box texts by key ("port", "baud", "parity", "databits", "stopbits", "request", "interval",
// "expect"), UTF-8.
using TWindowSettings = std::map<std::string, std::string>;

// $XDG_CONFIG_HOME/kestrion/kestrion.conf, with ~/.config for an unset XDG_CONFIG_HOME (and
// %APPDATA% where there is no HOME); empty when none of them is set.
std::string WindowSettingsPath();

// One "key=value" line per setting, in key order; a line break or backslash in a value is
// written as \n or \\.
std::string WindowSettingsText(const TWindowSettings& settings);

// Whether a value may stand under that key: a known key, and for "interval" a whole number 1 to
// 65000, for "expect" one 0 to 8192.
bool WindowSettingAccepted(std::string_view key, const std::string& value);

// The settings of such a text; none when a line is not "key=value" with a value accepted
// (WindowSettingAccepted) or has an unknown escape. fault then says which line.
std::optional<TWindowSettings> ReadWindowSettings(std::string_view text, std::string& fault);

// The settings in the file at path: none when there is no file; when it cannot be read or is
// damaged, none too, and a note on err says why (the file is left as it is).
std::optional<TWindowSettings> LoadWindowSettings(const std::string& path, std::FILE* err);
// Writes the settings to the file at path, making its folder; a note on err when it cannot.
void SaveWindowSettings(const std::string& path, const TWindowSettings& settings, std::FILE* err);

}  // namespace Kestrion

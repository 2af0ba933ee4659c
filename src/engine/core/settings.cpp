/*
 * Gathers settings as text from a file, the environment and the command line, and converts them to
 * typed values when asked. loadSettings fixes the order: tables are declared first, because
 * loadEnvironment matches variables against declared rows, and then each source writes into
 * values_, replacing an entry of the same key. getInt, getDouble and getBool go through read,
 * which parses the text and falls back to the row's default. Lookups try the exact key and then
 * its environmentName, so spellings differing in case or punctuation can meet. The remaining
 * functions parse the shared command line and choose the configuration and data paths.
 */
#include "engine/core/settings.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace engine {
namespace {

std::string trim(const std::string& s) {
    // The range [b, e) shrinks from both ends; text of nothing but whitespace leaves b == e and
    // gives an empty string. The casts matter because isspace is undefined for negative char
    // values.
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; both fall back to the temporary directory.
    return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

}  // namespace

Settings::Settings() { declare(engineSettings()); }

// Only pointers to the rows are kept, so the table must outlive this object and its copies. The
// first row for a key wins. Declaring the very same table again is silent, because each row then
// finds itself; a different row with the same key, or one differing only in case or punctuation,
// is logged and dropped.
void Settings::declare(std::span<const SettingSpec> table) {
    for (const auto& row : table) {
        if (auto* known = spec(row.key)) {
            if (known != &row) log::error("settings", std::string("'") + row.key + "' is declared twice");
            continue;
        }
        declared_.push_back(&row);
    }
}

const SettingSpec* Settings::spec(const std::string& key) const {
    for (const auto* row : declared_)
        if (key == row->key) return row;
    // A key given through the environment loses its case and punctuation.
    const std::string env = environmentName(key);
    // For example, Server-Host finds the row server.host, since both become SERVER_HOST. declare
    // admits one row per environment name, so there is at most one match.
    for (const auto* row : declared_)
        if (environmentName(row->key) == env) return row;
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> Settings::unknownKeys() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : values_)
        if (!spec(key)) out.emplace_back(key, value.source);
    return out;
}

void Settings::warnUnknownKeys() const {
    for (const auto& [key, source] : unknownKeys())
        log::warn("settings", source + ": unknown setting '" + key + "', ignored (--help lists them)");
}

bool Settings::loadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    // Only the file's last path component is recorded as the source, so messages read like
    // "settings.conf:3".
    loadText(text.str(), file.filename().string());
    return true;
}

void Settings::loadText(std::string_view text, const std::string& name) {
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // The file is opened in binary mode, so a carriage return before the newline is still
        // there and is removed by this trim.
        const std::string t = trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++number;
        if (t.empty() || t[0] == '#') continue;
        auto eq = t.find('=');
        const std::string where = name + ":" + std::to_string(number);
        if (eq == std::string::npos || trim(t.substr(0, eq)).empty()) {
            log::warn("settings", where + ": not a 'key = value' line, skipped");
            continue;
        }
        // The split is at the first '=', so "a.b = x=y" stores "x=y" under a.b. A '#' after the
        // value is kept as part of it, and a repeated key takes its last line.
        values_[trim(t.substr(0, eq))] = {trim(t.substr(eq + 1)), where};
    }
}

std::string Settings::environmentName(std::string_view key) {
    // The mapping cannot be undone: a.b, a-b and a_b all become A_B. That is why callers compare
    // converted names instead of converting back.
    std::string name;
    for (char c : key) {
        name += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

void Settings::loadEnvironment(char** envp, std::string_view prefix) {
    if (!envp || prefix.empty()) return;
    // Environment names lose the key's punctuation: a declared key whose environment name matches
    // takes the value; anything else is kept under a lower-case key with '.' for '_' (and reported
    // as unknown).
    for (char** p = envp; *p; ++p) {
        std::string entry(*p);
        if (entry.rfind(prefix, 0) != 0) continue;
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string variable = entry.substr(0, eq), value = entry.substr(eq + 1);
        // With the prefix GAME_, the variable GAME_SERVER_HOST leaves SERVER_HOST, which selects
        // the declared key server.host.
        const std::string name = variable.substr(prefix.size());
        std::string key;
        for (const auto* row : declared_)
            if (environmentName(row->key) == name) key = row->key;
        if (key.empty())
            for (char c : name) key += c == '_' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // One key, one value: drop a spelling of the same key given earlier (by the file).
        for (auto it = values_.begin(); it != values_.end();)
            it = environmentName(it->first) == name && it->first != key ? values_.erase(it) : std::next(it);
        // The full variable name is stored as the source, so a warning about an unknown key can
        // point to it.
        values_[key] = {value, variable};
    }
}

std::optional<std::string> Settings::get(const std::string& key) const {
    auto it = values_.find(key);
    // An entry with empty text still counts as given. The exact key is preferred; the loop after
    // it catches a file that spelled the key differently.
    if (it != values_.end()) return it->second.text;
    const std::string env = environmentName(key);
    for (auto& [k, v] : values_)
        if (environmentName(k) == env) return v.text;
    return std::nullopt;
}

const SettingSpec* Settings::declaredOrLogged(const std::string& key) const {
    const SettingSpec* row = spec(key);
    if (!row) log::error("settings", "'" + key + "' is read but no row of the settings table declares it");
    return row;
}

namespace {

std::optional<long long> wholeNumber(const std::string& v) {
    long long out = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // The whole text must be consumed, so "12x" is refused, as are an empty text and a number too
    // large for long long.
    if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
    return out;
}

std::optional<double> number(const std::string& v) {
    char* end = nullptr;
    double out = std::strtod(v.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5s" leaves end at 's' and is
    // refused, while "1e3" reads as 1000.
    if (v.empty() || end == v.c_str() || *end != '\0') return std::nullopt;
    return out;
}

std::optional<bool> truth(const std::string& v) {
    std::string s;
    for (char c : v) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "1" || s == "true" || s == "yes" || s == "on") return true;
    if (s == "0" || s == "false" || s == "no" || s == "off") return false;
    return std::nullopt;
}

// The given value read by parse, else the row's default read by parse, else empty.
template <class T, class Parse>
T read(const Settings& s, const SettingSpec* row, const std::string& key, Parse parse, const char* what) {
    // declaredOrLogged has already reported the missing row.
    if (!row) return T{};
    if (auto given = s.get(key)) {
        if (auto v = parse(*given)) return *v;
        log::warn("settings",
                  key + " = '" + *given + "' is not " + what + "; using the default '" + row->defaultValue + "'");
    }
    // A default that does not parse, such as the empty text for "none", ends as zero or false.
    if (auto v = parse(row->defaultValue)) return *v;
    return T{};
}

}  // namespace

std::string Settings::getString(const std::string& key) const {
    const SettingSpec* row = declaredOrLogged(key);
    if (!row) return {};
    auto v = get(key);
    // Any text is valid here, so a line "key =" yields an empty string and not the default.
    return v ? *v : std::string(row->defaultValue);
}

long long Settings::getInt(const std::string& key) const {
    return read<long long>(*this, declaredOrLogged(key), key, wholeNumber, "a whole number");
}

double Settings::getDouble(const std::string& key) const {
    return read<double>(*this, declaredOrLogged(key), key, number, "a number");
}

bool Settings::getBool(const std::string& key) const {
    return read<bool>(*this, declaredOrLogged(key), key, truth, "true or false");
}

std::string settingsHelp(std::span<const SettingSpec> table) {
    auto typeName = [](SettingType t) {
        switch (t) {
            case SettingType::Text: return "text";
            case SettingType::WholeNumber: return "whole number";
            case SettingType::Number: return "number";
            case SettingType::Switch: return "true/false";
        }
        return "";
    };
    std::string out;
    for (const auto& row : table) {
        out += "  " + std::string(row.key) + " (" + typeName(row.type);
        // Tests the first character: an empty default is shown as "no default". The pointer itself
        // must not be null.
        out += *row.defaultValue ? std::string(", default ") + row.defaultValue : std::string(", no default");
        out += ")\n      " + std::string(row.help) + "\n";
    }
    return out;
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine cmd;
    // Accepts both "--flag=value" and "--flag value". The second form advances the caller's i, so
    // the loop does not read the value again as a flag.
    auto value = [&](int& i, const std::string& flag) -> std::optional<std::string> {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        if (eq != std::string::npos) return arg.substr(eq + 1);
        if (i + 1 < argc) return std::string(argv[++i]);
        cmd.errors.push_back(flag + " needs a value");
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Without an '=' find returns npos and the whole argument is the flag.
        std::string flag = arg.substr(0, arg.find('='));
        if (flag == "--help" || flag == "-h") {
            cmd.help = true;
        } else if (flag == "--headless") {
            cmd.headless = true;
        } else if (flag == "--quit-after") {
            if (auto v = value(i, flag)) {
                char* end = nullptr;
                double s = std::strtod(v->c_str(), &end);
                if (end == v->c_str() || *end != '\0' || s < 0)
                    cmd.errors.push_back("--quit-after needs a number of seconds, not '" + *v + "'");
                else cmd.quitAfterSeconds = s;
            }
        } else if (flag == "--data-dir") {
            if (auto v = value(i, flag)) cmd.dataDir = *v;
        } else if (flag == "--settings") {
            if (auto v = value(i, flag)) cmd.settingsFile = *v;
        } else if (flag == "--set") {
            if (auto v = value(i, flag)) {
                // For "--set=a.b=c", value() has already cut at the first '=', leaving "a.b=c",
                // which splits here into a.b and c. An empty key is an error, an empty value is
                // not.
                auto eq = v->find('=');
                if (eq == std::string::npos || eq == 0) cmd.errors.push_back("--set needs key=value, not '" + *v + "'");
                else cmd.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
            }
        } else {
            // Problems are collected and parsing goes on, so the caller can report them together.
            cmd.errors.push_back("unknown argument '" + arg + "'");
        }
    }
    return cmd;
}

std::string commandLineHelp(const ProgramNames& names) {
    const std::string& f = names.folder;
    return "  --headless             run without a window or sound device\n"
           "  --quit-after SECONDS   leave after this many seconds of running\n"
           "  --data-dir DIR         where preferences, screenshots and logs go\n"
           "                         (default: $XDG_DATA_HOME/" +
           f + " or ~/.local/share/" + f +
           ")\n"
           "  --settings FILE        settings file (default: $XDG_CONFIG_HOME/" +
           f +
           "/settings.conf)\n"
           "  --set KEY=VALUE        override one setting (may repeat)\n"
           "  --help                 this text\n";
}

std::filesystem::path defaultSettingsFile(const ProgramNames& names) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME is treated like an unset one.
    std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg) : homeDir() / ".config";
    return base / names.folder / "settings.conf";
}

std::filesystem::path resolveDataDir(const CommandLine& cmd, const ProgramNames& names) {
    std::filesystem::path dir;
    if (cmd.dataDir) {
        dir = *cmd.dataDir;
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        dir = (xdg && *xdg ? std::filesystem::path(xdg) : homeDir() / ".local" / "share") / names.folder;
    }
    std::error_code ec;
    // The mode is set only on a directory created here; an existing one keeps its permissions. If
    // creation fails, the error is logged and the path is returned all the same, so callers cannot
    // take its existence for granted.
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) log::error("data directory", "cannot create " + dir.string() + ": " + ec.message());
        else ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

Settings loadSettings(const CommandLine& cmd, char** envp, const ProgramNames& names,
                      std::span<const SettingSpec> table) {
    Settings s;
    s.declare(table);
    auto file = cmd.settingsFile ? *cmd.settingsFile : defaultSettingsFile(names);
    // A missing default file is normal and stays silent; only a file named on the command line
    // earns a warning.
    if (!s.loadFile(file) && cmd.settingsFile) log::warn("settings", "cannot read " + file.string());
    s.loadEnvironment(envp, names.envPrefix);
    // Applied in command-line order, so the last --set of a key wins.
    for (auto& [k, v] : cmd.sets) s.set(k, v, "--set");
    return s;
}

}  // namespace engine

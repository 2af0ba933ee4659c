#include "engine/core/settings.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>

#include "engine/core/log.h"

namespace engine {
namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

}  // namespace

bool Settings::loadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        auto eq = t.find('=');
        if (eq == std::string::npos || trim(t.substr(0, eq)).empty()) {
            log::warn("settings", file.string() + ":" + std::to_string(number) + ": not a 'key = value' line, skipped");
            continue;
        }
        values_[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    return true;
}

std::string Settings::environmentName(const std::string& key) {
    std::string name = "KRANDORS_";
    for (char c : key) {
        name += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

void Settings::loadEnvironment(char** envp) {
    if (!envp) return;
    // Environment names lose the key's punctuation, so match them against known keys first and
    // take the rest as lower-case keys with '.' for '_'.
    for (char** p = envp; *p; ++p) {
        std::string entry(*p);
        if (entry.rfind("KRANDORS_", 0) != 0) continue;
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
        bool matched = false;
        for (auto& [key, v] : values_) {
            if (environmentName(key) == name) {
                v = value;
                matched = true;
            }
        }
        if (!matched) {
            std::string key;
            for (char c : name.substr(9))
                key += c == '_' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            values_[key] = value;
        }
    }
}

std::optional<std::string> Settings::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it != values_.end()) return it->second;
    // A key read under its environment name (set before the key was known to the file).
    for (auto& [k, v] : values_)
        if (environmentName(k) == environmentName(key)) return v;
    return std::nullopt;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) const {
    auto v = get(key);
    return v ? *v : fallback;
}

long long Settings::getInt(const std::string& key, long long fallback) const {
    auto v = get(key);
    if (!v) return fallback;
    long long out = 0;
    auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || ptr != v->data() + v->size()) {
        log::warn("settings", key + " = '" + *v + "' is not a whole number; using " + std::to_string(fallback));
        return fallback;
    }
    return out;
}

double Settings::getDouble(const std::string& key, double fallback) const {
    auto v = get(key);
    if (!v) return fallback;
    char* end = nullptr;
    double out = std::strtod(v->c_str(), &end);
    if (end == v->c_str() || *end != '\0') {
        log::warn("settings", key + " = '" + *v + "' is not a number; using the default");
        return fallback;
    }
    return out;
}

bool Settings::getBool(const std::string& key, bool fallback) const {
    auto v = get(key);
    if (!v) return fallback;
    std::string s;
    for (char c : *v) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "1" || s == "true" || s == "yes" || s == "on") return true;
    if (s == "0" || s == "false" || s == "no" || s == "off") return false;
    log::warn("settings", key + " = '" + *v + "' is not true or false; using the default");
    return fallback;
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine cmd;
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
                auto eq = v->find('=');
                if (eq == std::string::npos || eq == 0) cmd.errors.push_back("--set needs key=value, not '" + *v + "'");
                else cmd.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
            }
        } else {
            cmd.errors.push_back("unknown argument '" + arg + "'");
        }
    }
    return cmd;
}

const char* commandLineHelp() {
    return "  --headless             run without a window or sound device\n"
           "  --quit-after SECONDS   leave after this many seconds of running\n"
           "  --data-dir DIR         where preferences, screenshots and logs go\n"
           "                         (default: $XDG_DATA_HOME/krandors or ~/.local/share/krandors)\n"
           "  --settings FILE        settings file (default: $XDG_CONFIG_HOME/krandors/settings.conf)\n"
           "  --set KEY=VALUE        override one setting (may repeat)\n"
           "  --help                 this text\n";
}

std::filesystem::path defaultSettingsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg) : homeDir() / ".config";
    return base / "krandors" / "settings.conf";
}

std::filesystem::path resolveDataDir(const CommandLine& cmd) {
    std::filesystem::path dir;
    if (cmd.dataDir) {
        dir = *cmd.dataDir;
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        dir = (xdg && *xdg ? std::filesystem::path(xdg) : homeDir() / ".local" / "share") / "krandors";
    }
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) log::error("data directory", "cannot create " + dir.string() + ": " + ec.message());
        else ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

Settings loadSettings(const CommandLine& cmd, char** envp) {
    Settings s;
    auto file = cmd.settingsFile ? *cmd.settingsFile : defaultSettingsFile();
    if (!s.loadFile(file) && cmd.settingsFile) log::warn("settings", "cannot read " + file.string());
    s.loadEnvironment(envp);
    for (auto& [k, v] : cmd.sets) s.set(k, v);
    return s;
}

}  // namespace engine

#pragma once
// Settings: hosts, ports, links, keys and switches. Later sources override earlier ones:
//   1. the defaults a caller passes when reading,
//   2. the settings file (key = value lines, '#' comments),
//   3. the environment: KRANDORS_<KEY>, the key upper-cased with '.' and '-' as '_'
//      (server.host -> KRANDORS_SERVER_HOST),
//   4. --set key=value on the command line.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Settings {
public:
    // Reads one settings file; a missing file is not an error, an unreadable line is logged and skipped.
    bool loadFile(const std::filesystem::path& file);
    // Applies KRANDORS_* variables from envp (nullptr-terminated, as main's third argument or environ).
    void loadEnvironment(char** envp);
    void set(const std::string& key, std::string value) { values_[key] = std::move(value); }

    std::optional<std::string> get(const std::string& key) const;
    std::string getString(const std::string& key, const std::string& fallback) const;
    long long getInt(const std::string& key, long long fallback) const;
    double getDouble(const std::string& key, double fallback) const;
    bool getBool(const std::string& key, bool fallback) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }

    static std::string environmentName(const std::string& key);

private:
    std::map<std::string, std::string> values_;
};

// The command line the executables share.
struct CommandLine {
    bool help = false;
    bool headless = false;
    std::optional<double> quitAfterSeconds;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> settingsFile;
    std::vector<std::pair<std::string, std::string>> sets;  // --set key=value, in order
    std::vector<std::string> errors;                        // unknown flags, bad values
};

CommandLine parseCommandLine(int argc, char** argv);
const char* commandLineHelp();

// XDG_CONFIG_HOME/krandors/settings.conf (or ~/.config/...), unless the command line names one.
std::filesystem::path defaultSettingsFile();
// --data-dir, else XDG_DATA_HOME/krandors, else ~/.local/share/krandors. Created (mode 0700) when missing.
std::filesystem::path resolveDataDir(const CommandLine& cmd);

// Builds the settings from file, environment and command line, in that order.
Settings loadSettings(const CommandLine& cmd, char** envp);

}  // namespace engine

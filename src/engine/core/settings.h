#pragma once
// Settings: hosts, ports, links, keys and switches. Later sources override earlier ones:
//   1. the default of the setting's row in the settings table,
//   2. the settings file (key = value lines, '#' comments),
//   3. the environment: the program's prefix and the key upper-cased with '.' and '-' as '_'
//      (server.host -> <PREFIX>SERVER_HOST),
//   4. --set key=value on the command line.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The names a program gives the engine, which names no product of its own.
struct ProgramNames {
    std::string command;    // the executable's name, for usage lines: "game"
    std::string folder;     // its folder under the XDG config and data directories
    std::string envPrefix;  // the prefix of its settings in the environment: "GAME_"
};

// One row of the settings table: every key a program reads is declared once, with its type, its
// default (as text; empty for "none") and a line of help that --help and the README show.
enum class SettingType { Text, WholeNumber, Number, Switch };
struct SettingSpec {
    const char* key;
    SettingType type;
    const char* defaultValue;
    const char* help;
};

// The keys the engine's own services read (display, network, file store, assets).
std::span<const SettingSpec> engineSettings();

// The table as --help prints it: one line a key, with its type, default and help.
std::string settingsHelp(std::span<const SettingSpec> table);

class Settings {
public:
    // Declares the engine's table; a program adds its own with declare().
    Settings();

    void declare(std::span<const SettingSpec> table);
    const SettingSpec* spec(const std::string& key) const;
    std::span<const SettingSpec* const> declared() const { return declared_; }

    // Keys that were given (file, environment, --set) but that no row declares, each with where it
    // came from ("settings.conf:3", "environment", "--set"); warnUnknownKeys logs each once.
    std::vector<std::pair<std::string, std::string>> unknownKeys() const;
    void warnUnknownKeys() const;

    // Reads one settings file; a missing file is not an error, an unreadable line is logged and skipped.
    bool loadFile(const std::filesystem::path& file);
    // The same for a file's text; name says where a line came from ("settings.conf").
    void loadText(std::string_view text, const std::string& name);
    // Applies the variables of envp (nullptr-terminated, as main's third argument or environ) whose
    // names begin with prefix; an empty prefix reads none.
    void loadEnvironment(char** envp, std::string_view prefix);
    void set(const std::string& key, std::string value, std::string source = "--set") {
        values_[key] = {std::move(value), std::move(source)};
    }

    // The value given for the key, if any (no default).
    std::optional<std::string> get(const std::string& key) const;
    // The value given, or the row's default when none was given or the given one does not read as
    // the row's type (logged). A key that no row declares is a programming error: logged, and the
    // type's empty value returned.
    std::string getString(const std::string& key) const;
    long long getInt(const std::string& key) const;
    double getDouble(const std::string& key) const;
    bool getBool(const std::string& key) const;
    bool has(const std::string& key) const { return get(key).has_value(); }

    // The key as the environment spells it, without the prefix: server.host -> SERVER_HOST.
    static std::string environmentName(std::string_view key);

private:
    struct Value {
        std::string text;
        std::string source;
    };
    const SettingSpec* declaredOrLogged(const std::string& key) const;
    std::map<std::string, Value> values_;
    std::vector<const SettingSpec*> declared_;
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
std::string commandLineHelp(const ProgramNames& names);

// XDG_CONFIG_HOME/<folder>/settings.conf (or ~/.config/...), unless the command line names one.
std::filesystem::path defaultSettingsFile(const ProgramNames& names);
// --data-dir, else XDG_DATA_HOME/<folder>, else ~/.local/share/<folder>. Created (mode 0700) when missing.
std::filesystem::path resolveDataDir(const CommandLine& cmd, const ProgramNames& names);

// Builds the settings from file, environment and command line, in that order, and declares table.
Settings loadSettings(const CommandLine& cmd, char** envp, const ProgramNames& names,
                      std::span<const SettingSpec> table = {});

}  // namespace engine

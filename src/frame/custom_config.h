#pragma once
// The registry object `config` and the start-up sequence that fills it:
//   1. the class convention (C++ classes on UtilBase: nothing to load at run time),
//   2. the logger, made with "dall" so the channelled functions are silent and echo prints,
//   3. every library, and only then the library registry,
//   4. the text table, the scene registry, and the 19 classes one by one in their fixed order,
//   5. the application set-up.
// The loaders are bound by the executable, which knows every layer; a key without a loader, or
// whose loader throws, stays empty and prints its warning line.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/logger.h"
#include "frame/registry.h"

namespace frame {

struct LibName {
    std::string key;
    std::string file;
};

// The library registry's NAMES table.
const std::vector<LibName>& libNames();
// The class registry's ordered list `_CLASS`: {key, module path}.
const std::vector<ModuleSpec>& classList();
// The scene registry `_UI`: key -> module path (also the scene name), in a fixed order.
const std::vector<std::pair<std::string, std::string>>& uiList();

class CustomConfig {
public:
    struct Loaders {
        std::map<std::string, ModuleLoader> libs;     // by library key
        std::map<std::string, ModuleLoader> classes;  // by class key
        std::function<void()> customMain;             // the application set-up
    };

    CustomConfig(Logger& logger, std::string platformName);

    // Binding happens before init(); a loader may read the registries filled before it.
    Loaders& loaders() { return loaders_; }

    void init();

    Logger& getLogger() { return logger_; }
    // The channelled logging functions published by step 2 (no-ops in this build).
    const Logger::Functions& loggerFunctions() const { return functions_; }

    bool isIOS() const { return platform_ == "ios"; }
    std::string getPlatform() const { return isIOS() ? "i" : "a"; }
    const std::string& platformName() const { return platform_; }

    std::map<std::string, std::string> PATHS;
    Registry libs;                          // empty until every library has been loaded
    Registry classes;                       // `class`: filled in place, one key at a time
    std::map<std::string, std::string> ui;  // key -> module path / scene name
    nlohmann::json text;

    bool initialised() const { return initialised_; }

private:
    void loadLibraries();
    void loadClasses();

    Logger& logger_;
    std::string platform_;
    Loaders loaders_;
    Logger::Functions functions_;
    bool initialised_ = false;
};

}  // namespace frame

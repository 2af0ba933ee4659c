#pragma once
// What the start-up frame asks of components built in higher layers and of the platform. The
// executable wires these; tests fake them.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace frame {

// The connection manager's notices, as the set-up, the back key and the system events use them.
// The connection manager registers itself under POMELO_NETWORKER with this interface.
class ConnectionNotices {
public:
    virtual ~ConnectionNotices() = default;
    virtual void showQuit() = 0;
    virtual void showDisconnection() = 0;
    // True whenever any shared pop-up is on screen.
    virtual bool isShowingDisconnection() const = 0;
    // Removes the pop-up, tears the connection down and opens the start-up screen.
    virtual void reload() = 0;
};

// Keeps reload-on-resume off while any copy of it lives (SystemEventHandler::holdReload).
using ReloadHold = std::shared_ptr<const void>;

struct ScenePort {
    std::function<std::string()> currentSceneName;
    // name, effect ("fade" or "" for none), parameters
    std::function<void(const std::string&, const std::string&, const nlohmann::json&)> gotoScene;
};

struct SystemPort {
    std::function<void(bool)> setIdleTimer;  // false keeps the screen awake
    std::function<void()> hideStatusBar;
    std::function<void(const std::string&, const std::string&)> setDefaultTextureFilter;  // min, mag
    std::function<bool()> isOnline;  // the machine's connection status
};

// The shared pop-up, as the connection manager shows it.
struct PopupParams {
    bool quit = false;
    bool facebook = false;
    bool rateUs = false;
    std::string title;
    std::string text;  // "\n" breaks lines
    std::function<void()> onRelease;
    bool maintenance = false;
    bool appUpdate = false;
};

class PopupPort {
public:
    virtual ~PopupPort() = default;
    // flag: true for the quit, facebook and rateUs kinds; false for a notice.
    virtual void show(const PopupParams& params, bool flag = false) = 0;
    virtual bool isShowing() const = 0;
    virtual void destroy() = 0;
};

// Process-wide values published by the set-up.
struct ProcessValues {
    long long textS = 0, textTS = 0, textR = 0, textTR = 0;  // traffic counters
    bool canQuit = false;
    int APP_VERSION_CODE = 0;
};

}  // namespace frame

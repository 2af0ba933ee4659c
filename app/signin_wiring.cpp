#include "signin_wiring.h"

#include <optional>

#include "application.h"
#include "engine/core/log.h"
#include "engine/native/game_services_sign_in.h"
#include "engine/native/social_sign_in.h"
#include "frame/module_keys.h"
#include "net/auth_handler.h"
#include "net/facebook_handler.h"
#include "net/facebook_manager.h"
#include "net/google_handler.h"
#include "net/google_manager.h"
#include "net/pomelo_networker.h"

namespace app {

namespace {

// A manager together with the stand-in plug-in it wraps, so that the plug-in lives as long as the
// registry entry does.
template <class Plugin, class Manager>
struct WithPlugin {
    template <class... PluginArgs>
    explicit WithPlugin(PluginArgs&&... args) : plugin(std::forward<PluginArgs>(args)...) {}
    Plugin plugin;
    std::optional<Manager> manager;
};

// The phone's native alert as the sign-in shows it.
net::ShowAlert alertOf(Application&) {
    return [](const std::string& title, const std::string& text, const std::vector<std::string>&) {
        engine::log::warn("alert", title + ": " + text);
    };
}

// Who answers the stand-in providers' prompts.
engine::native::SignInPresenter presenterOf(Application&) { return nullptr; }

}  // namespace

void bindSignInClasses(Application& app) {
    using frame::Registry;
    namespace k = frame::keys;
    auto& loaders = app.config().loaders();

    loaders.classes[k::FACEBOOK_MANAGER] = [&app] {
        using Module = WithPlugin<engine::native::SocialSignIn, net::facebookManager>;
        auto m = std::make_shared<Module>(app.runtime(), app.settings().getString("signin.social.appId"));
        m->plugin.setPresenter(presenterOf(app));
        engine::native::SocialSignIn* plugin = &m->plugin;
        m->manager.emplace(net::FacebookManagerServices{&app.runtime(), [plugin] { return plugin; }, false});
        return Registry::makeEntry(std::shared_ptr<net::facebookManager>(m, &*m->manager));
    };
    loaders.classes[k::GOOGLE_MANAGER] = [&app] {
        using Module = WithPlugin<engine::native::GameServicesSignIn, net::GoogleManager>;
        auto m = std::make_shared<Module>(app.runtime());
        m->plugin.setPresenter(presenterOf(app));
        engine::native::GameServicesSignIn* plugin = &m->plugin;
        m->manager.emplace(net::GoogleManagerServices{&app.runtime(), [plugin] { return plugin; }});
        return Registry::makeEntry(std::shared_ptr<net::GoogleManager>(m, &*m->manager));
    };
    loaders.classes[k::FACEBOOK_HANDLER] = [&app] {
        auto manager = app.config().classes.get<net::facebookManager>(k::FACEBOOK_MANAGER);
        return Registry::makeEntry<net::FacebookHandler, net::SignInProvider>(
            std::make_shared<net::FacebookHandler>(manager.get()));
    };
    loaders.classes[k::GOOGLE_HANDLER] = [&app] {
        auto manager = app.config().classes.get<net::GoogleManager>(k::GOOGLE_MANAGER);
        return Registry::makeEntry<net::GoogleHandler, net::SignInProvider>(std::make_shared<net::GoogleHandler>(
            manager.get(), app.settings().getString("signin.google.serverClientId")));
    };
    loaders.classes[k::AUTH_HANDLER] = [&app] {
        auto& classes = app.config().classes;
        net::AuthHandlerServices s;
        s.network = net::authNetworkOf(
            [&app] { return app.config().classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER).get(); });
        s.facebookHandler = classes.get<net::FacebookHandler>(k::FACEBOOK_HANDLER).get();
        s.googleHandler = classes.get<net::GoogleHandler>(k::GOOGLE_HANDLER).get();
        s.showAlert = alertOf(app);
        s.platformName = app.config().platformName();
        return Registry::makeEntry(std::make_shared<net::AuthHandler>(std::move(s)));
    };
}

}  // namespace app

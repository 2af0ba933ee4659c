#include "signin_wiring.h"

#include <optional>

#include "application.h"
#include "engine/core/log.h"
#include "engine/native/game_services_sign_in.h"
#include "engine/native/social_sign_in.h"
#include "frame/module_keys.h"
#include "frame/system_event_handler.h"
#include "frame/texture_manager.h"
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
    // Builds only the plug-in; manager stays empty until emplace, because its services need the
    // address of the finished plug-in.
    template <class... PluginArgs>
    explicit WithPlugin(PluginArgs&&... args) : plugin(std::forward<PluginArgs>(args)...) {}
    // Must stay declared before manager: members are destroyed in reverse order, so the manager
    // goes first and does not outlive the plug-in it reaches.
    Plugin plugin;
    std::optional<Manager> manager;
};

// The phone's native alert as the sign-in shows it: logged and drawn; its button only closes it.
net::ShowAlert alertOf(Application& app) {
    return [&app](const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
        app.alerts().show({title, text, buttons}, [](int) {});
    };
}

// The stand-in providers ask the person through the same drawn dialog as the native alerts (a touch
// script taps its buttons); a test scripts their outcomes instead.
engine::native::SignInPresenter presenterOf(Application& app) {
    // The int the alert reports goes to answer unchanged.
    return [&app](const engine::native::SignInPrompt& prompt, std::function<void(int)> answer) {
        app.alerts().show({prompt.title, prompt.text, prompt.buttons}, std::move(answer));
    };
}

}  // namespace

void bindSignInClasses(Application& app) {
    using frame::Registry;
    namespace k = frame::keys;
    auto& loaders = app.config().loaders();

    loaders.classes[k::FACEBOOK_MANAGER] = [&app] {
        using Module = WithPlugin<engine::native::SocialSignIn, net::facebookManager>;
        // The Module stays where make_shared put it, so the plugin pointer taken below is good for
        // as long as the Module lives.
        auto m = std::make_shared<Module>(app.runtime(), app.settings().getString("signin.social.appId"));
        m->plugin.setPresenter(presenterOf(app));
        engine::native::SocialSignIn* plugin = &m->plugin;
        m->manager.emplace(net::FacebookManagerServices{&app.runtime(), [plugin] { return plugin; }, false});
        // An aliasing shared pointer: it points at the manager but owns the whole Module, so
        // whoever holds the manager also keeps the plug-in alive.
        return Registry::makeEntry(std::shared_ptr<net::facebookManager>(m, &*m->manager));
    };
    loaders.classes[k::GOOGLE_MANAGER] = [&app] {
        using Module = WithPlugin<engine::native::GameServicesSignIn, net::GoogleManager>;
        auto m = std::make_shared<Module>(app.runtime());
        m->plugin.setPresenter(presenterOf(app));
        engine::native::GameServicesSignIn* plugin = &m->plugin;
        m->manager.emplace(net::GoogleManagerServices{&app.runtime(), [plugin] { return plugin; }});
        // Shares ownership of the whole Module, as for the social manager.
        return Registry::makeEntry(std::shared_ptr<net::GoogleManager>(m, &*m->manager));
    };
    loaders.classes[k::FACEBOOK_HANDLER] = [&app] {
        auto manager = app.config().classes.get<net::facebookManager>(k::FACEBOOK_MANAGER);
        // The handler gets a bare pointer, null when no manager is registered; the registry entry
        // has to keep the manager alive for it.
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
        // Passes a lookup, not a pointer: each time it is called it yields the manager registered
        // at that moment, or null.
        s.network = net::authNetworkOf(
            [&app] { return app.config().classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER).get(); });
        s.facebookHandler = classes.get<net::FacebookHandler>(k::FACEBOOK_HANDLER).get();
        s.googleHandler = classes.get<net::GoogleHandler>(k::GOOGLE_HANDLER).get();
        s.showAlert = alertOf(app);
        // Read once, when the loader runs.
        s.platformName = app.config().platformName();
        return Registry::makeEntry(std::make_shared<net::AuthHandler>(std::move(s)));
    };
}

// The returned callbacks hold app by reference, so the application must outlive the pages that use
// them.
screens::LoginPagesServices loginPagesServices(Application& app) {
    namespace k = frame::keys;
    auto& config = app.config();
    screens::LoginPagesServices s;
    s.runtime = &app.runtime();
    s.input = &app.input();
    s.stage = &app.stage();
    s.textures = config.libs.get<frame::textureManager>(k::TEXTURE_MANAGER).get();
    s.store = &app.state();
    s.preferences = &app.preferences();
    // Each lookup returns a shared pointer that the callback holds until it ends, so the object
    // survives even if the call replaces its registry entry.
    auto networker = [&app] { return app.config().classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER); };
    auto auth = [&app] { return app.config().classes.get<net::AuthHandler>(k::AUTH_HANDLER); };
    auto& n = s.network;
    // Reads as not connected while no manager is registered.
    n.isConnected = [networker] {
        auto cm = networker();
        return cm && cm->isConnected();
    };
    n.setCallbacks = [networker](net::ListenerMap map) {
        if (auto cm = networker()) cm->setCallbacks(std::move(map));
    };
    n.setEmptyCallbacks = [networker] {
        if (auto cm = networker()) cm->setEmptyCallbacks();
    };
    // Without a manager the reply is dropped uncalled, so the page gets no answer.
    n.isUsernameExists = [networker](const std::string& name, screens::LoginNetwork::Reply reply) {
        if (auto cm = networker()) cm->isUsernameExists(name, std::move(reply));
    };
    n.setUID = [networker](const std::optional<std::string>& uid) {
        if (auto cm = networker()) cm->setUID(uid);
    };
    n.setSID = [networker](const std::optional<std::string>& sid) {
        if (auto cm = networker()) cm->setSID(sid);
    };
    n.replace = [networker] {
        if (auto cm = networker()) cm->replace();
    };
    n.showDisconnection = [networker] {
        if (auto cm = networker()) cm->showDisconnection();
    };
    // With no auth handler neither done nor fail runs; continueLogin and continueSignup drop their
    // reply likewise.
    n.facebook = [auth](net::AuthHandler::OnDone done, net::AuthHandler::OnFail fail) {
        if (auto a = auth()) a->facebook(std::move(done), std::move(fail));
    };
    n.google = [auth](net::AuthHandler::OnDone done, net::AuthHandler::OnFail fail) {
        if (auto a = auth()) a->google(std::move(done), std::move(fail));
    };
    n.continueLogin = [auth](bool replace, net::AuthHandler::OnReply reply) {
        if (auto a = auth()) a->continueLogin(replace, std::move(reply));
    };
    n.continueSignup = [auth](const std::string& name, net::AuthHandler::OnReply reply) {
        if (auto a = auth()) a->continueSignup(name, std::move(reply));
    };
    n.cancelSignIn = [auth] {
        if (auto a = auth()) a->cancel();
    };
    s.canReload = [&app](bool on) {
        if (auto h = app.config().classes.get<frame::SystemEventHandler>(k::SYSTEM_EVENT_HANDLER)) h->canReload(on);
    };
    s.showAlert = alertOf(app);
    // A value fixed when the struct is made, unlike the main menu's isIOS, which asks the
    // configuration at each call.
    s.isIOS = config.isIOS();
    s.font = "data/fonts/Bronic";
    // Whole milliseconds from the settings, 15000 by default, widened to double.
    s.requestTimeoutMs = static_cast<double>(app.settings().getInt("signin.requestTimeoutMs"));
    return s;
}

}  // namespace app

/*
 * Turns the connection manager into plain function objects for screens that do not know its type.
 * They hold weak pointers, so a screen cannot keep the manager alive, and a call made after it is
 * gone does nothing, except that a file fetch answers with an error.
 */
#include "startup_links.h"

#include "engine/net/net_loop.h"
#include "net/pomelo_networker.h"

namespace app {

screens::StartupNetwork startupNetworkOf(const std::shared_ptr<net::PomeloNetworker>& networker) {
    screens::StartupNetwork n;
    // A null manager leaves the struct as constructed, with none of the callbacks below set.
    if (!networker) return n;
    std::weak_ptr<net::PomeloNetworker> weak = networker;
    n.probe = [weak](std::function<void(bool)> result) {
        if (auto cm = weak.lock()) cm->networkConnection(std::move(result));
    };
    n.defaultCallbacks = [weak](bool connectNow, screens::StartupNetwork::OnJoin onJoin,
                                std::function<void()> onErrOrDisc, screens::StartupNetwork::OnStatus onStatus) {
        if (auto cm = weak.lock())
            cm->defaultCallbacks(connectNow, std::move(onJoin), std::move(onErrOrDisc), std::move(onStatus));
    };
    n.disconnect = [weak] {
        if (auto cm = weak.lock()) cm->disconnect();
    };
    n.showMaintenance = [weak] {
        if (auto cm = weak.lock()) cm->showMaintenance();
    };
    n.showAppUpdateAvailable = [weak] {
        if (auto cm = weak.lock()) cm->showAppUpdateAvailable();
    };
    return n;
}

screens::LoadingSceneServices::FetchFile fileStoreFetch(engine::net::NetLoop* loop,
                                                        const std::shared_ptr<net::PomeloNetworker>& networker) {
    std::weak_ptr<net::PomeloNetworker> weak = networker;
    return [loop, weak](const std::string& path, std::function<void(const engine::net::HttpResponse&)> done) {
        auto cm = weak.lock();
        // This answer comes before the function returns, so the caller must be ready for done to
        // run inside its own call. loop is a raw pointer and has to outlive the fetcher.
        if (!loop || !cm) {
            engine::net::HttpResponse none;
            none.isError = true;
            none.errorText = "no file store";
            if (done) done(none);
            return;
        }
        loop->http().get(cm->bucketUrl(path), std::move(done));
    };
}

}  // namespace app

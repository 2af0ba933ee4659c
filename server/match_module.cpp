// The match host of the rooms: made before the rooms (modules are made in name order) and lent to
// them through the context. It takes no routes of its own; the rooms hand it their seated players'.
#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "server/log.h"
#include "server/match_host.h"
#include "server/options.h"
#include "server/player_store.h"
#include "server/route_module.h"

namespace server {

std::unique_ptr<ArenaMatchHost> makeArenaMatchHost(ModuleContext& c) {
    ArenaMatchHostServices s;
    s.assetsDir = c.options.match.assetsDir;
    s.settings = matchSettings(c.options);
    s.store = &c.store;
    s.seed = c.options.match.seed;
    s.switches = c.switches;
    s.clearMalformedFrame = [&c] {
        if (c.setSwitches) c.setSwitches({{"malformedFrame", ""}});
    };
    // Cut after the advance that asks for it, so that no connection closes under the match's feet.
    s.dropConnections = [&c](const std::string& uid) {
        boost::asio::post(c.io, [&c, uid] { c.connections.closeConnections(uid, true); });
    };
    return std::make_unique<ArenaMatchHost>(std::move(s));
}

namespace {

class MatchModule : public RouteModule {
public:
    explicit MatchModule(ModuleContext& c) : context_(c), host_(makeArenaMatchHost(c)) { c.matchHost = host_.get(); }
    ~MatchModule() override {
        if (context_.matchHost == host_.get()) context_.matchHost = nullptr;
    }
    bool handle(const std::string&, const json&, Peer&, json&) override { return false; }

private:
    ModuleContext& context_;
    std::unique_ptr<ArenaMatchHost> host_;
};

}  // namespace

KR_ROUTE_MODULE("match", [](ModuleContext& c) { return std::make_unique<MatchModule>(c); });

}  // namespace server

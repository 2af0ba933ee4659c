#pragma once
// The start-up screen's two links to the server side, bound to the connection manager: the screen
// knows only the ports it declares, and this file knows both sides.

#include <memory>

#include "screens/loading_scene.h"

namespace engine::net {
class NetLoop;
}
namespace net {
class PomeloNetworker;
}

namespace app {

// The connection manager's operations; each does nothing once the manager is gone.
screens::StartupNetwork startupNetworkOf(const std::shared_ptr<net::PomeloNetworker>& networker);

// fetchFile on the file store of the connection manager, through the loop's HTTP client; without a
// loop or a manager the answer is an error at once.
screens::LoadingSceneServices::FetchFile fileStoreFetch(engine::net::NetLoop* loop,
                                                        const std::shared_ptr<net::PomeloNetworker>& networker);

}  // namespace app

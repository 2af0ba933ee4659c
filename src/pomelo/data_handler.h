#pragma once
// DATA packages: responses go to the callback registered under their id (once), pushes go out on
// the bus under their route. Bodies are read under the route's server schema when the stored
// handshake reply has one, else as JSON, else as the splitter's list of texts.

#include <nlohmann/json.hpp>

#include "pomelo/bytes.h"
#include "pomelo/message.h"
#include "pomelo/package.h"

namespace pomelo {

class PomeloConfig;

class DataHandler {
public:
    explicit DataHandler(PomeloConfig& config) : config_(&config) {}

    void handle(const Bytes& body, const Package& package);
    // Empties the stored handshake reply.
    void clean();

    // The body as the game receives it; nothing when it cannot be read (logged).
    std::optional<nlohmann::json> decodeBody(const Message& message) const;

private:
    PomeloConfig* config_;
};

}  // namespace pomelo

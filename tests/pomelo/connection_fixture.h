#pragma once
// What a protocol client needs around it in a test: a manual-clock runtime, the bus, the callback
// registry, a logger whose lines are kept, and a network loop served from the runtime's frames.

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/net/net_loop.h"
#include "frame/callback_handler.h"
#include "frame/event_emitter.h"
#include "frame/logger.h"
#include "pomelo/pomelo_config.h"

namespace conntest {

struct Harness {
    Harness()
        : runtime(clock),
          emitter(bus),
          logger([this](const std::string& s) { lines.push_back(s); }),
          config(runtime, emitter, callbacks, logger),
          loop(runtime.dispatcher()) {
        logger.getLoggers();
        loop.attach(runtime);
    }

    bool logged(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    int countLogged(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }

    engine::ManualClock clock;
    engine::Runtime runtime;
    frame::EventDispatcher bus;
    frame::EventEmitter emitter;
    frame::CallbackHandler callbacks;
    std::vector<std::string> lines;
    frame::Logger logger;
    pomelo::PomeloConfig config;
    engine::net::NetLoop loop;
};

}  // namespace conntest

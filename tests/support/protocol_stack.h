#pragma once
// What a protocol client needs around it, in tests, fuzz targets and benchmarks: a runtime on the
// given clock, the bus, the callback registry, a logger whose lines are kept (or dropped, for
// runs that must not grow), and the PomeloConfig over them; NetworkedStack adds a network loop
// served from the runtime's frames.

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/net/net_loop.h"
#include "frame/callback_handler.h"
#include "frame/event_emitter.h"
#include "frame/logger.h"
#include "pomelo/json_body.h"
#include "pomelo/pomelo_config.h"

namespace testsupport {

enum class LogLines { Keep, Drop };

template <class ClockType = engine::ManualClock>
struct ProtocolStack {
    explicit ProtocolStack(LogLines log = LogLines::Keep, pomelo::json_body::Limits limits = {})
        : runtime(clock),
          emitter(bus),
          logger(log == LogLines::Keep ? frame::Logger::Sink([this](const std::string& s) { lines.push_back(s); })
                                       : frame::Logger::Sink([](const std::string&) {})),
          config(runtime, emitter, callbacks, logger, limits) {
        if (log == LogLines::Keep) logger.getLoggers();
    }
    ProtocolStack(const ProtocolStack&) = delete;
    ProtocolStack& operator=(const ProtocolStack&) = delete;

    bool logged(const std::string& part) const { return countLogged(part) > 0; }
    int countLogged(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }

    ClockType clock;
    engine::Runtime runtime;
    frame::EventDispatcher bus;
    frame::EventEmitter emitter;
    frame::CallbackHandler callbacks;
    std::vector<std::string> lines;
    frame::Logger logger;
    pomelo::PomeloConfig config;
};

template <class ClockType = engine::ManualClock>
struct NetworkedStack : ProtocolStack<ClockType> {
    explicit NetworkedStack(engine::net::NetOptions options = {})
        : loop(this->runtime.dispatcher(), std::move(options)) {
        loop.attach(this->runtime);
    }

    engine::net::NetLoop loop;
};

}  // namespace testsupport

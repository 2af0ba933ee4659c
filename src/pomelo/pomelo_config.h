#pragma once
// The protocol client's configuration: the event codes, connection states and option keys every
// layer of the stack shares, and the shared components the layers reach through it. The
// application makes one and hands it by reference to every protocol client it makes.
//
// The platform's WebSocket client and TLS parameters are not held here: the socket layers take
// them from engine/net directly, which keeps the codec and handlers free of the network library.

#include <string>

#include "engine/core/runtime.h"
#include "frame/callback_handler.h"
#include "frame/event_emitter.h"
#include "frame/logger.h"
#include "pomelo/dictionary.h"
#include "pomelo/json_body.h"
#include "pomelo/scheduler.h"

namespace pomelo {

class PomeloConfig {
public:
    struct ON {
        static constexpr const char* CONNECT = "onc";
        static constexpr const char* DISCONNECT = "odis";
        static constexpr const char* ERROR = "err";
        static constexpr const char* OPEN = "opn";
        static constexpr const char* MESSAGE = "msg";
        static constexpr const char* CLOSE = "cls";
        static constexpr const char* CHAT = "onChat";
        static constexpr const char* ACTOR_JOIN = "onActorJoin";
        static constexpr const char* ACTORS_JOIN = "onActorsJoin";
        static constexpr const char* ACTOR_LEAVE = "onActorLeave";
        static constexpr const char* PRIVATE_ERROR = "prv_er";
        static constexpr const char* PRIVATE_CONNECT = "prv_cn";
    };
    struct STATES {
        static constexpr const char* STATE_CLOSE = "sc";
        static constexpr const char* STATE_OPEN = "so";
        static constexpr const char* STATE_ERROR = "se";
    };
    struct VARS {
        static constexpr const char* HOST = "hst";
        static constexpr const char* PORT = "prt";
        static constexpr const char* SECURE = "sec";
        static constexpr const char* USE_GATE = "uG";
        static constexpr const char* LISTENERS = "lsn";
        static constexpr const char* CALLBACKS = "clb";
        static constexpr const char* AUTO_CONNECT = "auc";
    };

    PomeloConfig(engine::Runtime& runtime, frame::EventEmitter& emitter, frame::CallbackHandler& callbacks,
                 frame::Logger& logger, json_body::Limits bodyLimits = {})
        : runtime_(runtime),
          emitter_(emitter),
          callbacks_(callbacks),
          logger_(logger),
          bodyLimits_(bodyLimits),
          dictionary_(logger) {}
    PomeloConfig(const PomeloConfig&) = delete;
    PomeloConfig& operator=(const PomeloConfig&) = delete;

    static std::string getProtocolsPath() { return "libs.pomelo_client.pomelo_dependencies.protocols."; }
    static std::string getClassPath() { return "libs.pomelo_client.pomelo_dependencies.classes."; }

    // A timer helper of the caller's own.
    scheduler getScheduler() const { return scheduler(runtime_.timers()); }
    frame::EventEmitter& getEmitter() const { return emitter_; }
    frame::CallbackHandler& getCallbackHandler() const { return callbacks_; }
    frame::Logger& getLogger() const { return logger_; }
    engine::Runtime& getRuntime() const { return runtime_; }
    // The stored handshake reply (one for all clients).
    Dictionary& getDictionary() { return dictionary_; }
    // Caps on the JSON bodies the server sends.
    const json_body::Limits& getBodyLimits() const { return bodyLimits_; }

private:
    engine::Runtime& runtime_;
    frame::EventEmitter& emitter_;
    frame::CallbackHandler& callbacks_;
    frame::Logger& logger_;
    json_body::Limits bodyLimits_;
    Dictionary dictionary_;
};

}  // namespace pomelo

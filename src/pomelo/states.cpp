/*
 * Maps the typed states and events to the texts of PomeloConfig, one switch for each enum. The
 * socket and connection events share the ERROR and CLOSE texts, so such a text alone does not tell
 * which enum it came from.
 */
#include "pomelo/states.h"

#include "pomelo/pomelo_config.h"

namespace pomelo {

const char* code(ConnectionState state) {
    switch (state) {
        case ConnectionState::Close: return PomeloConfig::STATES::STATE_CLOSE;
        case ConnectionState::Open: return PomeloConfig::STATES::STATE_OPEN;
        case ConnectionState::Error: return PomeloConfig::STATES::STATE_ERROR;
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast. Without
    // a default case, compiler warnings can point out an enumerator that has no text.
    return "";
}

const char* code(SocketEventKind kind) {
    switch (kind) {
        case SocketEventKind::Open: return PomeloConfig::ON::OPEN;
        case SocketEventKind::Message: return PomeloConfig::ON::MESSAGE;
        case SocketEventKind::Close: return PomeloConfig::ON::CLOSE;
        case SocketEventKind::Error: return PomeloConfig::ON::ERROR;
    }
    return "";
}

const char* code(ConnectionEvent event) {
    switch (event) {
        case ConnectionEvent::Connect: return PomeloConfig::ON::CONNECT;
        case ConnectionEvent::Disconnect: return PomeloConfig::ON::DISCONNECT;
        case ConnectionEvent::Error: return PomeloConfig::ON::ERROR;
        case ConnectionEvent::Close: return PomeloConfig::ON::CLOSE;
    }
    return "";
}

}  // namespace pomelo

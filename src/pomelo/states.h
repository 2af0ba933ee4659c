#pragma once
// The states and events of the protocol stack, typed inside it. Their short codes ("so", "opn",
// "onc", the tables of PomeloConfig) appear only where they travel: the bus, the records carried
// by announcements, and the facade's getConnectionState.

namespace pomelo {

// A connection's state: "sc", "so", "se" (Error: the socket wrapper's, after a socket error).
enum class ConnectionState { Close, Open, Error };
// What a socket event reports as it travels up: "opn", "msg", "cls", "err".
enum class SocketEventKind { Open, Message, Close, Error };
// The connection handler's callbacks: "onc", "odis", "err", "cls".
enum class ConnectionEvent { Connect, Disconnect, Error, Close };

const char* code(ConnectionState state);
const char* code(SocketEventKind kind);
const char* code(ConnectionEvent event);

}  // namespace pomelo

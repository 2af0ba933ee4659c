// The rows of the settings table that the engine's own services read.

#include "engine/core/settings.h"

namespace engine {
namespace {

using T = SettingType;
constexpr SettingSpec kEngineSettings[] = {
    {"display.width", T::WholeNumber, "960", "window (or offscreen) width in pixels, 16 to 16384"},
    {"display.height", T::WholeNumber, "540", "window (or offscreen) height in pixels, 16 to 16384"},
    {"display.filter", T::Text, "", "texture filter, nearest or linear, over the game's default (nearest)"},
    {"display.headless", T::Switch, "false", "as --headless: no window and no sound device"},
    {"log.repeatSummaryMs", T::WholeNumber, "10000",
     "how often a log line that keeps repeating has its count written while it goes on"},
    {"net.tls.caFile", T::Text, "", "PEM file of trusted roots for wss and https (default: the system's roots)"},
    {"net.ws.maxMessageBytes", T::WholeNumber, "1048576", "larger incoming WebSocket messages close the connection"},
    {"net.ws.connectTimeoutMs", T::WholeNumber, "15000", "time-out of a WebSocket connection attempt"},
    {"net.ws.closeOnQuitMs", T::WholeNumber, "1000",
     "how long quitting waits for open WebSocket connections to finish their closing handshake"},
    {"net.http.timeoutMs", T::WholeNumber, "15000", "time-out of a file-store request"},
    {"net.http.maxBodyBytes", T::WholeNumber, "1048576", "larger file-store answers are refused"},
    {"net.probe.timeoutMs", T::WholeNumber, "5000", "time-out of the TCP reachability probe"},
    {"net.status", T::Text, "auto", "the machine's connection status: auto, online or offline"},
    {"filestore.scheme", T::Text, "https", "scheme of the cloud file store: https or http"},
    {"filestore.host", T::Text, "localhost", "host of the cloud file store (status file and probe file)"},
    {"filestore.port", T::WholeNumber, "", "port of the cloud file store (default: 443 for https, 80 for http)"},
    {"filestore.probe_port", T::WholeNumber, "80", "port of the TCP reachability probe"},
};

}  // namespace

// The span views the array without copying it and takes its length from it, so a new row needs no
// change here. The array has static storage, so the span stays valid after the return.
std::span<const SettingSpec> engineSettings() { return kEngineSettings; }

}  // namespace engine

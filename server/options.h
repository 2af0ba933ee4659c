#pragma once
// Command-line settings of the server.
#include <cstdint>
#include <string>
#include <vector>

#include "server/json_util.h"

namespace server {

struct Prices {
    int startGems = 50;   // gems of a new player
    int charPrice = 100;  // gems to buy a fighter that its stats unlocked
    int boostGems = 20;   // price of the boost offered after a match
    int boostXp = 500;    // experience a boost adds
};

// The rooms a player's room request goes into.
struct RoomOptions {
    int size = 10;              // players a room holds, bots included
    int minPlayers = 5;         // a room starts only with this many
    int countdownSeconds = 20;  // the countdown pushed every second
    int bots = 9;               // the most bots one room takes
    int botWaitSeconds = 5;     // from a room's making until bots fill it
};

// Where the generated assets of the build lie (the arenas are read from <dir>/data/map).
std::string defaultAssetsDir();

// What a match is played with.
struct MatchOptions {
    int lengthSeconds = 300;  // the round, from tm = length down to 0
    // Before the round, from wtm = this down to 0. The client calibrates its clock for about 5 s after
    // the start data before it opens the match scene, which plays its start banner at wtm 5: 12 leaves
    // that over a second to spare.
    int countdownSeconds = 12;
    int matchXp = 100;                           // experience for playing a match
    int killXp = 50;                             // and for each kill
    std::string assetsDir = defaultAssetsDir();  // the arenas' map files lie under <dir>/data/map
    std::int64_t seed = -1;                      // the matches' random source; -1 takes a fresh seed
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 700;        // connector; 0 takes any free port
    int gatePort = -1;     // extra listener for the gate step; -1 off
    int controlPort = -1;  // test control over HTTP; -1 off
    int httpPort = -1;     // file store, plain
    int httpsPort = -1;    // file store, TLS
    int probePort = -1;    // accepts TCP connections and closes them
    std::string dataDir = "krandors-data";
    int heartbeat = 10;    // seconds; 0 leaves heartbeats off
    int timeout = 0;       // seconds; 0 omits it from the handshake and uses 3 x heartbeat
    bool useDict = false;  // send the route dictionary in the handshake
    std::string dictVersion = "1";
    std::string protosFile;    // schemas sent in the handshake when given
    std::string scenarioFile;  // switches applied at start
    std::string portsFile;     // written with the bound ports once listening
    std::string tlsCert, tlsKey;
    std::string firstTxt = R"({"test":false,"build":1010})";
    std::string iosTxt = R"({"test":false,"build":1010})";
    std::string probeTxt = "ok";
    std::string gateHost;  // connector host the gate names; the listen host when empty
    std::size_t maxMessage = 64 * 1024;
    Prices prices;
    RoomOptions rooms;
    MatchOptions match;
    int clockOffsetMs = 0;           // the server's clock runs this far ahead of the wall clock
    json switches = json::object();  // switches given as flags, applied after the scenario file
    bool verbose = true;
};

// Fills opts from argv; false with a reason in error. help is set for --help.
bool parseOptions(const std::vector<std::string>& args, Options& opts, std::string& error, bool& help);
std::string helpText();

}  // namespace server

#include "server/options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <type_traits>

namespace server {
namespace {

// The whole text must be one number within [lo, hi]: "12x", "+5", an empty text and a number too
// large for T all fail, and out then keeps its old value. The type_identity_t limits take no part
// in deducing T, so plain int limits work with a wider out.
template <typename T>
bool toInt(const std::string& s, T& out, std::type_identity_t<T> lo, std::type_identity_t<T> hi) {
    T v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

struct Flag {
    // Not owned, so it must point to text that outlives the table, as the string literals below
    // do.
    const char* help;
    bool takesValue;
    // Returns false when the value is not acceptable. Flags without a value are called with an
    // empty text.
    std::function<bool(Options&, const std::string&)> set;
};

std::map<std::string, Flag> flags() {
    auto portFlag = [](int Options::*field, int lo) {
        return [field, lo](Options& o, const std::string& v) { return toInt(v, o.*field, lo, 65535); };
    };
    auto intFlag = [](int Options::*field, int lo, int hi) {
        return [field, lo, hi](Options& o, const std::string& v) { return toInt(v, o.*field, lo, hi); };
    };
    auto roomFlag = [](int RoomOptions::*field, int lo, int hi) {
        return [field, lo, hi](Options& o, const std::string& v) { return toInt(v, o.rooms.*field, lo, hi); };
    };
    auto matchFlag = [](int MatchOptions::*field, int lo, int hi) {
        return [field, lo, hi](Options& o, const std::string& v) { return toInt(v, o.match.*field, lo, hi); };
    };
    auto priceFlag = [](int Prices::*field) {
        return [field](Options& o, const std::string& v) { return toInt(v, o.prices.*field, 0, 1000000000); };
    };
    auto textFlag = [](std::string Options::*field) {
        return [field](Options& o, const std::string& v) {
            o.*field = v;
            return true;
        };
    };
    auto boolSwitch = [](const char* name) {
        return [name](Options& o, const std::string&) {
            o.switches[name] = true;
            return true;
        };
    };
    auto msSwitch = [](const char* name) {
        return [name](Options& o, const std::string& v) {
            int n = 0;
            if (!toInt(v, n, 0, 600000)) return false;
            o.switches[name] = n;
            return true;
        };
    };
    auto listSwitch = [](const char* name) {
        return [name](Options& o, const std::string& v) {
            if (v.empty()) return false;
            if (!o.switches.contains(name)) o.switches[name] = json::array();
            o.switches[name].push_back(v);
            return true;
        };
    };
    auto namedIntSwitch = [](const char* name, int lo, int hi) {
        return [name, lo, hi](Options& o, const std::string& v) {
            const auto eq = v.rfind('=');
            int n = 0;
            if (eq == std::string::npos || eq == 0 || !toInt(v.substr(eq + 1), n, lo, hi)) return false;
            o.switches[name][v.substr(0, eq)] = n;
            return true;
        };
    };
    return {
        {"--host", {"address to listen on (default 127.0.0.1)", true, textFlag(&Options::host)}},
        {"--port", {"connector WebSocket port (default 700; 0 = any free port)", true, portFlag(&Options::port, 0)}},
        {"--gate-port",
         {"second WebSocket port that serves the gate query (default off)", true, portFlag(&Options::gatePort, 0)}},
        {"--gate-host", {"connector host named by the gate (default: --host)", true, textFlag(&Options::gateHost)}},
        {"--control-port",
         {"HTTP control endpoint for tests, always on 127.0.0.1 (default off)", true,
          portFlag(&Options::controlPort, 0)}},
        {"--http-port", {"file store over HTTP (default off)", true, portFlag(&Options::httpPort, 0)}},
        {"--https-port",
         {"file store over HTTPS, needs --tls-cert and --tls-key (default off)", true,
          portFlag(&Options::httpsPort, 0)}},
        {"--probe-port",
         {"TCP port that accepts and closes connections (default off)", true, portFlag(&Options::probePort, 0)}},
        {"--tls-cert", {"PEM certificate chain for HTTPS", true, textFlag(&Options::tlsCert)}},
        {"--tls-key", {"PEM private key for HTTPS", true, textFlag(&Options::tlsKey)}},
        {"--data-dir",
         {"directory of the player database (default ./krandors-data)", true, textFlag(&Options::dataDir)}},
        {"--heartbeat",
         {"heartbeat interval in seconds (default 10; 0 = off)", true, intFlag(&Options::heartbeat, 0, 3600)}},
        {"--timeout",
         {"heartbeat time-out in seconds (default: not sent, 3 x heartbeat)", true,
          intFlag(&Options::timeout, 0, 36000)}},
        {"--use-dict",
         {"send the route dictionary in the handshake", false,
          [](Options& o, const std::string&) { return o.useDict = true; }}},
        {"--dict-version", {"version text of the route dictionary (default 1)", true, textFlag(&Options::dictVersion)}},
        {"--protos", {"JSON file of message schemas sent in the handshake", true, textFlag(&Options::protosFile)}},
        {"--scenario", {"JSON file of switches applied at start", true, textFlag(&Options::scenarioFile)}},
        {"--ports-file",
         {"file written with the bound ports as JSON once listening", true, textFlag(&Options::portsFile)}},
        {"--first-txt", {"content of rududarodirud/aa/first.txt", true, textFlag(&Options::firstTxt)}},
        {"--ios-txt", {"content of rududarodirud/aa/ios.txt", true, textFlag(&Options::iosTxt)}},
        {"--probe-txt",
         {"content of rududarodirud/aa/donotdelete.txt (default ok)", true, textFlag(&Options::probeTxt)}},
        {"--max-message",
         {"largest WebSocket message read, in bytes (default 65536)", true,
          [](Options& o, const std::string& v) {
              int n = 0;
              if (!toInt(v, n, 64, 16 * 1024 * 1024)) return false;
              o.maxMessage = std::size_t(n);
              return true;
          }}},
        {"--start-gems", {"gems of a new player (default 50)", true, priceFlag(&Prices::startGems)}},
        {"--char-price", {"gems to buy an unlocked fighter (default 100)", true, priceFlag(&Prices::charPrice)}},
        {"--boost-gems", {"price of a boost (default 20)", true, priceFlag(&Prices::boostGems)}},
        {"--boost-xp", {"experience a boost adds (default 500)", true, priceFlag(&Prices::boostXp)}},
        {"--room-size",
         {"players a room holds, bots included (default 10)", true, roomFlag(&RoomOptions::size, 1, 10)}},
        {"--room-min", {"players a room needs to start (default 5)", true, roomFlag(&RoomOptions::minPlayers, 1, 10)}},
        {"--room-countdown",
         {"seconds a room counts down (default 20)", true, roomFlag(&RoomOptions::countdownSeconds, 0, 3600)}},
        {"--room-bots", {"most bots in one room (default 9)", true, roomFlag(&RoomOptions::bots, 0, 9)}},
        {"--room-bot-wait",
         {"seconds before bots fill a room (default 5)", true, roomFlag(&RoomOptions::botWaitSeconds, 0, 3600)}},
        {"--clock-offset",
         {"ms the server's clock runs ahead of the wall clock, in ping answers and the match (default 0)", true,
          intFlag(&Options::clockOffsetMs, -86400000, 86400000)}},
        {"--match-seconds",
         {"length of a match's round in seconds (default 300)", true,
          matchFlag(&MatchOptions::lengthSeconds, 1, 3600)}},
        {"--match-countdown",
         {"seconds a match counts down before its round (default 12)", true,
          matchFlag(&MatchOptions::countdownSeconds, 0, 3600)}},
        {"--match-xp",
         {"experience for playing a match (default 100)", true, matchFlag(&MatchOptions::matchXp, 0, 1000000)}},
        {"--kill-xp", {"experience for each kill (default 50)", true, matchFlag(&MatchOptions::killXp, 0, 1000000)}},
        {"--assets-dir",
         {"generated assets whose data/map holds the arenas (default: the build's)", true,
          [](Options& o, const std::string& v) { return !(o.match.assetsDir = v).empty(); }}},
        {"--seed",
         {"seed of the matches' random source, for a match played again move for move (default: fresh)", true,
          [](Options& o, const std::string& v) {
              return toInt<std::int64_t>(v, o.match.seed, 0, std::numeric_limits<std::int64_t>::max());
          }}},
        {"--late-frames", {"switch: stamp state frames this many ms early", true, msSwitch("lateFrames")}},
        {"--malformed-frame",
         {"switch: the next state frame malformed: unknownLetter, shortBlock or noA", true,
          [](Options& o, const std::string& v) {
              o.switches["malformedFrame"] = v;
              return true;
          }}},
        {"--eog-with-data", {"switch: EOG and the results in one record", false, boolSwitch("eogWithData")}},
        {"--repeat-kill-mark",
         {"switch: a killer's digit in two frames in a row", false, boolSwitch("repeatKillMark")}},
        {"--drop-in-match",
         {"switch: cut the persons' sockets this many ms after their match's start", true, msSwitch("dropInMatch")}},
        {"--refuse-upgrade", {"switch: answer WebSocket upgrades with 403", false, boolSwitch("refuseUpgrade")}},
        {"--refuse-connections",
         {"switch: close new connector connections at once", false, boolSwitch("refuseConnections")}},
        {"--stop-heartbeats",
         {"switch: send no heartbeats and close nobody for missing ones", false, boolSwitch("stopHeartbeats")}},
        {"--handshake-code",
         {"switch: answer handshakes with this code (501, 500)", true,
          [](Options& o, const std::string& v) {
              int n = 0;
              if (!toInt(v, n, 0, 999)) return false;
              o.switches["handshakeCode"] = n;
              return true;
          }}},
        {"--pause-pushes",
         {"switch: hold pushes for this many seconds from the start", true,
          [](Options& o, const std::string& v) {
              int n = 0;
              if (!toInt(v, n, 0, 600)) return false;
              o.switches["pausePushes"] = n;
              return true;
          }}},
        {"--delay",
         {"switch: ROUTE=MS delays that route's responses (repeatable; ROUTE * for all)", true,
          namedIntSwitch("delay", 0, 600000)}},
        {"--file-status",
         {"switch: NAME=STATUS answers a file store file with that status (repeatable)", true,
          namedIntSwitch("fileStatus", 100, 599)}},
        {"--drop", {"switch: ROUTE gets no responses (repeatable)", true, listSwitch("drop")}},
        {"--duplicate", {"switch: ROUTE gets every response twice (repeatable)", true, listSwitch("duplicate")}},
        {"--quiet", {"log only errors", false, [](Options& o, const std::string&) { return !(o.verbose = false); }}},
    };
}

}  // namespace

// A build that defines KR_ASSET_DIR as a string fixes the place; otherwise the path is relative
// and depends on the directory the server is started from.
std::string defaultAssetsDir() {
#ifdef KR_ASSET_DIR
    return KR_ASSET_DIR;
#else
    return "assets";
#endif
}

// Expects the arguments without the program name, since the first one is already read as a flag.
// Flags apply from left to right, so a repeated plain setting keeps its last value, and after a
// failure opts still holds what came before it.
bool parseOptions(const std::vector<std::string>& args, Options& opts, std::string& error, bool& help) {
    const auto table = flags();
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Cuts at the first '=' so that the rest may contain more: "--delay=x=250" becomes the
        // flag --delay with the value "x=250", which namedIntSwitch then splits again.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h") {
            // Returns success at once, with later arguments unread and the TLS check below not
            // made, so the caller must look at help before using opts.
            help = true;
            return true;
        }
        auto it = table.find(name);
        if (it == table.end()) {
            error = "unknown flag " + name;
            return false;
        }
        // Tests inlineValue and not an empty value, so "--host=" gives an empty text instead of
        // swallowing the next argument.
        if (it->second.takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--host --port" makes "--port"
            // the host. Advancing i keeps the loop from reading it again as a flag.
            value = args[++i];
        } else if (!it->second.takesValue && inlineValue) {
            error = name + " takes no value";
            return false;
        }
        if (!it->second.set(opts, value)) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    // Checked after the loop so that the three flags may come in any order. Port 0 counts as on,
    // because it asks for any free port; only the default -1 skips the check.
    if (opts.httpsPort >= 0 && (opts.tlsCert.empty() || opts.tlsKey.empty())) {
        error = "--https-port needs --tls-cert and --tls-key";
        return false;
    }
    return true;
}

std::string helpText() {
    std::string out = "usage: krandors-server [flags]\n\n";
    for (const auto& [name, flag] : flags()) {
        std::string left = "  " + name + (flag.takesValue ? " VALUE" : "");
        // Lines the descriptions up at column 26: "  --port VALUE" has 14 characters and gets 12
        // spaces. A longer left part gets a single space, so the two never run together.
        if (left.size() < 26) left.resize(26, ' ');
        else left += ' ';
        out += left + flag.help + "\n";
    }
    // Added by hand because parseOptions answers --help before it looks in the table; the spaces
    // match the 26 columns above.
    out += "  --help                  this text\n";
    return out;
}

}  // namespace server

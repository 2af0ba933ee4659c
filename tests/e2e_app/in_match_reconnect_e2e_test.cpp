// The in-match reconnect of the real client against the stand-in server: its own listener map
// reconnects without the default map's lost-connection notice, so the notice comes from the
// match's own give-up after 30 s, once.
#include <gtest/gtest.h>

#include "match/network_function_class.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;

namespace {

const char* kEntry = "connector.entryHandler.entry";

std::string seen(const GameRun& run) {
    std::string s = " notices:";
    for (const auto& n : run.notices) s += " | " + n.title + " @" + std::to_string(int(n.atMs));
    return s;
}

}  // namespace

TEST(InMatchReconnectE2E, ALossDuringTheReturnIsNotCutShortByTheDefaultMapsNotice) {
    testsupport::TempDir dir{"kr-reconnect"};
    StandInServer server{dir.path / "server"};
    ASSERT_TRUE(server.start()) << server.log();
    GameRun run(server, dir.path / "client");
    ASSERT_TRUE(run.untilMenu()) << seen(run) << server.log();
    ASSERT_TRUE(run.networker()->isConnected());
    const int entries = server.received(kEntry);

    // The server takes the new connection but never answers its entry, then goes down: the link
    // opened and was lost while the reconnect's map was in force.
    server.setSwitches({{"drop", {kEntry}}});
    auto receiver = run.app->config().classes.get<match::NetworkFunctionClass>(frame::keys::NETWORK_CLASS);
    ASSERT_TRUE(receiver);
    match::NetworkFunctionClass inMatch = receiver->new_();
    const double started = run.now();
    inMatch.players().inGameReconnect();
    int polls = 0;
    ASSERT_TRUE(run.runUntil([&] { return ++polls % 25 == 0 && server.received(kEntry) > entries; }, 20))
        << server.log();
    server.crash();

    ASSERT_TRUE(run.runUntil([&] { return !run.notices.empty(); }, 45)) << seen(run);
    EXPECT_EQ(run.notices[0].title, "Disconnected!");
    EXPECT_GE(run.notices[0].atMs - started, 29500) << "the match's own give-up, not the 20 s watch" << seen(run);
    run.runFor(5);
    EXPECT_EQ(run.notices.size(), 1u) << seen(run);
}

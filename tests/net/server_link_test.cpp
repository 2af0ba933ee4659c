// The server link's handling of the entry reply, without a connection: what it stores and hands on.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "net/pomelo_client_class.h"
#include "support/temp_dir.h"

using nlohmann::json;

namespace {

// Feeds entry replies straight into a server link that has no connection, then reads back what
// reached the preferences, the local state and the join listener. Both tests drive it through
// onEntryReply: one gives each reply its own preferences, the other sends two replies to a single
// link and compares the store after them. Members are built in the order declared, and state needs
// rt and pref to exist first.
struct ServerLinkTest : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    testsupport::TempDir dir{"kr-link"};
    engine::storage::AppPreferences app{dir.path};
    engine::storage::Preference pref{dir.path};
    frame::SetGetState state{rt.timers(), pref};
    net::ServerLinkServices services;
    std::vector<json> joins;

    // The listener captures the fixture and appends every reply to joins, so the returned link
    // must not outlive the test.
    std::unique_ptr<net::pomelo_client_class> link() {
        services.appPreferences = &app;
        services.store = &state;
        net::ListenerMap map;
        map[net::pomelo_client_class::ON_JOIN_LOBBY] = [this](const json& r) { joins.push_back(r); };
        return std::make_unique<net::pomelo_client_class>(services, std::move(map));
    }
    std::optional<std::string> stored(const char* key) { return app.getPreference("app", key); }
};

}  // namespace

TEST_F(ServerLinkTest, EntryReplyIdsAreStoredAsTextWhateverTheirJsonType) {
    struct Case {
        const char* name;
        json reply;
        std::optional<std::string> uid, secid;
    };
    // A whole value written with a point loses it, so 5.0 is stored as "5". A bad secid still lets
    // the uid through, but a bad uid holds back both, even though "s" alone would be storable.
    const Case cases[] = {
        {"texts", {{"uid", "u-17"}, {"secid", "s-99"}}, "u-17", "s-99"},
        {"whole numbers", {{"uid", 123456789012LL}, {"secid", 42}}, "123456789012", "42"},
        {"numbers written with a point", {{"uid", 5.0}, {"secid", 7.0}}, "5", "7"},
        {"a secure id that is no scalar", {{"uid", 8}, {"secid", json::object()}}, "8", std::nullopt},
        {"a uid that is no scalar", {{"uid", json::array()}, {"secid", "s"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new directory for each row, so an id left by an earlier row can't stand in for one
        // that should be absent.
        testsupport::TempDir fresh{"kr-link"};
        engine::storage::AppPreferences prefs{fresh.path};
        services.appPreferences = &prefs;
        services.store = &state;
        net::pomelo_client_class l(services, {});
        l.onEntryReply(c.reply);
        EXPECT_EQ(prefs.getPreference("app", "UID"), c.uid) << c.name;
        EXPECT_EQ(prefs.getPreference("app", "SEC_ID"), c.secid) << c.name;
        // The state is shared by the rows, so a row without a stored uid proves nothing about the
        // local id and is skipped.
        if (c.uid) {
            EXPECT_EQ(frame::SetGetClass(state).getLocalID(), c.uid) << c.name;
        }
    }
}

TEST_F(ServerLinkTest, RefusedEntryStoresNothingAndIsHandedOn) {
    auto l = link();
    l->onEntryReply({{"uid", "u1"}, {"secid", "s1"}});
    // The refusal carries a uid as well: "other" in the store would show that ids were taken
    // despite the error.
    l->onEntryReply({{"error", "secid does not match the uid"}, {"uid", "other"}});
    EXPECT_EQ(stored("UID"), "u1");
    EXPECT_EQ(stored("SEC_ID"), "s1");
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_TRUE(joins[1].contains("error"));
    EXPECT_FALSE(l->isInLobby());
}

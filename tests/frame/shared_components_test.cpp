/*
 * These tests drive the callback table, the event bus, the logger and the prefixed log helpers
 * directly, without a running game. Handlers and log sinks write to local variables captured by
 * reference, and the expectations compare what was collected with exact text and order. In the
 * logger and helper tests, the sink given to the logger is the single place where output can be
 * seen, so spacing is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "frame/callback_handler.h"
#include "frame/event_emitter.h"
#include "frame/logger.h"
#include "frame/util_base.h"

using namespace frame;

TEST(CallbackHandler, IdsCycleAndNumberAndTextNameTheSameEntry) {
    CallbackHandler h;
    std::vector<std::string> ids;
    int firstCalls = 0, lastCalls = 0;
    ids.push_back(*h.register_([&](const nlohmann::json&) { ++firstCalls; }));
    // Starting at 2 makes the loop add 124 entries to the one above, 125 in total, so the next
    // registration is the first to wrap around.
    for (int i = 2; i <= 125; ++i) ids.push_back(*h.register_([](const nlohmann::json&) {}));
    EXPECT_EQ(ids.front(), "1");
    EXPECT_EQ(ids.back(), "125");
    EXPECT_FALSE(h.register_(nullptr));                                         // nothing registered, the counter stays
    EXPECT_EQ(*h.register_([&](const nlohmann::json&) { ++lastCalls; }), "1");  // the 126th replaces "1"
    EXPECT_TRUE(h.callback(1, nullptr));
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(lastCalls, 1);
    EXPECT_FALSE(h.getCallback("1"));  // callback() unregisters
    EXPECT_TRUE(h.getCallback(7));
    h.unregister(7);
    EXPECT_FALSE(h.getCallback("7"));
    EXPECT_FALSE(h.callback("7", nullptr));
}

TEST(EventBus, OneListenerPerNameAndUnregisterNeedsAListener) {
    EventDispatcher d;
    EventEmitter bus(d);
    std::vector<std::string> got;
    bus.register_("onc", [&](const BusEvent& e) { got.push_back("first:" + e.name); });
    bus.register_("onc", [&](const BusEvent& e) { got.push_back("second:" + e.data.dump()); });
    bus.emit("onc", 5);
    bus.register_(5, [&](const BusEvent& e) { got.push_back("five:" + e.name); });
    // A numeric name is turned into text: the listener registered under 5 sees e.name as "5".
    bus.emit(5, nullptr);
    bus.emit("", 1);                       // no name: nothing
    bus.unregister("onc", BusListener{});  // no listener given: removes nothing
    bus.emit("onc", 1);
    bus.unregister("onc", [](const BusEvent&) {});  // any listener removes the current one
    bus.emit("onc", 2);
    EXPECT_EQ(got, (std::vector<std::string>{"second:5", "five:5", "second:1"}));
}

TEST(EventBus, AListenerMayReplaceItselfWhileRunning) {
    EventDispatcher d;
    EventEmitter bus(d);
    int later = 0;
    // The inner listener is not run by the emit that installs it: the first emit runs the outer
    // one, the second the inner one, so later ends at 1 and not 2.
    bus.register_("x", [&](const BusEvent&) { bus.register_("x", [&](const BusEvent&) { ++later; }); });
    bus.emit("x");
    bus.emit("x");
    EXPECT_EQ(later, 1);
}

TEST(Logger, ChannelFilterOptionsAndEcho) {
    std::vector<std::string> out;
    Logger logger([&](const std::string& s) { out.push_back(s); });
    logger.echo("before");  // no channel id yet: silent
    EXPECT_TRUE(out.empty());

    auto f = logger.getLoggers({{"ul", 4}});
    // With "ul" at 4, level 4 passes and level 3 is dropped. Each item gets a leading space and
    // null prints as nil, which gives " a nil 3".
    f.log(4, {"a", nullptr, 3});
    f.log(3, {"hidden"});
    EXPECT_EQ(out, (std::vector<std::string>{" a nil 3"}));

    out.clear();
    f = logger.getLoggers({{"ul", 99}});
    f.log(3, {"x"});
    f.log(10, {});
    EXPECT_EQ(out, (std::vector<std::string>{" x", ""}));

    out.clear();
    f = logger.getLoggers({{"dall", true}});
    f.log(1, {"silent"});
    f.alert(1, {"silent"});
    f.trace(1, "silent");
    logger.echo("Loaded lib : ", "AudioManager");
    // The double space comes from the text's own trailing space plus the one put before the next
    // item.
    EXPECT_EQ(out, (std::vector<std::string>{" Loaded lib :  AudioManager"}));

    out.clear();
    // "dt" silences error and trace here, while alert still gets through.
    f = logger.getLoggers({{"dt", true}});
    f.error(99, "x");
    f.trace(99, "x");
    f.alert(99, {"y"});
    ASSERT_EQ(out.size(), 4u);  // only the alert: a line break, banner, line, closing banner
    EXPECT_EQ(out[2], " y");
}

TEST(UtilBase, AddToFirstAndPrefixedLogs) {
    // Numbered keys move up by one to free "1", while "n" keeps its value 2 although there are now
    // three numbered entries.
    auto moved = UtilBase::addToFirst({{"1", 10}, {"2", 20}, {"n", 2}}, "x");
    EXPECT_EQ(moved, (nlohmann::json{{"1", "x"}, {"2", 10}, {"3", 20}, {"n", 2}}));
    EXPECT_EQ(UtilBase::addToFirst(nlohmann::json::array({1, 2}), 0), nlohmann::json::array({0, 1, 2}));
    EXPECT_EQ(UtilBase::addToFirst(nullptr, "v"), (nlohmann::json{{"1", "v"}}));

    std::vector<std::string> out;
    Logger logger([&](const std::string& s) { out.push_back(s); });
    logger.getLoggers({{"dall", true}});  // the helpers go to the logger itself: "dall" does not silence them
    engine::ManualClock clock;
    UtilBase util("LobbyConnetor", &logger, &clock);
    util.log(3, "joined", 2);
    EXPECT_EQ(out, (std::vector<std::string>{" From LobbyConnetor :  joined 2"}));
    EXPECT_TRUE(util.call([] {}));
    // The thrown value is an int, so call() has to turn more than std::exception into false.
    EXPECT_FALSE(util.call([] { throw 1; }));
    clock.advance(250);
    EXPECT_DOUBLE_EQ(util.getTimer(), 250);
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "support/log_capture.h"

using namespace engine;

namespace {
struct CoreTest : ::testing::Test {
    ManualClock clock;
    // Takes the clock, which therefore has to be declared first: members are built in declaration
    // order and destroyed in reverse.
    Runtime rt{clock};
};
}  // namespace

TEST_F(CoreTest, TimersFireInCreationOrderAtMostOncePerFrame) {
    std::vector<std::string> fired;
    // The last argument limits the firings; 0 means no limit, so this is the one timer still
    // pending at the end.
    rt.timers().performWithDelay(
        1, [&](const TimerEvent& e) { fired.push_back("fast" + std::to_string(e.count)); }, 0);
    rt.timers().after(20, [&] { fired.push_back("once"); });
    rt.timers().performWithDelay(
        10, [&](const TimerEvent& e) { fired.push_back("ten" + std::to_string(e.count)); }, 2);
    rt.runFrames(1);  // 16.7 ms: the 1 ms timer owes 16 firings but fires once
    EXPECT_EQ(fired, (std::vector<std::string>{"fast1", "ten1"}));
    fired.clear();
    // Both 20 ms deadlines have passed. Creation order decides within a frame, so "once" precedes
    // "ten2" although the ten timer has already fired before.
    rt.runFrames(1);  // 33.3 ms
    EXPECT_EQ(fired, (std::vector<std::string>{"fast2", "once", "ten2"}));
    fired.clear();
    rt.runFrames(3);
    EXPECT_EQ(fired, (std::vector<std::string>{"fast3", "fast4", "fast5"}));
    EXPECT_EQ(rt.timers().pendingCount(), 1u);
}

TEST_F(CoreTest, TimerCancelledOrCreatedInsideACallback) {
    int a = 0, b = 0, c = 0;
    TimerId second = 0;
    rt.timers().after(10, [&] {
        ++a;
        rt.timers().cancel(second);          // due this same frame: must not fire
        rt.timers().after(0, [&] { ++c; });  // made during dispatch: next frame
    });
    // Made after the cancelling timer, so with equal deadlines it comes later in the dispatch and
    // the cancel reaches it in time.
    second = rt.timers().after(10, [&] { ++b; });
    rt.runFrames(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    rt.runFrames(1);
    EXPECT_EQ(c, 1);
    // A repeating timer cancelling itself from its own callback.
    int n = 0;
    TimerId self = 0;
    self = rt.timers().performWithDelay(
        10,
        [&](const TimerEvent&) {
            if (++n == 2) rt.timers().cancel(self);
        },
        0);
    rt.runFrames(10);
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(rt.timers().isPending(self));
}

TEST_F(CoreTest, TransitionsReachTheirValueAndCompleteOnce) {
    auto target = std::make_shared<double>(0.0);
    Liveness owner;
    int done = 0;
    TransitionParams p;
    p.target = owner.watch();
    p.properties.push_back({[&] { return *target; }, [&](double v) { *target = v; }, 100.0});
    p.time = 100;
    p.delay = 50;
    p.onComplete = [&] { ++done; };
    rt.transitions().to(std::move(p));
    rt.runFor(50);
    EXPECT_DOUBLE_EQ(*target, 0.0);
    // 100 ms less the 50 ms delay is half of the 100 ms run, so the value stands at 100 * 50 / 100
    // = 50.
    rt.runFor(50);
    EXPECT_NEAR(*target, 50.0, 0.01);
    // Goes 150 ms past the end: the value must stop at exactly 100 and the completion must not
    // repeat in the extra frames.
    rt.runFor(200);
    EXPECT_DOUBLE_EQ(*target, 100.0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(rt.transitions().runningCount(), 0u);
}

TEST_F(CoreTest, TransitionCancelByHandleTargetAndTagAndGoneTarget) {
    // Each animated value with its owner's life.
    struct Target {
        double value = 0;
        Liveness life;
    };
    auto a = std::make_unique<Target>(), b = std::make_unique<Target>(), c = std::make_unique<Target>();
    int completes = 0;
    auto make = [&](Target* t, std::string tag) {
        TransitionParams p;
        p.target = t->life.watch();
        // A bare pointer keeps nothing alive. The watch in p.target is what stops the getter and
        // setter from being called once the Target is gone.
        double* raw = &t->value;
        p.properties.push_back({[raw] { return *raw; }, [raw](double v) { *raw = v; }, 10.0});
        p.time = 100;
        p.tag = std::move(tag);
        p.onComplete = [&] { ++completes; };
        return rt.transitions().to(std::move(p));
    };
    auto ha = make(a.get(), "menu");
    make(b.get(), "menu");
    make(b.get(), "other");
    make(c.get(), "");
    rt.runFrames(1);
    EXPECT_TRUE(rt.transitions().cancel(ha));
    // Two transitions had this tag, but a's was just cancelled by its handle, which leaves b's.
    // The next call then finds b's other one.
    EXPECT_EQ(rt.transitions().cancelTag("menu"), 1);
    EXPECT_EQ(rt.transitions().cancelTarget(b->life.key()), 1);
    c.reset();  // the target goes: its transition ends without onComplete and without touching it
    rt.runFor(500);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(rt.transitions().runningCount(), 0u);
}

TEST_F(CoreTest, FrameListenersInOrderAndSafeToChangeDuringDispatch) {
    std::vector<std::string> calls;
    ListenerId second = 0;
    rt.frameEvents().add([&](const FrameEvent&) {
        calls.push_back("first");
        rt.frameEvents().remove(second);
        rt.frameEvents().add([&](const FrameEvent&) { calls.push_back("added"); });
    });
    second = rt.frameEvents().add([&](const FrameEvent&) { calls.push_back("second"); });
    rt.runFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    // The listener added in frame 1 is heard now, while the one that "first" adds during this
    // frame waits for the next, so "added" appears once.
    rt.runFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

// Callbacks run where they are stored: one that removes itself, or adds so many others that the
// storage grows, still reads its own captures afterwards (the sanitizer build sees any slip).
TEST_F(CoreTest, CallbacksKeepTheirClosureWhileTheyChangeTheirList) {
    std::vector<std::string> seen;
    ListenerId self = 0;
    // 64 characters exceed what common std::string implementations store inline, so the name sits
    // on the heap and a read after the closure's destruction shows up under a sanitizer.
    self = rt.frameEvents().add([&, name = std::string(64, 'f')](const FrameEvent&) {
        rt.frameEvents().remove(self);
        for (int i = 0; i < 200; ++i) rt.frameEvents().add([](const FrameEvent&) {});
        seen.push_back(name);
    });
    TimerId timer = 0;
    timer = rt.timers().performWithDelay(
        1,
        [&, name = std::string(64, 't')](const TimerEvent&) {
            rt.timers().cancel(timer);
            for (int i = 0; i < 200; ++i) rt.timers().after(1, [] {});
            seen.push_back(name);
        },
        0);
    // Timers run before frame listeners, so the 't' name comes first. The second frame lets the
    // 200 timers made in the callback expire, leaving none pending.
    rt.runFrames(2);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(64, 't'), std::string(64, 'f')}));
    EXPECT_EQ(rt.frameEvents().size(), 200u);
    EXPECT_EQ(rt.timers().pendingCount(), 0u);
}

TEST_F(CoreTest, FramePhasesRunInTheirOrder) {
    std::vector<std::string> order;
    // Registration order differs from the expected order, so the result has to come from the
    // phases.
    rt.addHook(Phase::Render, [&](const FrameEvent&) { order.push_back("render"); });
    rt.frameEvents().add([&](const FrameEvent&) { order.push_back("frame"); });
    rt.addHook(Phase::Physics, [&](const FrameEvent&) { order.push_back("physics"); });
    rt.timers().after(0, [&] { order.push_back("timer"); });
    rt.addHook(Phase::Network, [&](const FrameEvent&) { order.push_back("network"); });
    rt.addHook(Phase::Input, [&](const FrameEvent&) { order.push_back("input"); });
    rt.runFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"input", "network", "timer", "physics", "frame", "render"}));
}

TEST_F(CoreTest, GuardedDispatchReportsAndTheLoopGoesOn) {
    std::vector<std::string> errors;
    rt.dispatcher().addErrorListener([&](const UnhandledError& e) {
        errors.push_back(e.where + ":" + e.message);
        return true;
    });
    int after = 0;
    rt.timers().after(0, [] { throw std::runtime_error("boom"); });
    // Made after the throwing timer and due in the same frame: it still fires, so an exception
    // does not end the dispatch.
    rt.timers().after(0, [&] { ++after; });
    rt.frameEvents().add([](const FrameEvent& e) {
        if (e.frame == 2) throw std::runtime_error("frame");
    });
    rt.runFrames(3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"timer:boom", "enterFrame:frame"}));
}

TEST_F(CoreTest, KeyListenerThatHandlesStopsTheWalk) {
    int seen = 0;
    rt.keyEvents().add([&](const KeyEvent& e) {
        ++seen;
        return e.keyName == "back";
    });
    rt.keyEvents().add([&](const KeyEvent&) {
        ++seen;
        return false;
    });
    EXPECT_TRUE(rt.keyEvents().dispatch({"back", KeyPhase::Down}));
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(rt.keyEvents().dispatch({"a", KeyPhase::Up}));
    EXPECT_EQ(seen, 3);
}

TEST(Settings, SourcesOverrideInOrder) {
    static constexpr SettingSpec table[] = {
        {"server.host", SettingType::Text, "default-host", "h"},
        {"server.port", SettingType::WholeNumber, "700", "p"},
        {"net.tls.caFile", SettingType::Text, "", "ca"},
    };
    auto dir = std::filesystem::temp_directory_path() / ("kr_settings_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The enclosing block ends the stream's life, so the text is written out before
        // loadSettings reads the file.
        std::ofstream f(dir / "settings.conf");
        f << "# comment\nserver.host = file-host\nserver.port=701\nnot a setting line\nfilestore.port = 81\n"
             "sever.host = typo\n";
    }
    CommandLine cmd;
    cmd.settingsFile = dir / "settings.conf";
    cmd.sets = {{"server.port", "702"}, {"display.widht", "3"}};
    // Only the program's prefix is read: another program's variable of the same key is not ours.
    std::string env = "GAME_FILESTORE_PORT=82", env2 = "GAME_NET_TLS_CAFILE=/ca.pem", env3 = "GAME_NO_SUCH=1",
                env4 = "OTHER_SERVER_HOST=elsewhere";
    // Shaped like a process environment, ended by a null pointer. The entries point into the
    // strings above, which must live through the load.
    char* envp[] = {env.data(), env2.data(), env3.data(), env4.data(), nullptr};
    const ProgramNames names{.command = "game", .folder = "game", .envPrefix = "GAME_"};
    Settings s = loadSettings(cmd, envp, names, table);
    EXPECT_EQ(s.getString("server.host"), "file-host");
    // 700 in the table, 701 in the file, 702 from --set: the command line wins. For filestore.port
    // the environment's 82 beats the file's 81.
    EXPECT_EQ(s.getInt("server.port"), 702);
    EXPECT_EQ(s.getInt("filestore.port"), 82);
    EXPECT_EQ(s.getString("net.tls.caFile"), "/ca.pem");  // the environment's spelling maps to the row
    EXPECT_EQ(s.getInt("display.width"), 960);            // the engine's row default
    s.set("server.port", "12x");
    EXPECT_EQ(s.getInt("server.port"), 700);  // unreadable: the row's default
    EXPECT_EQ(s.getInt("not.declared"), 0);

    std::vector<std::string> unknown;
    for (auto& [key, source] : s.unknownKeys()) unknown.push_back(key + "@" + source);
    EXPECT_EQ(unknown,
              (std::vector<std::string>{"display.widht@--set", "no.such@GAME_NO_SUCH", "sever.host@settings.conf:6"}));
    std::filesystem::remove_all(dir);
}

TEST(Settings, HelpListsEveryRowWithItsDefault) {
    const std::string help = settingsHelp(engineSettings());
    // The two spaces before the key and the " (" after it tie the match to a whole row, not to a
    // longer key that starts the same.
    for (const auto& row : engineSettings())
        EXPECT_NE(help.find(std::string("  ") + row.key + " ("), std::string::npos);
    EXPECT_NE(help.find("display.width (whole number, default 960)"), std::string::npos);
}

// The engine names no product: the folders and the help text take the program's names.
TEST(Settings, ProgramNamesPlaceTheSettingsFileAndDataDirectory) {
    const ProgramNames names{.command = "game", .folder = "game-folder", .envPrefix = "GAME_"};
    const auto base = std::filesystem::temp_directory_path() / ("kr_names_" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    EXPECT_EQ(defaultSettingsFile(names), base / "config" / "game-folder" / "settings.conf");
    // Without --data-dir the XDG base decides. The call also creates the directory, as the
    // permission check below needs it on disk.
    const auto dir = resolveDataDir(CommandLine{}, names);
    EXPECT_EQ(dir, base / "data" / "game-folder");
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_NE(commandLineHelp(names).find("$XDG_DATA_HOME/game-folder"), std::string::npos);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(base);
}

TEST(CommandLine, FlagsAndErrors) {
    const char* argv[] = {"krandors", "--headless",        "--quit-after", "1.5",   "--set",
                          "a.b=c=d",  "--data-dir=/tmp/x", "--bogus",      "--set", "novalue"};
    // The count must match argv's ten entries, as this array has no closing null pointer.
    auto cmd = parseCommandLine(10, const_cast<char**>(argv));
    EXPECT_TRUE(cmd.headless);
    ASSERT_TRUE(cmd.quitAfterSeconds);
    EXPECT_DOUBLE_EQ(*cmd.quitAfterSeconds, 1.5);
    ASSERT_EQ(cmd.sets.size(), 1u);
    // The split is at the first '=', so the value keeps the second one.
    EXPECT_EQ(cmd.sets[0].second, "c=d");
    EXPECT_EQ(cmd.dataDir->string(), "/tmp/x");
    // One for --bogus, one for the --set without '='. Parsing goes on after an error, or the
    // second would be missed.
    EXPECT_EQ(cmd.errors.size(), 2u);
}

TEST(Liveness, GuardsGoQuietWhenTheOwnerEnds) {
    int calls = 0;
    std::function<void()> later;
    std::function<bool(int)> answer;
    auto watch = std::make_unique<Liveness>();
    Liveness::Watch w = watch->watch();
    later = watch->guard([&] { ++calls; });
    answer = watch->guard([&](int v) { return v > 0; });
    later();
    EXPECT_TRUE(answer(1));
    EXPECT_TRUE(w.alive());

    watch->renew();  // callbacks made before the renewal go quiet, the owner lives on
    later();
    // A quiet guard returns its result type's default value: false here, 0 for the counting guard
    // at the end.
    EXPECT_FALSE(answer(1));
    EXPECT_FALSE(w.alive());
    EXPECT_TRUE(watch->alive());
    // A guard is called from const callers (a captured copy) and keeps a callback's own state.
    const auto fresh = watch->guard([&] { ++calls; });
    auto counting = watch->guard([n = 0]() mutable { return ++n; });
    fresh();
    counting();
    EXPECT_EQ(counting(), 2);
    watch.reset();
    fresh();
    EXPECT_EQ(counting(), 0);
    // One call of later and one of fresh; those made after the renewal and the reset added
    // nothing.
    EXPECT_EQ(calls, 2);
}

namespace {
namespace elog = engine::log;
struct LogLine {
    elog::Level level;
    const char* where;
    const char* text;
};
struct CollapseCase {
    const char* name;
    std::vector<LogLine> in;  // "A*100" stands for A a hundred times over
    std::vector<std::string> out;
};
}  // namespace

class LogCollapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(LogCollapse, RepeatsOfALineAreCountedNotWritten) {
    const auto& c = GetParam();
    testsupport::LogCapture capture;
    for (const auto& l : c.in) {
        std::string_view text = l.text;
        int times = 1;
        if (auto star = text.find('*'); star != std::string_view::npos) {
            times = std::stoi(std::string(text.substr(star + 1)));
            text = text.substr(0, star);
        }
        for (int i = 0; i < times; ++i) {
            elog::write(l.level, l.where, text);
            if (i == 0) {
                ASSERT_TRUE(!capture.lines.empty() && capture.lines.back().ends_with(text)) << "not delayed";
            }
        }
    }
    elog::flush();
    EXPECT_EQ(capture.lines, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogCollapse,
    ::testing::Values(
        CollapseCase{
            "AHundredWarningsAreTheFirstAndOneCount",
            {{elog::Level::Warn, "decoder", "bad frame*100"}, {elog::Level::Warn, "decoder", "other"}},
            {"[warn] decoder: bad frame", "[warn] decoder: bad frame (repeated 99 times)", "[warn] decoder: other"}},
        CollapseCase{"InterleavedLinesAreEachKept",
                     {{elog::Level::Warn, "w", "a"},
                      {elog::Level::Warn, "w", "b"},
                      {elog::Level::Warn, "w", "a"},
                      {elog::Level::Warn, "w", "b"}},
                     {"[warn] w: a", "[warn] w: b", "[warn] w: a", "[warn] w: b"}},
        CollapseCase{"LevelAndPlaceTellLinesApart",
                     {{elog::Level::Warn, "w", "a"}, {elog::Level::Info, "w", "a"}, {elog::Level::Info, "v", "a"}},
                     {"[warn] w: a", "[info] w: a", "[info] v: a"}},
        CollapseCase{"TheCountHeldBackGoesOutOnFlush",
                     {{elog::Level::Error, "w", "a*2"}},
                     {"[error] w: a", "[error] w: a (repeated 1 time)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogCollapse, ARunThatGoesOnHasItsCountWrittenEveryPeriod) {
    testsupport::LogCapture capture;
    elog::setRepeatSummaryMs(20);
    elog::warn("w", "a");
    elog::warn("w", "a");
    elog::warn("w", "a");
    EXPECT_EQ(capture.lines.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    elog::warn("w", "a");  // the period is over: the three repeats go out without waiting for another line
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[1], "[warn] w: a (repeated 3 times)");
    elog::warn("w", "b");
    EXPECT_EQ(capture.lines.back(), "[warn] w: b") << "nothing was held back";
    elog::setRepeatSummaryMs(0);
}

#pragma once
// The in-match receiver over the match fixture: two players ("me" as letter A and digit 0, "bot" as
// B and 1) with their fighters, the real codec and store, a calibrated clock, the in-match map
// installed, the reconnection area lent to the fighters and the loop running, as the match scene
// leaves them once play runs.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/display/text.h"
#include "match/network_function_class.h"
#include "support/match_fixture.h"

namespace matchtest {

// A position in map units as the frame writes it: six digits of hundredths.
inline std::string sixDigits(double v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06ld", std::lround(v * 100));
    return buf;
}

// One player's block; tail holds what follows the fixed fields (a mark, shots, hits).
inline std::string block(char letter, double x, double y, char code = '-', int health = 100, int deaths = 0,
                         int kills = 0, const std::string& tail = "") {
    char fixed[16];
    std::snprintf(fixed, sizeof fixed, "%03d%02d%02d", health, deaths, kills);
    return std::string(1, letter) + sixDigits(x) + sixDigits(y) + code + fixed + tail;
}
inline std::string shotEvent(const std::string& number, double x, double y, int angle) {
    char dir[8];
    std::snprintf(dir, sizeof dir, "%03d", angle);
    return "K" + number + sixDigits(x) + sixDigits(y) + dir;
}
inline std::string hitEvent(const std::string& number, char victimDigit) {
    return "P" + number + "000100000200000" + victimDigit;
}
inline std::string frameText(double serverMs, const std::string& blocks) {
    return "[" + std::to_string(std::llround(serverMs)) + blocks + "]";
}

struct ReceiverFixture : MatchFixture {
    std::shared_ptr<engine::display::Group> view = engine::display::Group::create();
    // The reconnection area and what else the scene lends the fighters.
    std::shared_ptr<engine::display::Group> area, controls;
    std::shared_ptr<engine::display::Rect> areaFrame, spinner, overlay, shootButton;
    std::shared_ptr<engine::display::Text> areaText;
    int disconnections = 0;
    std::vector<std::string> alerts;  // title + text

    std::shared_ptr<match::NetworkFunctionState> netState;
    std::unique_ptr<match::NetworkFunctionClass> receiver;
    std::shared_ptr<match::Fighter> me, bot;

    ReceiverFixture() {
        me = addPlayer("me", "r1", 300, 785, "g");
        bot = addPlayer("bot", "s1", 900, 785, "b");
        store.setIndexs("me", "A", 0);
        store.setIndexs("bot", "B", 1);
        store.setServerClockOffSet(0);
        store.setRoundTripTime(50);
        store.setMsgStore(true);
        store.setStatsData(frame::StatsRecord{});

        overlay = engine::display::Rect::create(view.get(), 480, 270, 960, 540);
        overlay->setAlpha(0.1);
        controls = engine::display::Group::create();
        view->insert(controls);
        shootButton = engine::display::Rect::create(view.get(), 860, 460, 100, 100);
        area = engine::display::Group::create();
        view->insert(area);
        area->setPosition(0, match::PlayerClass::kHiddenY);
        areaFrame = engine::display::Rect::create(area.get(), 480, 480, 900, 100);
        spinner = engine::display::Rect::create(area.get(), 100, 480, 60, 60);
        areaText = engine::display::Text::create(area.get(), {.text = "  Trying To Reconnect...  "});
        match::ReconnectElements e;
        e.frame = areaFrame;
        e.text = areaText;
        e.spinner = spinner;
        e.group = area;
        e.overlay = overlay;
        e.controls = controls;
        e.shootButton = shootButton;
        e.disconnection = [this] { ++disconnections; };
        players->setReconnectElements(e);

        match::NetworkFunctionServices s;
        s.runtime = &rt;
        s.store = &state;
        s.preferences = &pref;
        s.network = net.port();
        s.scenes = scenes.port();
        s.alert = [this](const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
            std::string line = title + "|" + text;
            for (const auto& b : buttons) line += "|" + b;
            alerts.push_back(line);
        };
        netState = std::make_shared<match::NetworkFunctionState>(std::move(s), *players);
        receiver = std::make_unique<match::NetworkFunctionClass>(match::NetworkFunctionClass(netState).new_());
        receiver->setCallback();
        players->startRuntime("me");
        frames(1);
        firstFrame = net.routes();
        net.sent.clear();
    }
    std::vector<std::string> firstFrame;  // what the loop's first frame sent

    // A state frame stamped now on the server's clock (plus ahead), through the in-match map.
    bool pushFrame(const std::string& blocks, double ahead = 0) {
        return net.push({{"msg", frameText(serverNow() + ahead, blocks)}});
    }
    // The answer to the local player's latest probe, rtt after it went out, with the server's clock
    // offset from the local one: it arrives in a frame rtt later, as pushes do.
    void answer(double rtt, double offset, const std::string& uid = "me") {
        clock.advance(rtt);
        rt.stepFrame();
        net.push({{"msg", {{"t1", clock.wallMs() - rtt / 2 + offset}, {"uid", uid}}}});
    }
    // Frames for ms with a round-time push every second, so the silence watchdog stays quiet.
    void playFor(double ms) {
        for (double done = 0; done < ms; done += 1000) {
            rt.runFor(std::min(1000.0, ms - done));
            net.push({{"tm", 100}});
        }
    }
    std::size_t probes() const { return probeBodies().size(); }
    std::vector<nlohmann::json> probeBodies() const {
        std::vector<nlohmann::json> out;
        for (const auto& body : net.sentTo(net::ping::kRoute))
            if (body.contains("Ctimer")) out.push_back(body);
        return out;
    }
    std::vector<nlohmann::json> results() const {
        std::vector<nlohmann::json> out;
        for (const auto& body : net.sentTo(net::ping::kRoute))
            if (body.contains("rtt")) out.push_back(body);
        return out;
    }
    // Frames until the next probe goes out; false when none does within a second.
    bool untilProbe() {
        const std::size_t before = probes();
        for (int i = 0; i < 60 && probes() == before; ++i) rt.runFrames(1);
        return probes() > before;
    }
    // Answers ten probes with these round trips and offsets, each the moment the probe goes out
    // (300 ms after the answer before), then the eleventh.
    void calibrate(const std::vector<double>& rtts, const std::vector<double>& offsets) {
        for (std::size_t k = 0; k < rtts.size(); ++k) {
            answer(rtts[k], offsets[k]);
            const double answeredAt = clock.wallMs();
            ASSERT_TRUE(untilProbe()) << "the probe after answer " << k + 1;
            EXPECT_NEAR(clock.wallMs() - answeredAt, net::ClockCalibrator::kMatchProbeGapMs, 17);
        }
        answer(30, 0);
    }
};

}  // namespace matchtest

// The share sheet stand-in: which services it offers, what it keeps of a share, and the suspend and
// resume around it, with and without somebody closing it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/dispatch.h"
#include "engine/core/events.h"
#include "engine/display/image.h"
#include "engine/native/share_sheet.h"
#include "engine/storage/private_file.h"

namespace fs = std::filesystem;
using engine::AppEventType;
using engine::native::ShareRequest;
using engine::native::ShareSheet;

namespace {

// Each test gets its own temporary directory and a record of the app events, in the order they
// arrived. The events are built on the dispatcher, so it is declared first.
struct ShareSheetTest : ::testing::Test {
    fs::path dir;
    engine::Dispatcher dispatcher;
    engine::AppEvents events{dispatcher};
    std::vector<AppEventType> seen;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kr-share-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        events.add([this](const engine::AppEvent& e) { seen.push_back(e.type); });
    }
    void TearDown() override {
        // The error code overload keeps a failed cleanup from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Reads the log back as one JSON document per line. A file that does not exist gives an empty
    // list, while a broken line throws and fails the test.
    std::vector<nlohmann::json> logged() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / "shares.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    static ShareRequest request(const std::string& service) {
        return {service, "Hey! I've won 2nd place", "/data/share/shareScore.png", {"https://store.example/a"}};
    }
};

}  // namespace

TEST_F(ShareSheetTest, WithoutAPresenterTheShareIsKeptAndTheGameResumesAtOnce) {
    ShareSheet sheet(dir, &events);
    ASSERT_TRUE(sheet.canShowPopup("share"));
    ASSERT_TRUE(sheet.showPopup(request("share")));
    EXPECT_FALSE(sheet.isShowing());
    // With nobody to close the sheet, both events arrive within the call; a suspend without its
    // resume would leave the game stopped.
    EXPECT_EQ(seen, (std::vector<AppEventType>{AppEventType::Suspend, AppEventType::Resume}));
    ASSERT_EQ(sheet.shown().size(), 1u);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["service"], "share");
    EXPECT_EQ(lines[0]["message"], "Hey! I've won 2nd place");
    EXPECT_EQ(lines[0]["image"], "/data/share/shareScore.png");
    EXPECT_EQ(lines[0]["urls"], nlohmann::json::array({"https://store.example/a"}));
}

TEST_F(ShareSheetTest, APresenterKeepsTheGameSuspendedUntilItClosesOnce) {
    ShareSheet sheet(dir, &events);
    ShareSheet::Closed close;
    // Keeps the callback instead of calling it, which leaves the sheet open after showPopup has
    // returned.
    sheet.setPresenter([&](const ShareRequest& r, ShareSheet::Closed closed) {
        EXPECT_EQ(r.service, "facebook");
        close = closed;
    });
    ASSERT_TRUE(sheet.showPopup(request("facebook")));
    EXPECT_TRUE(sheet.isShowing());
    EXPECT_EQ(seen, (std::vector<AppEventType>{AppEventType::Suspend}));
    ASSERT_TRUE(close);
    close();
    // The callback stays valid after its first use and does nothing more: a second resume would
    // have no suspend to match it.
    close();  // a second tap on the drawn button
    EXPECT_FALSE(sheet.isShowing());
    EXPECT_EQ(seen, (std::vector<AppEventType>{AppEventType::Suspend, AppEventType::Resume}));
}

TEST_F(ShareSheetTest, AServiceSwitchedOffShowsNothing) {
    ShareSheet sheet(dir, &events);
    sheet.setServiceAvailable("share", false);
    EXPECT_FALSE(sheet.canShowPopup("share"));
    EXPECT_TRUE(sheet.canShowPopup("facebook"));
    EXPECT_FALSE(sheet.canShowPopup(""));
    // Showing checks the service itself and does not rely on the caller having asked first. A
    // refusal leaves no trace: no events, no record and no log file.
    EXPECT_FALSE(sheet.showPopup(request("share")));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(sheet.shown().empty());
    EXPECT_FALSE(fs::exists(dir / "shares.jsonl"));
}

TEST_F(ShareSheetTest, ThePictureReadsBackFromThePrivateDirectory) {
    ShareSheet sheet(dir, &events);
    engine::display::PixelBuffer pixels;
    pixels.width = 3;
    pixels.height = 2;
    pixels.rgba.assign(3 * 2 * 4, 0);
    for (int i = 0; i < 6; ++i) {
        // Red runs from 0 to 200 in steps of 40, so neighbouring pixels differ and a shifted or
        // swapped picture would show. Blue stays 0, and alpha is full so that the colours do not
        // depend on blending.
        pixels.rgba[i * 4 + 0] = static_cast<std::uint8_t>(40 * i);
        pixels.rgba[i * 4 + 1] = 200;
        pixels.rgba[i * 4 + 3] = 255;
    }
    auto png = pixels.encodePng();
    ASSERT_TRUE(png);
    // Writes into the sheet's own picture directory and reads back from the returned path, so the
    // test covers encoding, writing and loading together.
    auto file = engine::storage::writePrivateFile(sheet.pictureDir(), "shareScore.png", *png);
    ASSERT_TRUE(file);
    auto back = engine::display::Bitmap::load(file->string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    // Looks at the first row alone, so the length of a row in memory does not matter; pixels are 4
    // bytes apart, red first.
    const auto* row = static_cast<const std::uint8_t*>(back->surface()->pixels);
    EXPECT_EQ(row[4 + 0], 40);  // the second pixel: red 40, green 200
    EXPECT_EQ(row[4 + 1], 200);
}

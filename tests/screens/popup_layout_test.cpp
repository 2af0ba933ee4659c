// Every kind of the shared pop-up as a player sees it, with the stand-in art and font: each text and
// button stays on its base, no two buttons overlap, no button or picture covers a text, the quit
// text's indented second line sits under the first, and the font has a glyph for every character.
// The screenshots land in build/screenshots/popups/ for a person to look at.
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/storage/preferences.h"
#include "frame/texture_manager.h"
#include "screens/popup.h"

using namespace screens;
namespace d = engine::display;

namespace {

// One pop-up to show: flag goes to show() as its second argument and also sets how many texts are
// expected, and ios is what the fixture's isIOS reports.
struct Kind {
    const char* name;
    PopupParams params;
    bool flag;
    bool ios;
};

// All three tests walk this list, so a kind added here is covered by each of them except the
// indent test, which picks its kinds by name. The two rateUs rows differ only in the platform.
std::vector<Kind> kinds() {
    PopupParams disconnected;
    disconnected.title = "Disconnected!";
    disconnected.text = "Please check your internet connection";
    PopupParams maintenance;
    maintenance.title = "Under Maintenance!";
    maintenance.text = "Please Try Again After SomeTime";
    maintenance.maintenance = true;
    PopupParams update;
    update.title = "Update Available!";
    // The blanks after the line break are what indents the second line; the indent test measures
    // their effect, so trimming them changes its result.
    update.text = " There's a new version available for update. \n                 Please update the game. ";
    update.appUpdate = true;
    return {
        {"quit", {.quit = true}, true, false},
        {"facebook", {.facebook = true}, true, false},
        {"rateUs", {.rateUs = true}, true, false},
        {"rateUs-ios", {.rateUs = true}, true, true},
        {"disconnected", disconnected, false, false},
        {"maintenance", maintenance, false, false},
        {"update", update, false, false},
    };
}

// Button names across all the kinds. A single kind has only some of them, and the layout test
// skips those that find() does not return.
const char* kButtons[] = {"popup.yes",  "popup.stay",   "popup.like",  "popup.later",
                          "popup.rate", "popup.notnow", "popup.never", "popup.button"};
const char* kPictures[] = {"popup.picture", "popup.stars"};

struct Item {
    std::string name;
    d::Bounds box;
};

// The comparisons are strict, so boxes that merely touch are apart: x ranges 0..10 and 10..20 give
// 10 > 10, which is false.
bool overlap(const d::Bounds& a, const d::Bounds& b) {
    return std::min(a.xMax, b.xMax) > std::max(a.xMin, b.xMin) && std::min(a.yMax, b.yMax) > std::max(a.yMin, b.yMin);
}
// Edges may coincide here: a box exactly as large as the base still counts as inside.
bool inside(const d::Bounds& inner, const d::Bounds& outer) {
    return inner.xMin >= outer.xMin && inner.xMax <= outer.xMax && inner.yMin >= outer.yMin && inner.yMax <= outer.yMax;
}
std::string str(const d::Bounds& b) {
    return "[" + std::to_string(int(b.xMin)) + ", " + std::to_string(int(b.yMin)) + " .. " +
           std::to_string(int(b.xMax)) + ", " + std::to_string(int(b.yMax)) + "]";
}

// Walks the tree depth first and appends to out without clearing it, so callers pass an empty
// vector.
void collectTexts(const d::Group& g, std::vector<std::shared_ptr<d::Text>>& out) {
    for (const auto& c : g.children()) {
        if (auto t = std::dynamic_pointer_cast<d::Text>(c)) out.push_back(t);
        else if (auto sub = std::dynamic_pointer_cast<d::Group>(c)) collectTexts(*sub, out);
    }
}

// Decodes UTF-8, which it expects to be well formed. The lead byte gives the length n and, masked,
// the top bits; each following byte adds six more. For C3 A9, n is 2, C3 & 1F is 3, and 3 << 6 |
// 29 gives E9. The bound on i + k keeps a sequence cut short from reading past the end.
std::vector<char32_t> codePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Columns with ink (alpha above half) in the raster's rows [y0, y1).
std::pair<int, int> inkColumns(const d::Bitmap& b, int y0, int y1) {
    SDL_Surface* s = b.surface();
    // Starting values that leave lo above hi when no pixel has ink, so the caller's ASSERT_LT
    // catches an empty half.
    int lo = s->w, hi = -1;
    for (int y = std::max(0, y0); y < std::min(s->h, y1); ++y) {
        // Rows are stepped by pitch, in bytes, since a surface's rows may be padded beyond the
        // width; alpha is the fourth byte of each pixel.
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3] > 128) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    }
    return {lo, hi};
}

// Members are built in the order they are declared, and the later ones take references to the
// earlier: rt needs clock, input needs rt and stage, overlay hangs under the stage's root. Keep
// that order when adding members.
struct PopupLayoutTest : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kr_popup_layout_" + std::to_string(::getpid()));
    // Unlike dir, this folder is left in place by TearDown, so the pictures outlast the run.
    std::filesystem::path shots = std::filesystem::path(KR_BINARY_DIR) / "screenshots" / "popups";
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    std::shared_ptr<d::Group> overlay = d::Group::create(stage.root().get());
    frame::textureManager textures;
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<d::Renderer> renderer;
    bool ios = false;
    std::unique_ptr<Popup> popup;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        std::filesystem::create_directories(shots);
        prefs = std::make_unique<engine::storage::Preference>(dir);
        d::RendererOptions o;
        o.headless = true;
        o.pixelWidth = 960;
        o.pixelHeight = 540;
        renderer = d::Renderer::create(stage, o);
        ASSERT_TRUE(renderer);
        // No URL, exit or reload services are set, because these tests show the pop-ups without
        // tapping a button.
        PopupServices s;
        s.runtime = &rt;
        s.input = &input;
        s.stage = &stage;
        s.layer = [this] { return overlay; };
        s.textures = &textures;
        s.preferences = prefs.get();
        // Read through the lambda at the time of the call, so a test sets ios before show().
        s.isIOS = [this] { return ios; };
        popup = std::make_unique<Popup>(s);
    }
    void TearDown() override {
        // The pop-up goes first, while the preferences, stage and input it was given pointers to
        // still exist.
        popup.reset();
        std::filesystem::remove_all(dir);
    }
    std::shared_ptr<d::Object> find(const std::string& name) { return stage.root()->findByName(name); }
};

}  // namespace

TEST_F(PopupLayoutTest, EveryKindKeepsItsTextsAndButtonsOnItsBaseApart) {
    // Each show() takes over from the kind before it, with no destroy() in between.
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ios = kind.ios;
        popup->show(kind.params, kind.flag);
        ASSERT_TRUE(popup->isShowing());
        renderer->render();
        auto frame = renderer->readFrame();
        // Saved ahead of the layout checks, so a kind that fails them still leaves its picture to
        // look at.
        ASSERT_TRUE(frame && frame->savePng((shots / (std::string(kind.name) + ".png")).string()));

        auto base = find("popup.base");
        ASSERT_TRUE(base);
        const d::Bounds onBase = base->contentBounds();
        std::vector<std::shared_ptr<d::Text>> textObjects;
        collectTexts(*popup->group(), textObjects);
        std::vector<Item> texts, buttons, pictures;
        for (const auto& t : textObjects) texts.push_back({t->name() + " \"" + t->text() + "\"", t->contentBounds()});
        for (const char* n : kButtons)
            if (auto b = find(n)) buttons.push_back({n, b->contentBounds()});
        for (const char* n : kPictures)
            if (auto p = find(n)) pictures.push_back({n, p->contentBounds()});
        // Notices carry at least a title and a message; the kinds shown with the flag need only
        // one text.
        EXPECT_GE(texts.size(), kind.flag ? 1u : 2u);
        EXPECT_GE(buttons.size(), 1u);

        // Pictures are not held to the base; they only have to keep clear of the texts and
        // buttons.
        for (const auto* group : {&texts, &buttons})
            for (const auto& i : *group)
                EXPECT_TRUE(inside(i.box, onBase)) << i.name << " " << str(i.box) << " leaves the base " << str(onBase);
        // With same set, j starts after i, so no box meets itself and each pair is tested once:
        // three buttons give 0-1, 0-2 and 1-2.
        auto apart = [](const std::vector<Item>& a, const std::vector<Item>& b, bool same) {
            for (std::size_t i = 0; i < a.size(); ++i)
                for (std::size_t j = same ? i + 1 : 0; j < b.size(); ++j)
                    EXPECT_FALSE(overlap(a[i].box, b[j].box))
                        << a[i].name << " " << str(a[i].box) << " overlaps " << b[j].name << " " << str(b[j].box);
        };
        apart(buttons, buttons, true);
        apart(texts, texts, true);
        apart(buttons, texts, false);
        apart(pictures, texts, false);
        apart(pictures, buttons, false);
    }
}

TEST_F(PopupLayoutTest, IndentedSecondLinesSitUnderTheirFirstLine) {
    for (const auto& kind : kinds()) {
        // These two texts have a second line that is indented with blanks.
        if (std::string(kind.name) != "quit" && std::string(kind.name) != "update") continue;
        SCOPED_TRACE(kind.name);
        popup->show(kind.params, kind.flag);
        auto t = std::dynamic_pointer_cast<d::Text>(find("popup.text"));
        ASSERT_TRUE(t);
        auto raster = t->raster();
        ASSERT_TRUE(raster);
        // Splitting the raster in the middle assumes two lines of equal height. Ink is measured,
        // not the text's box, because the leading blanks widen the line without drawing anything.
        const int h = raster->height();
        const auto [a0, a1] = inkColumns(*raster, 0, h / 2);
        const auto [b0, b1] = inkColumns(*raster, h / 2, h);
        ASSERT_LT(a0, a1);
        ASSERT_LT(b0, b1);
        // The middles of both lines may differ by less than a tenth of the first line's width.
        // With ink at 10..210 the middle is 110 and the limit 20, so the second line's middle must
        // lie between 90 and 130.
        const double first = (a0 + a1) / 2.0, second = (b0 + b1) / 2.0;
        // The blanks that lead the second line indent it under the first, not past its middle.
        EXPECT_LT(std::abs(second - first), 0.1 * (a1 - a0))
            << "first line's ink " << a0 << ".." << a1 << ", second " << b0 << ".." << b1;
    }
}

TEST_F(PopupLayoutTest, TheFontHasAGlyphForEveryCharacterOfTheTexts) {
    // Creating texts may already have started SDL_ttf, so it is initialised only when it is not
    // running.
    if (!TTF_WasInit()) {
        ASSERT_EQ(TTF_Init(), 0);
    }
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        ios = kind.ios;
        popup->show(kind.params, kind.flag);
        std::vector<std::shared_ptr<d::Text>> textObjects;
        collectTexts(*popup->group(), textObjects);
        for (const auto& t : textObjects) {
            // Resolved from the text's own font name, so the check covers the file that name leads
            // to rather than a fixed one.
            const std::string file = d::resolveFontFile(t->font());
            ASSERT_FALSE(file.empty()) << t->font() << " does not resolve";
            TTF_Font* font = TTF_OpenFont(file.c_str(), 20);
            ASSERT_TRUE(font) << file;
            for (char32_t cp : codePoints(t->text())) {
                // A newline only breaks the line and is never drawn, so the font needs no glyph
                // for it.
                if (cp == '\n') continue;
                EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp))
                    << "no glyph for U+" << std::hex << static_cast<unsigned>(cp) << " in " << file;
            }
            TTF_CloseFont(font);
        }
    }
}

/*
 * Builds the whole sign-in pop-up once, hidden, and hands back pointers to the parts that change
 * or act later. createLoginPopup measures the long lines first to size the frame, then adds the
 * frame, a shared message text and four page groups to the caller's group. A short-lived Builder
 * makes the texts, images and buttons from the font, atlas and input in the look. Level numbers
 * are separate texts laid over blank runs in fixed lines, so their places come from measured
 * widths. Parts that cannot be made stay null, so users of the returned struct must test them.
 */
#include "screens/login_popup.h"

#include <algorithm>
#include <vector>

#include "engine/core/log.h"

namespace screens {

namespace d = engine::display;

namespace {

const d::Color kYellow{1, 1, 0, 1};
const d::Color kRed{1, 0, 0, 1};
const d::Color kWhite{1, 1, 1, 1};

// The lines of the two pages about an existing profile; the runs of blanks are the gaps the level
// slots stand in.
const char* kProgressed = "  YOU  HAVE  PROGRESSED  UPTO            IN  YOUR  ";
// Must match the start of kProgressed exactly, up to its run of blanks. slot() measures this piece
// to find where the gap begins, so rewording one string without the other moves the level off its
// gap.
const char* kProgressedBefore = "  YOU  HAVE  PROGRESSED  UPTO";
const char* kPreviousLogin = "  PREVIOUS  LOGIN.  DO  YOU  WANT  TO  REPLACE  IT  ";
const char* kWithCurrent = "  WITH  CURRENT  PROGRESS  ";
const char* kWarning = "  WARNING:  'REPLACE  WITH  CURRENT  PROGRESS'  WILL  ";
const char* kDeleteOld = "  DELETE  YOUR  OLD  PROGRESS  ";
const char* kAbsolutelySure = "  ARE  YOU  ABSOLUTLY  SURE  YOU  WANT  TO  DELETE  ";
const char* kProgressUpto = "  YOUR  PROGRESS  UPTO            AND  REPLACE  WITH  ";
const char* kProgressUptoBefore = "  YOUR  PROGRESS  UPTO";
const char* kCurrentBraces = "  CURRENT  PROGRESS  {            }  ";
const char* kCurrentBracesBefore = "  CURRENT  PROGRESS  {";
const char* kTypeConfirm = "  PLEASE  TYPE  'CONFIRM'  AND  PRESS  OK  BUTTON  TO  COMPLETE  ACTION  ";
// Has to be as long as the blank runs inside the lines with level slots, because half its measured
// width leads to the middle of the gap.
const char* kGap = "            ";

// Kept free on both sides of the widest line, so it counts twice in the frame's width.
constexpr double kMargin = 80;
constexpr double kFrameHeight = 900;  // room for four lines, the text box, a row of buttons and the message

class Builder {
public:
    Builder(const LoginPopupLook& look) : look_(look) {}

    // Measures by creating a text without a parent group and dropping it on return, so nothing is
    // added to the pop-up. A text that cannot be created counts as 0 wide.
    double width(const std::string& text, double size) const {
        d::TextOptions o;
        o.text = text;
        o.font = look_.font;
        o.fontSize = size;
        auto t = d::Text::create(nullptr, o);
        return t ? t->width() : 0;
    }

    std::shared_ptr<d::Text> text(d::Group& g, const std::string& s, double size, double x, double y,
                                  const std::string& name, d::Color color = kWhite, double alpha = 1) const {
        d::TextOptions o;
        o.text = s;
        o.font = look_.font;
        o.fontSize = size;
        o.color = color;
        o.x = x;
        o.y = y;
        auto t = d::Text::create(&g, o);
        if (!t) return nullptr;
        t->setName(name);
        t->setAlpha(alpha);
        return t;
    }

    // A level slot centred on the gap that follows `before` in the centred line `line`.
    std::shared_ptr<d::Text> slot(d::Group& g, const std::string& line, const std::string& before, double lineSize,
                                  const std::string& label, double y, const std::string& name, double alpha) const {
        // Lines are centred on x = 0, so a line starts at minus half its width; from there the sum
        // steps over the leading words and half the gap. With a line of 600, leading words of 350
        // and a gap of 100, x is -300 + 350 + 50 = 100.
        const double x = -width(line, lineSize) / 2 + width(before, lineSize) + width(kGap, lineSize) / 2;
        return text(g, label, 35, x, y, name, kYellow, alpha);
    }

    void image(d::Group& g, const std::string& frame, double x, double y, const std::string& name) const {
        if (!look_.textures || !look_.atlas) return;
        auto img = look_.textures->newImageRect({look_.atlas, frame, {}, {}, x, y, &g});
        if (img) img->setName(name);
    }

    LoginPopup::Button button(d::Group& g, const std::string& up, const std::string& down, double x, double y,
                              const engine::widget::ButtonHandler& handler, const std::string& name) const {
        if (!look_.atlas || !look_.input) return nullptr;
        // Both states must exist in the atlas. If either frame is missing, the error is logged and
        // the page goes without this button.
        auto upIndex = look_.atlas->getFrameIndex(up), downIndex = look_.atlas->getFrameIndex(down);
        if (!upIndex || !downIndex) {
            engine::log::error("LoginPopup", "the login atlas lacks " + up + " or " + down);
            return nullptr;
        }
        engine::widget::ImageButtonOptions o;
        o.sheet = look_.atlas->getImageSheet();
        o.defaultFrame = *upIndex;
        o.overFrame = *downIndex;
        o.x = x;
        o.y = y;
        o.id = name;
        o.onEvent = handler;
        auto b = engine::widget::ImageButton::create(&g, *look_.input, std::move(o));
        if (b) b->setName(name);
        return b;
    }

    // The group's origin is the pop-up's centre, so children use offsets from it: y = -200 is
    // above the middle and y = 160 below.
    std::shared_ptr<d::Group> page(d::Group& parent, double cx, double cy, const std::string& name) const {
        auto g = d::Group::create(&parent);
        g->setPosition(cx, cy);
        g->setName(name);
        // Hiding the group hides its children with it, so a page is switched by this one flag.
        g->setVisible(false);
        return g;
    }

private:
    // Held by reference, so the look must outlive the Builder; here both last for the call to
    // createLoginPopup.
    const LoginPopupLook& look_;
};

}  // namespace

LoginPopup createLoginPopup(const LoginPopupHandlers& handlers, d::Group& group, const LoginPopupLook& look) {
    LoginPopup p;
    Builder b(look);
    const double cx = look.stage ? look.stage->contentCenterX() : 0;
    const double cy = look.stage ? look.stage->contentCenterY() : 0;
    const std::string n = "mainmenu.login.";

    // The frame takes the widest line of any page.
    auto [fw, fh] = look.atlas ? look.atlas->getWidthHeight("popupbase1") : std::pair<double, double>{1000, 640};
    // Each size in the list must equal the size the line is drawn with below. A line not listed
    // here has no say in the width, so a new long one has to be added.
    double widest = 0;
    for (auto [line, size] : std::vector<std::pair<const char*, double>>{{kProgressed, 35},
                                                                         {kPreviousLogin, 35},
                                                                         {kWarning, 28},
                                                                         {kAbsolutelySure, 35},
                                                                         {kProgressUpto, 35},
                                                                         {kTypeConfirm, 28}})
        widest = std::max(widest, b.width(line, size));
    // Without an atlas no frame is made and the fallback size above goes unused. Otherwise the
    // atlas size is a minimum: for a base width of 1000, a widest line of 900 gives 900 + 160 =
    // 1060, while one of 700 leaves 1000.
    if (look.textures && look.atlas) {
        p.frame = look.textures->newImageRect(
            {look.atlas, "popupbase1", std::max(fw, widest + 2 * kMargin), std::max(fh, kFrameHeight), cx, cy, &group});
    }
    if (p.frame) {
        p.frame->setName(n + "frame");
        p.frame->setVisible(false);
    }
    // Belongs to the outer group, not to a page, so one message text serves every page and has to
    // be shown and hidden separately.
    p.validationText = b.text(group, "", LoginPopupTexts::kValidationSize, cx, cy + LoginPopupTexts::kValidationBelow,
                              n + "validationText", kYellow);
    if (p.validationText) p.validationText->setVisible(false);

    // Provider choice: the social button alone on iOS, else above the Google button.
    p.loginPopup = b.page(group, cx, cy, n + "loginPopup");
    // On iOS the social button takes the middle and p.google stays null.
    const double socialY = look.isIOS ? 0 : -LoginPopupTexts::kProviderOffset;
    p.social = b.button(*p.loginPopup, "loginfbup", "loginfbdown", 0, socialY, handlers.social, n + "social");
    if (!look.isIOS)
        p.google = b.button(*p.loginPopup, "logingoogleup", "logingoogledown", 0, LoginPopupTexts::kProviderOffset,
                            handlers.google, n + "google");

    p.usernamePopup = b.page(group, cx, cy, n + "usernamePopup");
    b.text(*p.usernamePopup, LoginPopupTexts::kChooseUsername, 45, 0, -200, n + "chooseUsername");
    // Only the picture of the box; the editable field is a separate object that LoginPages holds.
    b.image(*p.usernamePopup, "textbox", 0, 0, n + "usernameBox");
    p.done = b.button(*p.usernamePopup, "doneup", "donedown", 0, 160, handlers.done, n + "done");

    p.profileExistPopup = b.page(group, cx, cy, n + "profileExistPopup");
    auto& pe = *p.profileExistPopup;
    // The line, its size 35 and y = -250 must agree with the text call for kProgressed below, or
    // the level no longer sits in the gap.
    p.profileLevel =
        b.slot(pe, kProgressed, kProgressedBefore, 35, LoginPopupTexts::kLevelSlot, -250, n + "profileLevel", 0.9);
    b.text(pe, kProgressed, 35, 0, -250, n + "progressed");
    b.text(pe, kPreviousLogin, 35, 0, -190, n + "previousLogin");
    b.text(pe, kWithCurrent, 35, 0, -130, n + "withCurrent");
    b.text(pe, kWarning, 28, 0, -30, n + "warning", kRed, 0.9);
    b.text(pe, kDeleteOld, 28, 0, 15, n + "deleteOld", kRed, 0.9);
    p.loadOld = b.button(pe, "loadoldup", "loadolddown", -220, 160, handlers.loadOld, n + "loadOld");
    p.loadNew = b.button(pe, "loadnewup", "loadnewdown", 220, 160, handlers.loadNew, n + "loadNew");

    p.replaceProgressPopup = b.page(group, cx, cy, n + "replaceProgressPopup");
    auto& rp = *p.replaceProgressPopup;
    // Two levels appear on this page, each tied to its own line: the account's at -270 and the
    // current one between the braces at -210. Moving a line means moving its slot too.
    p.replaceAccountLevel = b.slot(rp, kProgressUpto, kProgressUptoBefore, 35, LoginPopupTexts::kReplaceLevelSlot, -270,
                                   n + "replaceAccountLevel", 1);
    p.replaceCurrentLevel = b.slot(rp, kCurrentBraces, kCurrentBracesBefore, 35, LoginPopupTexts::kReplaceLevelSlot,
                                   -210, n + "replaceCurrentLevel", 1);
    b.text(rp, kAbsolutelySure, 35, 0, -330, n + "absolutelySure");
    b.text(rp, kProgressUpto, 35, 0, -270, n + "progressUpto");
    b.text(rp, kCurrentBraces, 35, 0, -210, n + "currentBraces");
    b.text(rp, kTypeConfirm, 28, 0, -130, n + "typeConfirm");
    b.image(rp, "textbox", 0, 0, n + "confirmBox");
    p.ok = b.button(rp, "okayup", "okaydown", -200, 160, handlers.ok, n + "ok");
    p.cancel = b.button(rp, "cancelup", "canceldown", 200, 160, handlers.cancel, n + "cancel");
    return p;
}

}  // namespace screens

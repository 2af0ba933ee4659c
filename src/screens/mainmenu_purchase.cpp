// The main menu's side of the fighter carousel: what the carousel asks of the scene, and the
// purchase of the centred fighter.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"
#include "net/reply_fields.h"
#include "screens/mainmenu_scene.h"

namespace screens {

using nlohmann::json;

namespace {
const char* kLog = "MainmenuScene";

// A missing key, null and the boolean false count as unset, so a reply with "success": 0 or an
// empty string still reads as success.
bool flag(const json& reply, const char* key) {
    auto it = reply.find(key);
    return it != reply.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}
}  // namespace

CarouselHost MainmenuScene::carouselHost() {
    CarouselHost h;
    h.audio = s_.audio;
    h.preferences = s_.preferences;
    h.setPortrait = viewLife_.guard([this](const std::string& frame) { setPortrait(frame); });
    h.blink = viewLife_.guard([this](const std::shared_ptr<engine::display::Object>& o) { blink(o); });
    // Unlike the guarded callbacks, this one owes the carousel an answer, so it checks the view's
    // watch itself and returns false once the view has ended. Without upgrade points the menu
    // stays too.
    h.leaveForLevelUp = [this, watch = viewLife_.watch()] {
        if (!watch.alive() || frame::SetGetClass(*s_.ui.store).getupgradePoint().value_or(0) <= 0) return false;
        openLevelUp();
        return true;
    };
    h.offerRating = viewLife_.guard([this] {
        // prefNumber gives nullopt for a missing value, and nullopt is not equal to 0.0, so an
        // offer needs a stored zero. The like offer gets its turn only when the rate offer is not
        // due.
        if (prefNumber("rateUs") == 0.0) {
            if (s_.network.showRateUs) s_.network.showRateUs();
        } else if (prefNumber("fLike") == 0.0) {
            if (s_.network.showFLike) s_.network.showFLike();
        }
    });
    return h;
}

void MainmenuScene::setPortrait(const std::string& frame) {
    if (!profile_.pic || !mainMenuUI_ || !mainMenuUI_->MainMenu_texture) return;
    if (auto index = mainMenuUI_->MainMenu_texture->getFrameIndex(frame))
        profile_.pic->setFrame(mainMenuUI_->sheet_MENU, *index);
}

void MainmenuScene::refreshCarousel() {
    if (auto* c = carousel()) c->refresh();
}

void MainmenuScene::purchaseFighter() {
    if (!mainMenuUI_ || purchaseRunning_) return;
    const std::string code = mainMenuUI_->selectedPlayer;
    if (!s_.network.isConnected || !s_.network.isConnected() || !s_.network.purchaseChar) {
        onLobbyDisconnect();
        if (s_.network.showDisconnection) s_.network.showDisconnection();
        return;
    }
    if (s_.ui.stage) {
        const auto& area = s_.ui.stage->area();
        showSpinner(area.screenOriginX() + 0.82 * s_.ui.stage->viewableWidth() - 300,
                    area.screenOriginY() + 0.88 * s_.ui.stage->viewableHeight());
    }
    purchaseRunning_ = true;
    // A late answer only updates the store and the carousel.
    const int serial = awaitReply(purchaseWait_, s_.purchaseReplyTimeoutMs, "purchase", [this] {
        purchaseRunning_ = false;
        endPurchaseLook();
    });
    s_.network.purchaseChar(
        code, life_.guard([this, code, serial](const json& reply) { onPurchaseReply(code, reply, serial); }));
}

void MainmenuScene::endPurchaseLook() {
    // A Start that still awaits its status file keeps its spinner and stays single-shot; a boost
    // keeps its own until it ends.
    if (!matchStartPending_ && !boostRunning_) onLeave();
}

void MainmenuScene::onPurchaseReply(const std::string& code, const json& reply, int serial) {
    // Past its time-out the spinner and the button belong to whatever came after.
    if (replyArrived(purchaseWait_, serial)) {
        purchaseRunning_ = false;
        endPurchaseLook();
    }
    if (!flag(reply, "success")) {
        if (flag(reply, "fail")) engine::log::info(kLog, "the server refused to sell " + code);
        return;
    }
    frame::SetGetClass store(*s_.ui.store);
    const auto gems = net::wholeField(reply, "gems", kLog);
    store.setGems(gems ? std::optional<double>(static_cast<double>(*gems)) : std::nullopt);
    auto& list = store.getPurchasableCharacters();
    list.erase(std::remove(list.begin(), list.end(), code), list.end());
    store.setUnlockedChar(code);
    store.setPurchasableCharacters(list);
    if (!mainMenuUI_) return;
    if (gems_.gems) gems_.gems->setText(gems ? std::to_string(*gems) : "0");
    // The centred fighter, bought or not, shows again from the new lists: the purchase is gone
    // and Start is back.
    refreshCarousel();
}

}  // namespace screens

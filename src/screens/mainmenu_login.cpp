// The main menu as the host of its sign-in pages (login_pages.h): the pop-up is built hidden with
// the view, Login opens it, and the pages reach the menu's spinner, signed-in look, attributes and
// the level-up screen through LoginPagesHost.
#include "screens/mainmenu_scene.h"

namespace screens {

using frame::AudioManager;
using frame::AudioOptions;

void MainmenuScene::createLoginPages(engine::display::Group& group) {
    loginPages_.reset();
    if (!s_.login || !dimmer_) return;
    LoginPagesHost host;
    host.showSpinner = [this] { showSpinner(); };
    host.onLeave = [this] { onLeave(); };
    host.onLobbyDisconnect = [this] { onLobbyDisconnect(); };
    host.setAttributes = [this] { setAttributes(); };
    host.signedInLook = [this] { signedInLook(); };
    host.showBoostOffer = [this] { showBoostOffer(); };
    host.refreshCarousel = [this] { refreshCarousel(); };
    host.openLevelUp = [this] { openLevelUp(); };
    host.playClick = [this] {
        if (s_.audio) s_.audio->playSound(AudioManager::MAIN_CLICK, AudioOptions{kClickVolume, 0, std::nullopt});
    };
    loginPages_ = std::make_unique<LoginPages>(*s_.login, std::move(host));
    auto* textures = s_.login->textures ? s_.login->textures : s_.ui.textures;
    loginPages_->create(group, textures ? textures->getTexture("login") : nullptr, dimmer_);
}

}  // namespace screens

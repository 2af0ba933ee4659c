#pragma once
// The game-over screen (GAMEOVER_SCENE): closes every match. It counts the game, remembers the
// fighter played, ranks the players, puts the top three on the podium, reveals the board row by
// row, opens the share card for a top-three place, and once the local player's result has come
// (or after 15 s without it) offers Restart (a new room with the same fighter) and Menu (back to
// the main menu). It reads everything it shows when it is created, and is rebuilt for every match.
//
// Restart and Menu are single-shot: a press sets busy until the lobby gives up or the screen goes.
// Clearing the view (a lost link, Menu without a connection) stops the button poll and the row
// reveal with it, so no tick reaches a view that is gone.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/net/http_client.h"
#include "engine/scene/scene_manager.h"
#include "frame/audio_manager.h"
#include "frame/set_get_class.h"
#include "screens/gameover_ui_class.h"
#include "screens/lobby_start.h"

namespace engine::storage {
class Preference;
}

namespace screens {

// What the screen asks of the connection manager.
struct GameoverNetwork {
    std::function<bool()> isConnected;
    std::function<void(const std::optional<std::string>&)> setRID;
    std::function<void()> showDisconnection;
    std::function<void()> showMaintenance;
};

struct GameoverSceneServices {
    GameoverUIServices ui;
    ShareServices share;
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;  // "played", "lastPlayed"
    std::function<void(std::string_view key, const frame::AudioOptions&)> playSound;
    std::function<bool()> isIOS;
    GameoverNetwork network;
    // An HTTP(S) GET of a file below the file store's bucket ("aa/first.txt").
    std::function<void(const std::string& path, std::function<void(const engine::net::HttpResponse&)>)> fetchFile;
    LobbyStart startLobby;
};

class GameoverScene : public engine::scene::Scene {
public:
    static constexpr double kPollMs = 100;
    static constexpr int kPollTicks = 150;
    static constexpr double kRevealMs = 800;
    static constexpr double kFadeMs = 400;
    static constexpr double kClickVolume = 0.8;
    static constexpr double kSpinnerGap = 250;
    static constexpr const char* kDefaultFighter = "r2";

    explicit GameoverScene(GameoverSceneServices services);
    ~GameoverScene() override;

    void create(const engine::scene::Params& params) override;
    void hide(engine::scene::ScenePhase phase) override;
    void destroy() override;

    // Fills the rows and opens the share card for a top-three place.
    void showScoreList();

    // ---- for tests ----------------------------------------------------------------------
    GameoverUIClass* ui() const { return ui_.get(); }
    bool busy() const { return busy_; }
    bool polling() const;
    bool revealing() const;
    const std::vector<frame::ScoreEntry>& ranking() const { return ranking_; }
    const ScoreBoard& board() const { return board_; }
    const ButtonPtr& restartButton() const { return restart_; }
    const ButtonPtr& menuButton() const { return menu_; }
    const ImagePtr& spinner() const { return spinner_; }
    const std::string& fighterPlayed() const { return fighter_; }

private:
    void readMatch();
    void pollTick(const engine::TimerEvent& e);
    void revealTick(int k);
    void showButtons();
    // The click and the spinner when a touch begins; true when it ends on the button (and not busy).
    bool released(const engine::widget::ButtonEvent& e, const engine::display::Point& button, double side);
    void onMenu(const engine::widget::ButtonEvent& e);
    void onRestart(const engine::widget::ButtonEvent& e);
    void restartWith(const engine::net::HttpResponse& status);
    void showSpinnerBeside(const engine::display::Point& button, double side);
    void hideSpinner();
    void onLeave();
    void onLobbyDisconnect();
    // Stops the poll, the reveal and the spinner and clears the view class (once).
    void clearView();
    void stopTimers();

    GameoverSceneServices s_;
    std::unique_ptr<GameoverUIClass> ui_;
    std::vector<frame::ScoreEntry> ranking_;
    int rows_ = 0;
    std::optional<std::string> localId_;
    std::string fighter_;
    std::optional<double> previousExp_;

    ScoreBoard board_;
    ButtonPtr restart_, menu_;
    ImagePtr spinner_;
    bool busy_ = false;
    engine::TimerId pollTimer_ = 0, revealTimer_ = 0;
    engine::Liveness life_;
};

}  // namespace screens

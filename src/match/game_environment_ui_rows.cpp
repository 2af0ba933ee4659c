// The display's per-frame work: the ranking rows, the kill feed, the timer and the respawn number.
// Each writes a text only when what it shows has changed.

#include "match/game_environment_ui_class.h"

#include "engine/core/numbers.h"

namespace match {

namespace d = engine::display;

void GameEnvironmentUIClass::fillRow(BoundRow& r, int place, const std::string& id, const frame::PlayerInfo& info) {
    const double kill = info.kill.value_or(0), death = info.death.value_or(0);
    if (!r.filled || r.place != place) {
        if (r.row.rank) r.row.rank->setText(engine::numberText(place));
        r.place = place;
    }
    if (!r.filled || r.id != id) {
        r.id = id;
        if (r.row.name) r.row.name->setText(nameOf(id));
        for (const auto& t : {r.row.rank, r.row.name, r.row.kills, r.row.deaths}) colour(t, id);
    }
    if (!r.filled || r.kill != kill) {
        if (r.row.kills) r.row.kills->setText(engine::numberText(kill));
        r.kill = kill;
    }
    if (!r.filled || r.death != death) {
        if (r.row.deaths) r.row.deaths->setText(engine::numberText(death));
        r.death = death;
    }
    r.filled = true;
}

void GameEnvironmentUIClass::showScore() {
    if (cleared_ || !store_) return;
    frame::SetGetClass::getSortedScore(store_->getPlayerInfoTable(), ranking_);
    // ranking_ holds pointers into the player info table, so it is filled anew on each call before
    // it is read. Keeping the vector as a member lets its storage be reused.
    const std::size_t n = ranking_.size();
    for (std::size_t p = 0; p < n && p < boardRows_.size(); ++p)
        fillRow(boardRows_[p], static_cast<int>(p + 1), ranking_[p]->first, ranking_[p]->second);

    // The mini ranking: places 1 to 3, but the local player takes row 3 from place 4 down.
    std::size_t localPlace = n;
    // localPlace stays n when there is no local id or the ranking lacks it; the test for row 3
    // below then fails and the row shows place 3.
    if (const auto& local = store_->getLocalID())
        for (std::size_t p = 0; p < n; ++p)
            if (ranking_[p]->first == *local) {
                localPlace = p;
                break;
            }
    for (std::size_t row = 0; row < miniRows_.size(); ++row) {
        std::size_t p = row;
        // Places count from 0 here. With the local player at p = 5 of 8, the third row shows place
        // 6; at p = 2 it is the ordinary third row.
        if (row == 2 && localPlace >= 3 && localPlace < n) p = localPlace;
        if (p < n) fillRow(miniRows_[row], static_cast<int>(p + 1), ranking_[p]->first, ranking_[p]->second);
    }
}

void GameEnvironmentUIClass::updateKillFeed(d::Group& view) {
    if (cleared_ || !store_) return;
    auto* list = store_->getShooterVictimList();
    if (!list) return;
    const std::string shown = frame::ShooterVictimEntry::kShown;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& e = (*list)[i];
        if (e.victim == shown || e.shooter == shown) continue;
        // The line is added before the entry is overwritten, because e refers to the list's own
        // entry and its ids would be gone afterwards.
        addToKillFeed(view, e.shooter, e.victim);
        store_->setShooterVictimList(shown, shown, i + 1);  // positions count from 1
    }
}

void GameEnvironmentUIClass::addToKillFeed(d::Group& view, const std::string& shooterId, const std::string& victimId) {
    if (cleared_) return;
    // The lines move before the new one is built, since the builder puts it in row 1. Faded lines
    // move too: they keep their place in feed_ until five newer kills push them out.
    for (auto& line : feed_)
        if (line.entry.group) line.entry.group->setY(line.entry.group->y() + kFeedRowSpacing);
    if (feed_.size() >= kFeedRows) {
        // Pushed beyond the last row: hidden, and off the display, so that a long match does not
        // pile up lines nobody can see.
        auto& oldest = feed_.back();
        if (s_.runtime) s_.runtime->timers().cancel(oldest.hide);
        if (oldest.entry.group) {
            oldest.entry.group->setVisible(false);
            oldest.entry.group->removeSelf();
        }
        feed_.pop_back();
    }
    FeedLine line{createShooterVictimList(view, ++feedEntries_, shooterId, victimId), 0};
    if (s_.runtime) {
        // The timer holds the group weakly, so a waiting hide does not keep a removed line alive.
        std::weak_ptr<d::Group> group = line.entry.group;
        line.hide = s_.runtime->timers().after(kFeedHideMs, life_.guard([group] {
            if (auto g = group.lock()) g->setAlpha(0);
        }));
    }
    feed_.insert(feed_.begin(), std::move(line));
}

std::vector<KillFeedEntry> GameEnvironmentUIClass::killFeed() const {
    std::vector<KillFeedEntry> out;
    for (const auto& line : feed_) out.push_back(line.entry);
    return out;
}

void GameEnvironmentUIClass::showRoundTime(double seconds) {
    if (cleared_) return;
    auto timer = timer_.lock();
    if (!timer) return;
    // The timer's base has room for two-digit minutes and no more.
    const long long whole = engine::clampedWhole(seconds, 0, frame::SetGetClass::kClockTextMostSeconds);
    if (shownRoundSeconds_ == whole) return;
    shownRoundSeconds_ = whole;
    if (auto t = frame::SetGetClass::calulateTime(static_cast<double>(whole))) timer->setText(*t);
}

void GameEnvironmentUIClass::showRespawnTime(double countdown) {
    if (cleared_) return;
    auto label = respawnTime_.lock();
    if (!label) return;
    const long long whole = engine::clampedWhole(countdown, 0, 1'000'000'000);
    if (shownRespawnSeconds_ == whole) return;
    shownRespawnSeconds_ = whole;
    label->setText("  0" + std::to_string(whole) + "  ");
}

}  // namespace match

/*
 * Hands out ids from a wrapping counter and keeps each callback until it is called, replaced or
 * unregistered.
 */
#include "frame/callback_handler.h"

namespace frame {

std::optional<std::string> CallbackHandler::register_(Callback callback) {
    // An empty callback is refused without using up an id.
    if (!callback) return std::nullopt;
    count_ += 1;
    if (count_ > kMaxId) count_ = 1;
    std::string id = std::to_string(count_);
    callbacks_[id] = std::move(callback);
    return id;
}

std::optional<CallbackHandler::Callback> CallbackHandler::getCallback(const std::string& id) const {
    auto it = callbacks_.find(id);
    if (it == callbacks_.end()) return std::nullopt;
    // A copy; the entry stays registered.
    return it->second;
}

bool CallbackHandler::callback(const std::string& id, const nlohmann::json& data) {
    auto it = callbacks_.find(id);
    if (it == callbacks_.end()) return false;
    // Moved out because erasing the entry destroys the stored function.
    Callback cb = std::move(it->second);
    callbacks_.erase(it);  // before the call: the callback may register a new request under this id
    cb(data);
    return true;
}

}  // namespace frame

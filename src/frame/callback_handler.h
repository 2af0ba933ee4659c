#pragma once
// Response callbacks under cyclic text ids "1" to "125"; the protocol client uses them as request
// ids. 7 and "7" name the same entry. The 126th registration reuses "1", replacing whatever is
// still stored there.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace frame {

class CallbackHandler {
public:
    using Callback = std::function<void(const nlohmann::json&)>;
    static constexpr int kMaxId = 125;

    std::optional<std::string> register_(Callback callback);
    std::optional<Callback> getCallback(const std::string& id) const;
    std::optional<Callback> getCallback(long long id) const { return getCallback(std::to_string(id)); }
    // Calls the callback stored under the id with data, then unregisters it.
    bool callback(const std::string& id, const nlohmann::json& data);
    bool callback(long long id, const nlohmann::json& data) { return callback(std::to_string(id), data); }
    void unregister(const std::string& id) { callbacks_.erase(id); }
    void unregister(long long id) { unregister(std::to_string(id)); }

    std::size_t size() const { return callbacks_.size(); }

private:
    int count_ = 0;
    std::map<std::string, Callback> callbacks_;
};

}  // namespace frame

#pragma once
// The root helpers every game class answers: type tests, addToFirst, a guarded call, the two clocks,
// and log helpers that label their output "From <display name>".

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/clock.h"
#include "frame/logger.h"

namespace frame {

class UtilBase {
public:
    UtilBase(std::string displayName, Logger* logger, const engine::Clock* clock)
        : name_(std::move(displayName)), logger_(logger), clock_(clock) {}
    virtual ~UtilBase() = default;

    const std::string& displayName() const { return name_; }

    static bool isTable(const nlohmann::json& v) { return v.is_object() || v.is_array(); }
    static bool isString(const nlohmann::json& v) { return v.is_string(); }
    static bool isNumber(const nlohmann::json& v) { return v.is_number(); }
    // A new table with value at position 1 and every numeric position of list moved up by one.
    static nlohmann::json addToFirst(const nlohmann::json& list, const nlohmann::json& value);
    // Runs fn; true when it finished without an exception (which is dropped).
    virtual bool call(const std::function<void()>& fn);
    // Wall-clock ms with fraction; engine ms since start.
    virtual double time() const { return clock_ ? clock_->wallMs() : 0; }
    virtual double getTimer() const { return clock_ ? clock_->engineMs() : 0; }

    template <class... Args>
    void log(int channel, Args&&... values) const {
        if (logger_) logger_->log(channel, prefixed(LogValues{LogValue(std::forward<Args>(values))...}));
    }
    template <class... Args>
    void alert(int channel, Args&&... values) const {
        if (logger_) logger_->alert(channel, prefixed(LogValues{LogValue(std::forward<Args>(values))...}));
    }
    void inspect(int channel, const nlohmann::json& value, const nlohmann::json& options = nullptr) const;
    void trace(int channel, const std::optional<std::string>& text = std::nullopt) const;
    void error(int channel, const std::optional<std::string>& text = std::nullopt) const;
    template <class A, class B>
    void exists(const A&, const B&) const {}

protected:
    Logger* logger() const { return logger_; }
    const engine::Clock* clock() const { return clock_; }

private:
    LogValues prefixed(LogValues values) const;

    std::string name_;
    Logger* logger_;
    const engine::Clock* clock_;
};

}  // namespace frame

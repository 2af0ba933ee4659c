#pragma once
// The diagnostic logger: numbered channels, a channel filter, option codes that switch functions
// off, and `echo`, which always prints once getLoggers has run. One instance, owned by the
// application.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace frame {

// One printed value: a text, or nothing ("nil").
class LogValue {
public:
    LogValue() = default;
    LogValue(std::nullptr_t) {}
    LogValue(std::nullopt_t) {}
    LogValue(const char* s) : text_(s ? std::optional<std::string>(s) : std::nullopt) {}
    LogValue(std::string s) : text_(std::move(s)) {}
    LogValue(std::string_view s) : text_(std::string(s)) {}
    LogValue(bool b) : text_(b ? "true" : "false") {}
    template <class T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
    LogValue(T v) : text_(number(static_cast<double>(v))) {}
    LogValue(const nlohmann::json& j);
    template <class T>
    LogValue(const std::optional<T>& v) : LogValue(v ? LogValue(*v) : LogValue()) {}

    const std::string& text() const;  // "nil" when absent
    bool isNil() const { return !text_; }

    static std::string number(double v);  // 3 -> "3", 0.5 -> "0.5"

private:
    std::optional<std::string> text_;
};

using LogValues = std::vector<LogValue>;

class Logger {
public:
    // Channel constants.
    static constexpr int ID1 = 1, ID2 = 2, ID3 = 3, ID4 = 4, ID5 = 5, ID6 = 6, ID7 = 7, ID9 = 10, DEFAULT = 99;
    // Option codes of getLoggers.
    static constexpr const char* DISABLE_PRINT = "dis";
    static constexpr const char* DISABLE_LOG = "disL";
    static constexpr const char* USE_LOG_ID = "ul";
    static constexpr const char* DISABLE_INSPECT = "di";
    static constexpr const char* DISABLE_ALERT = "da";
    static constexpr const char* DISABLE_TRACE = "dt";
    static constexpr const char* DISABLE_ERROR = "dt";
    static constexpr const char* DISABLE_ALL = "dall";
    static constexpr const char* INSPECT_TRACE = "dalt";

    // The process-wide logging functions, each taking a channel number first.
    struct Functions {
        std::function<void(int, LogValues)> log;
        std::function<void(int, LogValues)> alert;
        std::function<std::optional<std::string>(int, const nlohmann::json&, const nlohmann::json&)> inspect;
        std::function<void(int, const std::string&)> trace;
        std::function<void(int, const std::string&)> error;
    };

    using Sink = std::function<void(const std::string&)>;  // one console print

    Logger();
    explicit Logger(Sink sink);

    Functions getLoggers(const nlohmann::json& options = nullptr);

    void log(int channel, const LogValues& values);
    void alert(int channel, const LogValues& values);
    std::optional<std::string> inspect(int channel, const nlohmann::json& value,
                                       const nlohmann::json& options = nullptr,
                                       const std::optional<std::string>& title = std::nullopt);
    void trace(int channel, const std::optional<std::string>& title = std::nullopt);
    void error(int channel, const std::optional<std::string>& text = std::nullopt);

    template <class... Args>
    void echo(Args&&... args) {
        if (id_) log(*id_, LogValues{LogValue(std::forward<Args>(args))...});
    }

    // The replaced process-wide print: exactly three values separated by tabs; the second empty and
    // the third "nil" when absent.
    void print(const LogValue& first, const std::optional<LogValue>& second = std::nullopt,
               const LogValue& third = LogValue());

    bool passes(int channel) const { return id_ && (*id_ == channel || *id_ == DEFAULT); }
    std::optional<int> channelId() const { return id_; }

private:
    void out(const std::string& text) const { sink_(text); }
    std::string line(const LogValues& values) const;

    Sink sink_;
    std::optional<int> id_;
    std::optional<bool> inspectTrace_;
};

}  // namespace frame

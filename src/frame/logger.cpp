#include "frame/logger.h"

#include <cstdio>
#include <iostream>

#include "engine/core/numbers.h"

namespace frame {

LogValue::LogValue(const nlohmann::json& j) {
    // Leaving text_ unset is what makes a JSON null print as "nil".
    if (j.is_null()) return;
    if (j.is_string()) text_ = j.get<std::string>();
    else if (j.is_number()) text_ = number(j.get<double>());
    else if (j.is_boolean()) text_ = j.get<bool>() ? "true" : "false";
    else text_ = j.dump();
}

const std::string& LogValue::text() const {
    static const std::string nil = "nil";
    return text_ ? *text_ : nil;
}

std::string LogValue::number(double v) {
    if (const auto whole = engine::wholeNumber(v); whole && static_cast<double>(*whole) == v)
        return std::to_string(*whole);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}

Logger::Logger() : Logger([](const std::string& s) { std::cout << s << '\n' << std::flush; }) {}
Logger::Logger(Sink sink) : sink_(std::move(sink)) {}

Logger::Functions Logger::getLoggers(const nlohmann::json& given) {
    const nlohmann::json options = given.is_object() ? given : nlohmann::json{{USE_LOG_ID, 1}};
    auto set = [&](const char* key) {
        // Only an absent key, null or false leaves a function on; a 0 is not equal to false in
        // this JSON comparison, so it counts as set.
        return options.contains(key) && !options[key].is_null() && options[key] != false;
    };
    // Options that are no object select channel 1 above, but an object without an integer id
    // selects DEFAULT, which lets all channels through.
    id_ = options.contains(USE_LOG_ID) && options[USE_LOG_ID].is_number_integer() ? options[USE_LOG_ID].get<int>()
                                                                                  : DEFAULT;
    if (options.contains(INSPECT_TRACE) && options[INSPECT_TRACE].is_boolean())
        inspectTrace_ = options[INSPECT_TRACE].get<bool>();
    const bool all = options.contains(DISABLE_ALL) && options[DISABLE_ALL] == true;

    Functions f;
    // These callables capture this, so the logger must outlive each copy of them.
    f.log = [this](int c, LogValues v) { log(c, v); };
    f.alert = [this](int c, LogValues v) { alert(c, v); };
    f.inspect = [this](int c, const nlohmann::json& v, const nlohmann::json& o) { return inspect(c, v, o); };
    f.trace = [this](int c, const std::string& t) { trace(c, t); };
    f.error = [this](int c, const std::string& t) { error(c, t); };
    // The switches replace the returned callables only; calling log() or another method on the
    // logger directly is still governed by the channel alone.
    if (set(DISABLE_LOG) || all) f.log = [](int, LogValues) {};
    if (set(DISABLE_ALERT) || all) f.alert = [](int, LogValues) {};
    if (set(DISABLE_INSPECT) || all)
        f.inspect = [](int, const nlohmann::json&, const nlohmann::json&) { return std::optional<std::string>(); };
    if (set(DISABLE_TRACE) || all) f.trace = [](int, const std::string&) {};
    if (set(DISABLE_ERROR) || all) f.error = [](int, const std::string&) {};
    return f;
}

std::string Logger::line(const LogValues& values) const {
    std::string s;
    for (auto& v : values) {
        // The space goes before each value, so "a" and 3 give " a 3" with a leading blank.
        s += ' ';
        s += v.text();
    }
    return s;
}

void Logger::log(int channel, const LogValues& values) {
    if (passes(channel)) out(line(values));
}

void Logger::alert(int channel, const LogValues& values) {
    if (!passes(channel)) return;
    out("\n");
    out("B~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ALERT~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~B");
    out(line(values));
    out("E~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~E");
}

std::optional<std::string> Logger::inspect(int channel, const nlohmann::json& value, const nlohmann::json&,
                                           const std::optional<std::string>& title) {
    // nullopt tells the caller that the channel was filtered out; otherwise the rendered text is
    // returned as well as printed.
    if (!passes(channel)) return std::nullopt;
    std::string rendered = value.dump(2);
    out("\n");
    out(title ? "B" + std::string(22, '-') + *title + std::string(22, '-') + "B"
              : "B-------------------------INSPECT------------------------B");
    out(inspectTrace_.value_or(false) ? rendered + "\n(no traceback)" : rendered);
    out("E---------------------------------------------------------E");
    return rendered;
}

void Logger::trace(int channel, const std::optional<std::string>& title) {
    if (!passes(channel)) return;
    out("\n");
    out(title ? "B" + std::string(26, ':') + *title + std::string(26, ':') + "B"
              : "B::::::::::::::::::::::::::TRACE::::::::::::::::::::::::::B");
    out("(no traceback)");
    out("E:::::::::::::::::::::::::::::::::::::::::::::::::::::::::E");
}

void Logger::error(int channel, const std::optional<std::string>& text) {
    if (!passes(channel)) return;
    out("\n");
    out("+++++++++++++++++++++++++++++ERROR+++++++++++++++++++++++++++++");
    out("Error : " + (text ? *text : std::string(" ")));
    out("TraceBack : (no traceback)");
    out(std::string(63, '+'));
}

void Logger::print(const LogValue& first, const std::optional<LogValue>& second, const LogValue& third) {
    // With one value "x" the line is "x", two tabs and "nil".
    out(first.text() + "\t" + (second ? second->text() : std::string()) + "\t" + third.text());
}

}  // namespace frame

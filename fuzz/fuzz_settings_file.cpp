// A settings file as the program reads it at start-up, then every declared key read as its type.
// Nothing may crash; a key the file sets and a row declares reads back as given, or as the row's
// default when the given text is not of the row's type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/settings.h"

namespace {

constexpr engine::SettingSpec kTable[] = {
    {"server.host", engine::SettingType::Text, "127.0.0.1", ""},
    {"server.port", engine::SettingType::WholeNumber, "700", ""},
    {"server.secure", engine::SettingType::Switch, "false", ""},
    {"net.ratio", engine::SettingType::Number, "0.5", ""},
    {"random.seed", engine::SettingType::WholeNumber, "", ""},
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::log::setMinLevel(engine::log::Level::Error), true);
    (void)quiet;
    engine::Settings settings;
    settings.declare(kTable);
    settings.loadText(std::string_view(reinterpret_cast<const char*>(data), size), "settings.conf");
    for (const auto* row : settings.declared()) {
        const std::string value = settings.getString(row->key);
        if (const auto given = settings.get(row->key)) check(value == *given);
        else check(value == row->defaultValue);
        (void)settings.getInt(row->key);
        (void)settings.getDouble(row->key);
        (void)settings.getBool(row->key);
    }
    for (const auto& [key, source] : settings.unknownKeys()) {
        check(settings.spec(key) == nullptr);
        check(source.rfind("settings.conf:", 0) == 0);
    }
    return 0;
}

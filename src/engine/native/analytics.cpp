/*
 * Turns start and logEvent calls into JSON records, which append writes out one line at a time. An
 * unavailable service drops both calls silently. Events are written whether or not start has run.
 */
#include "engine/native/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/log.h"

namespace engine::native {

void AnalyticsService::start(const std::string& apiKey) {
    if (!available_) return;
    started_ = true;
    append({{"service", service_}, {"start", true}, {"keyed", !apiKey.empty()}});
}

void AnalyticsService::logEvent(const std::string& name, const nlohmann::json& params) {
    if (!available_) return;
    // Null params are stored as {}, so "params" is never null in the file.
    append({{"service", service_}, {"event", name}, {"params", params.is_null() ? nlohmann::json::object() : params}});
}

void AnalyticsService::append(nlohmann::json record) {
    // Invalid UTF-8 is replaced here; with the default handler dump would throw on it.
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::warn("analytics", "cannot write " + file_.string());
        return;
    }
    ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size())) log::warn("analytics", "short write to " + file_.string());
}

}  // namespace engine::native

#pragma once
// Stand-in analytics service: every event is appended as one JSON object per line to a file in the
// data directory (analytics.jsonl), so a person can read what was logged and a test can check it.
// Keys given at start are never written.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::native {

class AnalyticsService {
public:
    AnalyticsService(std::string service, std::filesystem::path file, bool available = true)
        : service_(std::move(service)), file_(std::move(file)), available_(available) {}

    bool isAvailable() const { return available_; }
    // Starts the service; an API key only reaches the service, never the file.
    void start(const std::string& apiKey = "");
    bool started() const { return started_; }
    void logEvent(const std::string& name, const nlohmann::json& params);

private:
    void append(nlohmann::json record);
    std::string service_;
    std::filesystem::path file_;
    bool available_;
    bool started_ = false;
};

}  // namespace engine::native

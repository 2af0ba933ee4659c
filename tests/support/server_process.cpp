/*
 * Runs the server executable as a child process, learns its ports from a JSON file the child
 * writes, and talks to its control endpoint over HTTP. A positive pid_ means a child that has not
 * been reaped yet; every path that reaps it sets pid_ back to -1. The ports of the last successful
 * start outlive a stop, which is what lets a later start reuse them. Calls block and nothing is
 * locked, so one object belongs to one thread at a time.
 */
#include "support/server_process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; it is handed to the child as its environment.
extern char** environ;

namespace testsupport {

namespace {

// libcurl may deliver one reply in several pieces, so each is appended; returning any other count
// would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

}  // namespace

ServerProcess::ServerProcess(std::filesystem::path dataDir, ServerLayout layout)
    : dataDir_(std::move(dataDir)), layout_(std::move(layout)) {}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::vector<std::string>& extraArgs) {
    if (pid_ > 0) return false;
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    // A file of its own per run: the last run's ports must never be taken for this one's.
    const auto portsFile = dataDir_ / ("ports-" + std::to_string(++runs_) + ".json");
    // A new object on the same directory counts its runs from 1 again, so a file of this name may
    // already be there.
    std::filesystem::remove(portsFile, ec);
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    std::vector<std::string> args = {KR_SERVER_EXE, "--host", "127.0.0.1", "--port", "0", "--control-port", "0"};
    for (const auto& kind : layout_.listeners) {
        args.push_back("--" + kind + "-port");
        args.push_back("0");
    }
    for (const std::string& a : {std::string("--data-dir"), (dataDir_ / layout_.database).string(),
                                 std::string("--ports-file"), portsFile.string()})
        args.push_back(a);
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logFile = (dataDir_ / "server.log").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Output and errors open the file separately; appending keeps them from overwriting each other
    // and keeps the lines of earlier runs.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A failed spawn leaves the pid unspecified, so it is reset before anything could signal
        // it.
        pid_ = -1;
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (std::ifstream in(portsFile); in) {
            std::stringstream ss;
            ss << in.rdbuf();
            // Parsing without exceptions turns a half-written file into a discarded value, which
            // is no object, so the loop tries again.
            auto parsed = nlohmann::json::parse(ss.str(), nullptr, false);
            if (parsed.is_object()) {
                ports_ = std::move(parsed);
                return true;
            }
        }
        int st = 0;
        // Notices a child that exits before reporting its ports, instead of waiting out the 30
        // seconds.
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    return false;
}

int ServerProcess::stop() {
    // The guard also matters for kill: a pid of -1 would signal every process the user may signal.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int st = 0;
    int result = -1;
    for (;;) {
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            // A child ended by a signal has no exit status and reports -1.
            result = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it reaps the child, and the result
            // stays -1.
            waitpid(pid_, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return result;
}

void ServerProcess::crash() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
}

// Needs a stopped server, since start refuses a running one. A "ws" port of 4001 becomes "--port
// 4001", placed after the "--port 0" that start adds itself. With no earlier run there are no
// ports to pass, and free ones are picked.
bool ServerProcess::startOnTheSamePorts(const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args;
    for (const auto& [kind, value] : ports_.items()) {
        if (!value.is_number_integer()) continue;
        args.push_back(kind == "ws" ? "--port" : "--" + kind + "-port");
        args.push_back(std::to_string(value.get<int>()));
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());  // later flags win
    return start(args);
}

// The ports are picked afresh, so callers must ask port() again.
bool ServerProcess::restart(const std::vector<std::string>& extraArgs) {
    stop();
    return start(extraArgs);
}

// Still answers with the last run's port after a stop.
int ServerProcess::port(const std::string& kind) const {
    return ports_.contains(kind) && ports_[kind].is_number_integer() ? ports_[kind].get<int>() : -1;
}

nlohmann::json ServerProcess::control(const std::string& method, const std::string& path, const nlohmann::json& body) {
    CURL* c = curl_easy_init();
    if (!c) return nullptr;
    const std::string url = "http://127.0.0.1:" + std::to_string(port("control")) + path;
    std::string out;
    // libcurl does not copy the POST text, so this string must live until the transfer is done.
    const std::string text = body.is_null() ? "" : body.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (method != "GET") curl_easy_setopt(c, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    // Only a transport failure gives null; an HTTP error status still returns its body.
    if (rc != CURLE_OK) return nullptr;
    auto parsed = nlohmann::json::parse(out, nullptr, false);
    // A reply that is not JSON comes back as a JSON string holding the raw text.
    return parsed.is_discarded() ? nlohmann::json(out) : parsed;
}

// Gives 0 both for a route not seen yet and for a control endpoint that did not answer.
int ServerProcess::received(const std::string& route) {
    const auto s = status();
    if (!s.is_object() || !s.contains("received") || !s["received"].contains(route)) return 0;
    const auto& n = s["received"][route];
    return n.is_number_integer() ? n.get<int>() : 0;
}

// Holds the output of every run in this data directory, oldest first; empty when there is no file.
std::string ServerProcess::log() const {
    std::ifstream in(dataDir_ / "server.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace testsupport

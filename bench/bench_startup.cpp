// From starting the game to its first frame, headless: the process runs one frame and leaves
// (--quit-after 0), so the time covers start-up, the first frame and the way out. Beside it, the
// same executable printing --help: what the process costs before the game does anything (loading
// its libraries above all).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kGame = std::string(KR_BINARY_DIR) + "/krandors";

// Runs the game with args, its output discarded; false when it could not run or failed.
bool runGame(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(kGame.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kGame.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runAndCheck(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        if (!runGame(args)) {
            state.SkipWithError(("cannot run " + kGame).c_str());
            break;
        }
    }
}

void BM_FirstFrame(benchmark::State& state) {
    const auto data = std::filesystem::temp_directory_path() / ("kr-bench-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    runAndCheck(state, {"--headless", "--quit-after", "0", "--data-dir", data.string()});
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Help(benchmark::State& state) { runAndCheck(state, {"--help"}); }
BENCHMARK(BM_Help)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

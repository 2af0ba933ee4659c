/*
 * Reads the command line, runs the registered generators in name order, either all or just those
 * named, and turns their exceptions into messages and an exit code.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "generator.h"

namespace assetgen {

std::map<std::string, Generator>& registry() {
    // Registrars are static objects that fill this map before main, in no fixed order across
    // source files, so it must be built on first use.
    static std::map<std::string, Generator> r;
    return r;
}

std::filesystem::path outputFile(const Context& ctx, const std::string& relative) {
    auto path = ctx.out / relative;
    std::filesystem::create_directories(path.parent_path());
    return path;
}

}  // namespace assetgen

// assetgen OUT_DIR SOURCE_DIR [--labels] [generator...]
// --labels paints every atlas frame's name over it, to tell frames apart while debugging.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: assetgen OUT_DIR SOURCE_DIR [--labels] [generator...]\n");
        return 2;
    }
    assetgen::Context ctx{argv[1], argv[2]};
    std::vector<std::string> names;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--labels") ctx.labels = true;
        else names.emplace_back(argv[i]);
    }
    std::filesystem::create_directories(ctx.out);
    int failures = 0;
    for (auto& [name, fn] : assetgen::registry()) {
        bool wanted = names.empty();
        for (const auto& n : names) wanted = wanted || name == n;
        if (!wanted) continue;
        // A failed generator does not stop the others; it only makes the exit code 1, while wrong
        // usage gives 2.
        try {
            fn(ctx);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "assetgen: %s failed: %s\n", name.c_str(), e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

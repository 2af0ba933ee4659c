// The README's settings table and the program's settings table say the same: every key once, and
// each default as the table gives it.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/settings.h"
#include "settings_table.h"

namespace {

// Reads the settings table out of README.md and compares it, in both directions, with the tables
// the engine and the game declare. The reader turns rows into a map from key to default cell and
// line number; the test looks up the declared settings there, then looks for README keys that
// nobody declared. Both append to one string of problems, so a single run reports the
// disagreements together.
struct ReadmeRow {
    std::string defaultCell;
    int line = 0;
};

// The rows of the table under "## Settings": key -> default cell.
std::map<std::string, ReadmeRow> readmeSettings(std::string& problems) {
    std::ifstream in(std::string(KR_SOURCE_DIR) + "/README.md");
    std::string line;
    bool inSection = false;
    int number = 0;
    std::map<std::string, ReadmeRow> rows;
    while (std::getline(in, line)) {
        ++number;
        // A "## " heading decides anew whether rows belong to the table; "### " does not match the
        // prefix, so a subheading leaves the section open.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Settings";
        if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| key ", 0) == 0 || line.rfind("|---", 0) == 0)
            continue;
        // | `key` | default | meaning |
        const auto keyEnd = line.find("` | ");
        const auto defaultEnd = keyEnd == std::string::npos ? keyEnd : line.find(" | ", keyEnd + 4);
        if (line.rfind("| `", 0) != 0 || defaultEnd == std::string::npos || line.back() != '|') {
            problems += "README.md:" + std::to_string(number) + ": not a '| `key` | default | meaning |' row\n";
            continue;
        }
        // For "| `a.b` | `5` | x |" keyEnd is 6 and defaultEnd 13: the key is 3 characters from 3,
        // the cell 3 characters from 10, backticks included.
        const std::string key = line.substr(3, keyEnd - 3);
        const std::string cell = line.substr(keyEnd + 4, defaultEnd - keyEnd - 4);
        // emplace keeps the first row of a repeated key, so that row's cell is the one compared
        // later.
        if (!rows.emplace(key, ReadmeRow{cell, number}).second)
            problems += "README.md:" + std::to_string(number) + ": " + key + " listed twice\n";
    }
    return rows;
}

TEST(SettingsReadme, TheReadmeTableAgreesWithTheSettingsTable) {
    // Defaults that depend on the build tree are described, not written out.
    const std::set<std::string> describedDefaults = {"assets.dir"};
    std::string problems;
    auto readme = readmeSettings(problems);
    ASSERT_FALSE(readme.empty()) << "no settings table found in README.md";
    std::set<std::string> declared;
    for (auto table : {engine::engineSettings(), app::gameSettings()}) {
        for (const auto& spec : table) {
            declared.insert(spec.key);
            auto it = readme.find(spec.key);
            if (it == readme.end()) {
                problems += std::string(spec.key) + " is missing from the README's table\n";
                continue;
            }
            const std::string& cell = it->second.defaultCell;
            const std::string literal = std::string("`") + spec.defaultValue + "`";
            const std::string where = "README.md:" + std::to_string(it->second.line) + ": " + spec.key;
            // A described default skips only the comparison of cells; the key must still have its
            // row.
            if (describedDefaults.count(spec.key)) continue;
            if (*spec.defaultValue && cell != literal)
                problems += where + " shows the default " + cell + ", the table has " + literal + "\n";
            // An empty default may be explained in words, but a backtick would present it as a
            // literal value.
            if (!*spec.defaultValue && cell.find('`') != std::string::npos)
                problems += where + " shows a literal default " + cell + ", the table has none\n";
        }
    }
    for (const auto& [key, row] : readme)
        if (!declared.count(key))
            problems += "README.md:" + std::to_string(row.line) + ": " + key + " is not in the settings table\n";
    EXPECT_TRUE(problems.empty()) << problems;
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/storage/atomic_file.h"
#include "engine/storage/preferences.h"
#include "engine/storage/private_file.h"

using namespace engine::storage;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct StorageTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the path
        // is read only after it succeeds.
        std::string tmpl = (fs::temp_directory_path() / "kr-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void writeRaw(const std::string& name, const std::string& text) {
        // The stream is a temporary: it is closed at the end of the statement, so the text is in
        // the file before a store opens it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string readRaw(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

}  // namespace

TEST_F(StorageTest, BothStoresSurviveAProcessRestart) {
    // The writer is a separate process that exits without any clean-up of ours.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner, so it leaves through _exit, which skips
    // destructors and exit handlers. Its result travels back as the exit code, as a failed check
    // in the child would not reach the parent.
    if (child == 0) {
        AppPreferences app(dir);
        Preference pref(dir);
        bool ok = app.setPreferences("app", {{"UID", "u-17"}, {"SEC_ID", "s3cr3t"}, {"RID", ""}});
        ok = ok &&
             pref.save({{"played", 4}, {"lastPlayed", "a1"}, {"colors", {{"r", 1}, {"g", 0.51}, {"b", 0}, {"a", 1}}}});
        ok = ok && pref.save({{"played", 5}});  // a later save keeps the other keys
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    AppPreferences app(dir);
    Preference pref(dir);
    EXPECT_EQ(app.getPreference("app", "UID"), "u-17");
    EXPECT_EQ(app.getPreference("app", "SEC_ID"), "s3cr3t");
    // A stored empty string is a value; a key that was not stored gives no value.
    EXPECT_EQ(app.getPreference("app", "RID"), "");
    EXPECT_EQ(app.getPreference("app", "JOIN_TIME"), std::nullopt);
    EXPECT_EQ(app.getPreference("other", "UID"), std::nullopt);
    EXPECT_EQ(pref.getValue("played"), json(5));
    EXPECT_EQ(pref.getValue("lastPlayed"), json("a1"));
    EXPECT_EQ(pref.getValue("colors"), (json{{"r", 1}, {"g", 0.51}, {"b", 0}, {"a", 1}}));
    EXPECT_EQ(pref.getValue("rateUs"), std::nullopt);

    for (const char* name : {AppPreferences::kFileName, Preference::kFileName}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2) << "no temporary file may stay behind";
}

// A write killed mid-way leaves "<file>.tmp-<pid>": the next open removes it, unless its process
// still runs (a write in progress); other names are not the store's to touch.
TEST_F(StorageTest, StaleTemporaryFilesAreRemovedWhenTheStoreOpens) {
    pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    // Waiting reaps the child; until then its id would still name a process. After this the id
    // stands for a dead writer.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string file = Preference::kFileName;
    const std::string dead = file + ".tmp-" + std::to_string(gone);
    // This process is alive, yet a file with its own id must go too: the store is just being
    // opened, so a write of its own is not under way.
    const std::string mine = file + ".tmp-" + std::to_string(::getpid());
    const std::string running = file + ".tmp-" + std::to_string(::getppid());
    const std::string otherStore = std::string(AppPreferences::kFileName) + ".tmp-" + std::to_string(gone);
    const std::string notAPid = file + ".tmp-12ab";
    for (const auto& name : {dead, mine, running, otherStore, notAPid}) writeRaw(name, "{\"half");
    writeRaw(file, R"({"played": 3})");

    Preference pref(dir);
    EXPECT_EQ(pref.getValue("played"), json(3));
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_FALSE(fs::exists(dir / mine));
    EXPECT_TRUE(fs::exists(dir / running)) << "another live process's write is left alone";
    EXPECT_TRUE(fs::exists(dir / otherStore));
    EXPECT_TRUE(fs::exists(dir / notAPid));
}

TEST_F(StorageTest, GroupsAndValueKindsStayApart) {
    AppPreferences app(dir);
    ASSERT_TRUE(app.setPreferences("app", {{"UID", "1"}}));
    ASSERT_TRUE(app.setPreferences("audio", {{"UID", "other"}}));
    ASSERT_TRUE(app.setPreferences("app", {{"RID", "r9"}}));
    EXPECT_EQ(app.getPreference("app", "UID"), "1");
    EXPECT_EQ(app.getPreference("app", "RID"), "r9");
    EXPECT_EQ(app.getPreference("audio", "UID"), "other");

    Preference pref(dir);
    // The top level must be an object; an array or a bare string is refused.
    EXPECT_FALSE(pref.save(json::array({1, 2})));
    EXPECT_FALSE(pref.save(json("played")));
    ASSERT_TRUE(pref.save({{"n", 0}, {"t", ""}, {"table", {{"x", {1, 2}}}}, {"gone", nullptr}}));
    EXPECT_EQ(pref.getValue("n"), json(0)) << "0 is a value";
    EXPECT_EQ(pref.getValue("t"), json(""));
    EXPECT_EQ(pref.getValue("table"), (json{{"x", {1, 2}}}));
    EXPECT_EQ(pref.getValue("gone"), std::nullopt);
}

TEST_F(StorageTest, HandEditedFileOfAnotherShapeReadsAsUnset) {
    writeRaw(AppPreferences::kFileName, R"({"app": {"UID": 17, "SEC_ID": "k"}, "audio": "x"})");
    AppPreferences app(dir);
    // A number is no string, so this key reads as unset, while its neighbour in the same group is
    // still read.
    EXPECT_EQ(app.getPreference("app", "UID"), std::nullopt);
    EXPECT_EQ(app.getPreference("app", "SEC_ID"), "k");
    EXPECT_EQ(app.getPreference("audio", "x"), std::nullopt);
    // Writing to a group whose stored value is a plain string replaces that string with a group.
    ASSERT_TRUE(app.setPreferences("audio", {{"m", "1"}}));
    EXPECT_EQ(app.getPreference("audio", "m"), "1");
}

TEST_F(StorageTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    const std::string good = R"({"played": 3, "lastPlayed": "r1"})";
    struct Case {
        const char* what;
        std::string text;
    };
    // The binary text passes its length because its first byte is zero, which would otherwise end
    // the string at once.
    const Case cases[] = {
        {"truncated by hand", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"not an object", "[1, 2, 3]"},
        {"binary", std::string("\x00\xff\x7b\x22", 4)},
        {"nested past the cap", std::string(100, '[') + std::string(100, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case makes the set-aside name end in 1 again.
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeRaw(Preference::kFileName, c.text);

        Preference pref(dir);
        EXPECT_EQ(pref.getValue("played"), std::nullopt);
        ASSERT_TRUE(pref.store().setAside().has_value());
        const fs::path aside = dir / (std::string(Preference::kFileName) + ".corrupt-1");
        EXPECT_EQ(*pref.store().setAside(), aside);

        // The program goes on: saving writes a fresh file and leaves the damaged one as it was.
        ASSERT_TRUE(pref.save({{"played", 1}}));
        EXPECT_EQ(readRaw(aside), c.text);
        EXPECT_EQ(Preference(dir).getValue("played"), json(1));
    }
}

TEST_F(StorageTest, SecondDamagedFileDoesNotReplaceTheFirst) {
    writeRaw(AppPreferences::kFileName, "{\"app\":");
    { AppPreferences app(dir); }
    // The store built and dropped above has moved the first damaged file to number 1, so this one
    // takes the next free number.
    writeRaw(AppPreferences::kFileName, "{\"app\": {\"UID\"");
    AppPreferences app(dir);
    ASSERT_TRUE(app.store().setAside().has_value());
    EXPECT_EQ(app.store().setAside()->filename(), std::string(AppPreferences::kFileName) + ".corrupt-2");
    EXPECT_EQ(readRaw(dir / (std::string(AppPreferences::kFileName) + ".corrupt-1")), "{\"app\":");
}

TEST_F(StorageTest, WriteFailureIsReportedAndTheValueStaysForTheRun) {
    // A data directory that cannot exist: its parent is a file.
    writeRaw("plain-file", "x");
    // A path below a regular file fails for every user, root included, which a permission bit
    // would not ensure.
    Preference pref(dir / "plain-file" / "data");
    EXPECT_FALSE(pref.save({{"played", 2}}));
    EXPECT_EQ(pref.getValue("played"), json(2));
}

namespace {
// A view, not a copy: a string built for the call lives until the full expression ends, so the
// result must not be kept beyond it.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// lstat reports on a link itself instead of its target. On failure the result is 0, which matches
// none of the modes expected below.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
}  // namespace

TEST_F(StorageTest, PrivateFileIsTheUsersAloneAndASecondWriteReplacesTheFirst) {
    const fs::path share = dir / "share";
    auto first = writePrivateFile(share, "shareScore.png", bytesOf("first picture"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, share / "shareScore.png");
    EXPECT_EQ(modeOf(share), 0700u);
    EXPECT_EQ(modeOf(*first), 0600u);
    ASSERT_TRUE(writePrivateFile(share, "shareScore.png", bytesOf("second")));
    EXPECT_EQ(readRaw(*first), "second");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(share), fs::directory_iterator()), 1);

    // A directory others may enter is closed before anything is written into it.
    ::chmod(share.c_str(), 0755);
    // The directory already exists here, so its mode has to be corrected, not just set at
    // creation.
    ASSERT_TRUE(writePrivateFile(share, "shareScore.png", bytesOf("third")));
    EXPECT_EQ(modeOf(share), 0700u);
}

TEST_F(StorageTest, PrivateFileFollowsNoLinkPlantedOnItsWay) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    writeRaw("victim", "keep me");

    // A link where the directory should be is refused, and nothing lands where it points.
    fs::create_directory_symlink(elsewhere, dir / "linked");
    EXPECT_FALSE(writePrivateFile(dir / "linked", "shareScore.png", bytesOf("x")));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A link planted under the file's name is replaced, not written through.
    fs::create_directories(dir / "share");
    fs::create_symlink(dir / "victim", dir / "share" / "shareScore.png");
    ASSERT_TRUE(writePrivateFile(dir / "share", "shareScore.png", bytesOf("picture")));
    EXPECT_FALSE(fs::is_symlink(dir / "share" / "shareScore.png"));
    EXPECT_EQ(readRaw(dir / "share" / "shareScore.png"), "picture");
    EXPECT_EQ(readRaw(dir / "victim"), "keep me");

    // The name must be a single path component: an empty name, the parent directory and a name
    // with a separator are refused.
    for (const char* bad : {"", "..", "a/b"}) EXPECT_FALSE(writePrivateFile(dir / "share", bad, bytesOf("x"))) << bad;
}

// A link planted under the temporary's name is not written through, and each mode gives the
// file its bits: the user's alone, or those of a plain new file.
TEST_F(StorageTest, AtomicWriteFollowsNoLinkAtItsTemporaryAndSetsItsMode) {
    writeRaw("victim", "keep me");
    const fs::path file = dir / "shot.png";
    fs::create_symlink(dir / "victim", dir / ("shot.png.tmp-" + std::to_string(::getpid())));
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("picture"), FileMode::Plain));
    EXPECT_EQ(readRaw(file), "picture");
    EXPECT_EQ(readRaw(dir / "victim"), "keep me");
    EXPECT_EQ(modeOf(file), 0644u);
    ::umask(0);
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("again"), FileMode::Private));
    EXPECT_EQ(modeOf(file), 0600u);
    ::umask(mask);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary stays";
}

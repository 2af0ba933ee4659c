// One connection's protocol without a socket: what it answers, drops and logs.
#include <gtest/gtest.h>

#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>

#include "server/context.h"
#include "server/log.h"
#include "server/session.h"
#include "support/test_client.h"

namespace {

using namespace server_test;

// Stands in for a connection that has a socket: outgoing frames stay in memory and a close only
// sets a flag, so a test can feed bytes to received() and look at the outcome at once.
class RecordingSession : public server::Session {
public:
    using Session::Session;
    std::vector<Bytes> written;
    bool shutDown = false;

protected:
    // Keeps one entry for each write, not for each package. A single write may carry several
    // packages, which is why messages() splits every entry again.
    void write(std::shared_ptr<const server::wire::Bytes> package) override { written.push_back(*package); }
    void shutdown(bool) override { shutDown = true; }
};

class SessionTest : public ::testing::Test {
protected:
    // The running test's name picks the directory, so tests in one process do not share a store. A
    // failed open is recorded with EXPECT because the ASSERT macros return from the function,
    // which a constructor does not allow.
    SessionTest() {
        std::string error;
        EXPECT_TRUE(store.open(freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name()), error));
        session->opened();
    }

    // Every DATA message written since the last call.
    std::vector<ServerMessage> messages() {
        std::vector<ServerMessage> out;
        // Taking the frames out with exchange leaves the list empty, which is what makes a second
        // call return only newer messages. Packages of other types, and type 4 bodies that do not
        // decode, are passed over without failing.
        for (const auto& frame : std::exchange(session->written, {}))
            for (const auto& p : serverPackages(frame))
                if (auto m = p.type == 4 ? serverMessage(p.body) : std::nullopt) out.push_back(*m);
        return out;
    }

    // With acknowledge false the session stays between its answer and the client's
    // acknowledgement. Clearing the written frames keeps the handshake answer out of what a test
    // looks at next.
    void handshake(bool acknowledge = true) {
        session->received(clientHandshake(), false);
        if (acknowledge) session->received(clientPackage(2, {}), false);
        session->written.clear();
    }

    // Counts lines that contain the text, not occurrences. A line ending in "(repeated ...)" also
    // matches the text without that ending, so a collapsed run counts as two.
    std::size_t linesWith(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }

    boost::asio::io_context io;
    server::PlayerStore store;
    std::vector<std::string> lines;
    // Declared after io, store and lines because it refers to all three. Members are destroyed in
    // reverse order, so the log callback's target outlives the context and the session.
    server::ServerContext context{io, server::Options{}, store, [this](const std::string& l) { lines.push_back(l); }};
    std::shared_ptr<RecordingSession> session = std::make_shared<RecordingSession>(context, 1);
};

TEST_F(SessionTest, NothingButTheHandshakeIsTakenBeforeItIsAcknowledged) {
    // One package of each kind that must wait: a request, a notify and a heartbeat. They are sent
    // once before the handshake and once between answer and acknowledgement.
    const Bytes early[] = {clientRequest(1, "connector.entryHandler.isUsernameExists", {{"username", "abcd"}}),
                           clientNotify("connector.entryHandler.replaceData", json::object()), clientPackage(3, {})};
    for (const auto& pkg : early) session->received(pkg, false);
    handshake(false);  // answered, not yet acknowledged
    for (const auto& pkg : early) session->received(pkg, false);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(context.status()["received"], json::object()) << "no route ran before the handshake";
    EXPECT_FALSE(session->ready());

    session->received(clientPackage(2, {}), false);
    ASSERT_TRUE(session->ready());
    // The same request now gets its answer. Exactly one message is expected, which also shows that
    // the two earlier copies were dropped and not queued for later.
    session->received(early[0], false);
    const auto answered = messages();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].id, 1u);
    EXPECT_EQ(answered[0].body["isExists"], false);
    EXPECT_FALSE(session->shutDown);
}

TEST_F(SessionTest, AFrameOfRepeatsLogsOneLineAndOneCount) {
    const Bytes beat = clientPackage(3, {});
    Bytes frame;
    // An empty heartbeat package is four bytes, so this is one frame of 40000 bytes holding 10000
    // packages.
    for (int i = 0; i < 10000; ++i) frame.insert(frame.end(), beat.begin(), beat.end());

    session->received(frame, false);  // before the handshake: dropped
    EXPECT_EQ(linesWith("dropped HEARTBEAT before the handshake"), 1u);
    handshake();
    // The handshake logs a different line, and that ends the run: the first drop was written at
    // once, and the other 10000 - 1 = 9999 come out as one count.
    EXPECT_EQ(linesWith("dropped HEARTBEAT before the handshake (repeated 9999 times)"), 1u);

    session->received(frame, false);
    // A request for an unknown route is used only to log something else, so that the held
    // heartbeat count is written before the checks.
    session->received(clientRequest(2, "no.such.route", json::object()), false);
    EXPECT_EQ(linesWith("conn 1 recv HEARTBEAT"), 2u);
    EXPECT_EQ(linesWith("conn 1 recv HEARTBEAT (repeated 9999 times)"), 1u);
    EXPECT_LT(lines.size(), 20u) << "twenty thousand packages make a handful of lines";
}

TEST(Log, ConsecutiveRepeatsCollapseIntoACount) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;  // after a flush
    };
    // In the third case the first "a" is written at once, two more are held, and "b" releases them
    // as "(repeated 2 times)". The last "a" starts a new run, as only neighbours collapse.
    const Case cases[] = {
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"a", "a"}, {"a", "a (repeated 1 time)"}},
        {{"a", "a", "a", "b", "a"}, {"a", "a (repeated 2 times)", "b", "a"}},
        {{"a", "b", "b", "b", "a", "a"}, {"a", "b", "b (repeated 2 times)", "a", "a (repeated 1 time)"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out;
        server::Log log(true, [&](const std::string& l) { out.push_back(l); });
        for (const auto& l : c.in) log.info(l);
        log.flush();
        // The second flush must add nothing, since the first already wrote the held count and
        // reset it.
        log.flush();
        EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.in);
    }
    std::vector<std::string> out;
    server::Log quiet(false, [&](const std::string& l) { out.push_back(l); });
    quiet.info("seen only when verbose");
    quiet.warn("always seen");
    EXPECT_EQ(out, std::vector<std::string>{"always seen"});
}

}  // namespace

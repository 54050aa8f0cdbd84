// What the games' starts and ends cost the registry: what they make the
// disk keep (a start is one commit), and how long they wait for it when
// another program holds it (a program stopped in the middle of a read).
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// A game's run that ends by itself a second after it starts, as a player
// closing it at once.
constexpr char kCloseAtOnce[] = "wait 30\nclose\n";

constexpr const char* kGames[] = {"zephyrholms", "tessel", "caromix", "orbello"};

// A first start in a fresh home seeds the registry (the data packages, the
// programs' paths), writes back its defaults and raises its full-screen
// counter in one commit; with the schema of the new file and the counter
// set back at the end, it makes the disk keep the registry at most 20
// times (it was 212, a value a commit).
TEST(RegistryCommits, AFirstStartInAFreshHomeIsAFewCommits) {
  for (const char* game : kGames) {
    SCOPED_TRACE(game);
    zeph_test::ProgramRunner runner;
    const std::string log = runner.Root() + "/syncs.log";
    const zeph_test::ProgramRun r =
        runner.Run(zeph_test::BuiltProgram(game), kCloseAtOnce, "", zeph_test::NotingSyncs(log));
    ASSERT_EQ(r.status, 0) << r.output;
    // The counter saw the registry's syncs: a fresh home's registry is
    // committed at least once.
    const size_t first = zeph_test::RegistrySyncs(log, runner.Home());
    ASSERT_GT(first, 0u) << "no sync of the registry was noted";
    EXPECT_LE(first, 20u);
    // What it seeded is there for the next start, which writes nothing.
    std::remove(log.c_str());
    const zeph_test::ProgramRun again =
        runner.Run(zeph_test::BuiltProgram(game), kCloseAtOnce, "", zeph_test::NotingSyncs(log));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_LE(zeph_test::RegistrySyncs(log, runner.Home()), 10u) << "more than its full-screen counter";
  }
}

// Another program holding a read of the registry open (stopped in a
// debugger, a shell with a transaction open) keeps every commit waiting.
// A game's start and end wait for it about 2 s each at most, say on
// stderr what they could not write, and play and end as usual: a start and
// an end took 60 to 90 s when each write waited its 30 s.
TEST(RegistryCommits, AGameStartsAndEndsWhileAnotherProgramHoldsARead) {
  for (const char* game : {"zephyrholms", "tessel"}) {
    SCOPED_TRACE(game);
    zeph_test::ProgramRunner runner;
    ASSERT_EQ(runner.Run(zeph_test::BuiltProgram(game), kCloseAtOnce).status, 0);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((runner.Home() + "/registry.db").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM vals;", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = Clock::now();
    const zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(game), kCloseAtOnce);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_LT(took, 20000) << "ms for a start and an end\n" << r.output;
    // The counter it could not set back is said (the screen saver's host
    // mends a counter left raised).
    EXPECT_NE(r.output.find("propFSGameActive cannot be written"), std::string::npos) << r.output;
  }
}

}  // namespace

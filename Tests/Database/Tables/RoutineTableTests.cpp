#include "SQLite/SQLiteTestSupport.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Database/Tables/RoutineTables.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Database/Tables/SmartDocumentQueueFixture.hpp"

namespace quoril::Database::testing {
namespace {

using Models::Routine;
using Models::RoutineRun;
using Models::RoutineSchedule;

Routine routine(std::string_view routineID, std::string name, std::optional<RoutineSchedule> schedule,
                std::int64_t createdAt = 1) {
    return Routine{id(routineID),
                   std::move(name),
                   "What changed today?",
                   "notes",
                   Models::SmartDocument::Provider::defaultProvider(),
                   std::move(schedule),
                   true,
                   std::nullopt,
                   std::nullopt,
                   date(createdAt),
                   date(createdAt)};
}

const RoutineSchedule hourly = RoutineSchedule::Interval{60};
const RoutineSchedule daily = RoutineSchedule::Daily{9, 30};

class RoutineTableTests : public ConversationFixture {
protected:
    RoutineTableTests() {
        RoutineTable::createTableAndIndexes(*database);
        RoutineRunTable::createTableAndIndexes(*database);
    }
    std::optional<Routine> stored(std::string_view routineID) {
        return RoutineTable::getForID(id(routineID), *database);
    }
};

TEST_F(RoutineTableTests, RoutinesReadBackAndListByNameOrByRunCheck) {
    auto zeta = routine("cjE", "Zeta", hourly, 5);
    zeta.heartbeatAt = date(7'000'001);
    zeta.lastRunAt = date(6'000'000);
    const auto alphaB = routine("cjM", "alpha", daily, 5);
    const auto alphaA = routine("cjI", "alpha", std::nullopt, 1);
    auto disabled = routine("cjQ", "beta", hourly, 0);
    disabled.isEnabled = false;
    const auto older = routine("cjU", "gamma", daily, 2);
    for (const auto& r : {zeta, alphaB, alphaA, disabled, older}) RoutineTable::insert(r, *database);

    EXPECT_EQ(stored("cjE"), zeta);
    EXPECT_EQ(stored("cjI"), alphaA);
    EXPECT_EQ(raw("SELECT schedule FROM routines WHERE id = 'cjI';").front().at("schedule"),
              SQLite::SQLiteValue::null());
    EXPECT_EQ(RoutineTable::getAllOrderedByName(*database), (std::vector{zeta, alphaA, alphaB, disabled, older}));
    EXPECT_EQ(RoutineTable::getAllNeedingRunCheck(*database), (std::vector{older, zeta, alphaB}));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { RoutineTable::insert(zeta, *database); }));
}

// Scalars, not bytes or user-perceived characters, count: a family emoji is several scalars.
TEST_F(RoutineTableTests, AScratchpadOverTheLimitOfScalarsIsRefusedBeforeWriting) {
    auto atLimit = routine("cjE", "a", std::nullopt);
    atLimit.scratchpad = std::string(49'996, 'x') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + "y";
    RoutineTable::insert(atLimit, *database);
    EXPECT_EQ(stored("cjE")->scratchpad, atLimit.scratchpad);

    // Man, zero-width joiner, woman: one character, three scalars.
    auto over = routine("cjI", "b", std::nullopt);
    over.scratchpad = std::string(49'998, 'x') + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
    auto overOnUpdate = over;
    overOnUpdate.id = atLimit.id;
    const std::function<void()> writes[] = {[&] { RoutineTable::insert(over, *database); },
                                            [&] { RoutineTable::update(overOnUpdate, *database); }};
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "a scratchpad of 50001 scalars was stored";
        } catch (const RoutineValidationError& error) {
            EXPECT_EQ(error.errorCase(), RoutineValidationErrorCase::scratchpadTooLong);
            EXPECT_EQ(error.maxLength(), 50'000);
            EXPECT_EQ(error.length(), 50'001);
        }
    }
    EXPECT_EQ(stored("cjE"), atLimit);
    EXPECT_EQ(RoutineTable::getAllIDs(*database), std::vector{id("cjE")});
}

TEST_F(RoutineTableTests, UpdatesLeaveTheRunnersColumnsAndRunsKeepTheirBookkeeping) {
    auto original = routine("cjE", "Digest", hourly);
    original.lastRunAt = date(2'000'000);
    RoutineTable::insert(original, *database);

    auto edited = routine("cjE", "Digest weekly", daily, 99);
    edited.isEnabled = false;
    edited.heartbeatAt = date(9);
    edited.lastRunAt = std::nullopt;
    edited.updatedAt = date(3'000'000);
    RoutineTable::update(edited, *database);
    auto expected = edited;
    expected.heartbeatAt = std::nullopt;
    expected.lastRunAt = original.lastRunAt;
    expected.createdAt = original.createdAt;
    EXPECT_EQ(stored("cjE"), expected);

    // Start without a due time keeps the last run; with one replaces it.
    RoutineTable::startRun(id("cjE"), date(4'000'000), std::nullopt, *database);
    EXPECT_EQ(stored("cjE")->heartbeatAt, date(4'000'000));
    EXPECT_EQ(stored("cjE")->lastRunAt, date(2'000'000));
    RoutineTable::startRun(id("cjE"), date(5'000'000), date(4'500'000), *database);
    EXPECT_EQ(stored("cjE")->heartbeatAt, date(5'000'000));
    EXPECT_EQ(stored("cjE")->lastRunAt, date(4'500'000));

    // Undoing a failed start only while nothing else moved the last run.
    RoutineTable::clearHeartbeat(id("cjE"), date(1), date(2'000'000), *database);
    EXPECT_EQ(stored("cjE")->heartbeatAt, date(5'000'000));
    EXPECT_EQ(stored("cjE")->lastRunAt, date(4'500'000));
    RoutineTable::clearHeartbeat(id("cjE"), date(4'500'000), std::nullopt, *database);
    EXPECT_EQ(stored("cjE")->heartbeatAt, std::nullopt);
    EXPECT_EQ(stored("cjE")->lastRunAt, std::nullopt);

    const auto before = std::chrono::system_clock::now();
    RoutineTable::updateHeartbeat(id("cjE"), *database);
    ASSERT_TRUE(stored("cjE")->heartbeatAt);
    EXPECT_GE(*stored("cjE")->heartbeatAt, std::chrono::floor<std::chrono::microseconds>(before));
    RoutineTable::clearHeartbeat(id("cjE"), *database);
    EXPECT_EQ(stored("cjE")->heartbeatAt, std::nullopt);
    RoutineTable::startRun(id("cjE"), date(6'000'000), std::nullopt, *database);
    RoutineTable::completeRun(id("cjE"), date(7'000'000), *database);
    EXPECT_EQ(stored("cjE")->heartbeatAt, std::nullopt);
    EXPECT_EQ(stored("cjE")->lastRunAt, date(7'000'000));
    RoutineTable::completeRun(id("bm9uZQ"), date(7'000'000), *database);
}

TEST_F(RoutineTableTests, ABadScheduleFailsTheRowWhileBadRunTimesReadAsNone) {
    RoutineTable::insert(routine("cjE", "a", hourly), *database);
    database->execute("UPDATE routines SET heartbeat_at = 'soon', last_run_at = 3;");
    EXPECT_EQ(stored("cjE")->heartbeatAt, std::nullopt);
    EXPECT_EQ(stored("cjE")->lastRunAt, std::nullopt);
    for (const char* schedule : {"null", "{\"type\": \"interval\", \"minutes\": 1}", "not json"}) {
        database->write("UPDATE routines SET schedule = :schedule;",
                        {{"schedule", SQLite::SQLiteValue::text(schedule)}});
        EXPECT_ANY_THROW(stored("cjE")) << schedule;
    }
    database->execute("UPDATE routines SET schedule = NULL;");
    EXPECT_EQ(stored("cjE")->schedule, std::nullopt);
}

TEST_F(RoutineTableTests, ThePublisherSendsTheRoutinesOnlyWhenOneChanged) {
    auto digest = routine("cjE", "Digest", hourly);
    RoutineTable::insert(digest, *database);
    SQLite::testing::Inbox<std::vector<Routine>> received;
    auto subscription = RoutineTable::allRoutinesPublisher(*database) |
                        sink([](const Completion<std::exception_ptr>&) {},
                             [&](std::vector<Routine> routines) { received.put(std::move(routines)); });
    ASSERT_TRUE(received.waitForCount(1));
    EXPECT_EQ(received.values()[0], std::vector{digest});

    RoutineTable::update(digest, *database);
    SQLite::testing::drain(database->sqlite()->publisherQueue());
    EXPECT_EQ(received.values().size(), 1u);

    digest.prompt = "Anything new?";
    RoutineTable::update(digest, *database);
    ASSERT_TRUE(received.waitForCount(2));
    EXPECT_EQ(received.values()[1], std::vector{digest});

    // A row that does not read ends the publisher with its error.
    SQLite::testing::Inbox<bool> failed;
    auto failing = RoutineTable::allRoutinesPublisher(*database) |
                   sink([&](const Completion<std::exception_ptr>& completion) { failed.put(!completion.isFinished()); },
                        [](std::vector<Routine>) {});
    database->execute("UPDATE routines SET schedule = 'null';");
    ASSERT_TRUE(failed.waitForCount(1));
    EXPECT_TRUE(failed.values()[0]);
}

class RoutineRunTableTests : public RoutineTableTests {
protected:
    RoutineRunTableTests() {
        RoutineTable::insert(routine("cjE", "a", hourly), *database);
        RoutineTable::insert(routine("cjI", "b", hourly), *database);
        storeConversation("YTE", "aXRlbQ");
        storeConversation("YTI", "aXRlbQ");
    }
    // Runs named prefix + A, B, ..., a second apart.
    std::vector<RoutineRun> runs(std::string_view prefix, std::string_view routineID, std::int64_t count,
                                 std::string_view attachmentID) {
        std::vector<RoutineRun> made;
        for (std::int64_t n = 0; n < count; ++n) {
            made.push_back(
                {id(std::string(prefix) + char('A' + n)), id(routineID), id(attachmentID), date(1'000'000 * (n + 1))});
            RoutineRunTable::insert(made.back(), *database);
        }
        return made;
    }
};

TEST_F(RoutineRunTableTests, RecentRunsComeNewestFirstUpToTheLimit) {
    auto seven = runs("cnVucnV", "cjE", 7, "YTE");
    runs("b3RoZXI", "cjI", 2, "YTE");
    EXPECT_EQ(RoutineRunTable::getRecentRuns(id("cjE"), 5, *database),
              (std::vector{seven[6], seven[5], seven[4], seven[3], seven[2]}));
    EXPECT_TRUE(RoutineRunTable::getRecentRuns(id("cjE"), 0, *database).empty());
    EXPECT_EQ(RoutineRunTable::getRecentRuns(id("cjE"), INT64_MAX, *database).size(), 7u);
    EXPECT_TRUE(RoutineRunTable::getRecentRuns(id("bm9uZQ"), 5, *database).empty());
    for (std::int64_t negative : {std::int64_t{-1}, INT64_MIN}) {
        try {
            RoutineRunTable::getRecentRuns(id("cjE"), negative, *database);
            ADD_FAILURE() << "a negative limit listed runs";
        } catch (const DatabaseLimitError& error) {
            EXPECT_EQ(error.limit(), negative);
        }
    }
}

// A run goes with its routine and with its conversation; a run of neither is refused.
TEST_F(RoutineRunTableTests, RunsGoWithTheirRoutineOrConversation) {
    runs("cnVucnV", "cjE", 2, "YTE");
    const auto otherConversation = runs("b3RoZXI", "cjI", 1, "YTI");
    runs("dGhpcmQ", "cjI", 1, "YTE");
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
        RoutineRunTable::insert({id("eA"), id("bm9uZQ"), id("YTE"), date(1)}, *database);
    }));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
        RoutineRunTable::insert({id("eQ"), id("cjE"), id("bm9uZQ"), date(1)}, *database);
    }));
    EXPECT_EQ(count("routine_runs"), 4u);

    RoutineTable::deleteWithID(id("cjE"), *database);
    EXPECT_EQ(count("routine_runs"), 2u);
    AttachmentTable::deleteWithID(id("YTE"), *database);
    EXPECT_EQ(RoutineRunTable::getAll(*database), otherConversation);

    RoutineRunTable::deleteForRoutineID(id("cjE"), *database);
    EXPECT_EQ(count("routine_runs"), 1u);
    RoutineRunTable::deleteForRoutineID(id("cjI"), *database);
    EXPECT_EQ(count("routine_runs"), 0u);
}

}  // namespace
}  // namespace quoril::Database::testing

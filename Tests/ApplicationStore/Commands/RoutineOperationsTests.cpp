// The routine operations of the application store, on a real database file.
#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/RoutineTables.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Models::RoutineSchedule;

class RoutineOperations : public Testing::WorkflowFixture {
public:
    AppStore makeStore() {
        AppStore::Providers providers;
        providers.initialState = [] { return UIState(iOSAppState(Testing::day("2026-12-17"))); };
        providers.reducer = [actions = actions] {
            return AppStore::Reducer([actions](UIState&, const UIAction& action) {
                if (const auto* app = std::get_if<iOSAppAction>(&action))
                    actions->push_back(std::string(iOSAppAction::name(app->kind())));
            });
        };
        providers.database = [database = database] { return database; };
        providers.now = [this] {
            if (onClockRead) std::exchange(onClockRead, nullptr)();
            return clock;
        };
        return AppStore(std::move(providers));
    }

    Models::Routine onlyRoutine() {
        auto all = Database::RoutineTable::getAllOrderedByName(*database);
        EXPECT_EQ(all.size(), 1u);
        return all.front();
    }

    std::shared_ptr<std::vector<std::string>> actions = std::make_shared<std::vector<std::string>>();
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    std::function<void()> onClockRead;
};

TEST_F(RoutineOperations, ANewRoutineIsEnabledAndHasNotRun) {
    const RoutineSchedule daily = RoutineSchedule::Daily{9, 30};
    makeStore().createRoutine("Digest", "Sum up the day", Models::SmartDocument::Provider::defaultProvider(), daily);
    const auto routine = onlyRoutine();
    EXPECT_EQ(routine.name, "Digest");
    EXPECT_EQ(routine.prompt, "Sum up the day");
    EXPECT_EQ(routine.scratchpad, "");
    EXPECT_EQ(routine.schedule, daily);
    EXPECT_TRUE(routine.isEnabled);
    EXPECT_FALSE(routine.heartbeatAt);
    EXPECT_FALSE(routine.lastRunAt);
    EXPECT_EQ(routine.createdAt, clock);
    EXPECT_EQ(routine.updatedAt, clock);
    EXPECT_TRUE(actions->empty());
}

// The routine runner saves its notes and run time while the user edits the routine: the edit changes what the
// user edits and keeps what the runner saved, whichever write comes first.
TEST_F(RoutineOperations, AnEditKeepsWhatTheRunnerSavedMeanwhile) {
    const auto store = makeStore();
    store.createRoutine("Digest", "Sum up", Models::SmartDocument::Provider::defaultProvider(), std::nullopt);
    const auto id = onlyRoutine().id;
    const Date ranAt = clock + 1h;
    clock += 2h;

    std::mutex mutex;
    std::condition_variable changed;
    bool runnerWrote = false;
    std::thread runner;
    // The edit reads the time between its read and its write: the runner saves right then and is given the
    // chance to finish before the edit writes.
    onClockRead = [&] {
        runner = std::thread([&] {
            Database::RoutineTable::startRun(id, ranAt, ranAt, *database);
            database->write("UPDATE routines SET scratchpad = 'seen: 3 new mails' WHERE id = :id;",
                            {{"id", SQLite::sqliteValue(id)}});
            std::lock_guard lock(mutex);
            runnerWrote = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 300ms, [&] { return runnerWrote; });
    };
    store.updateRoutine(id, "Morning digest", "Sum up the night", Models::SmartDocument::Provider::defaultProvider(),
                        RoutineSchedule::Daily{7, 0}, false);
    runner.join();

    const auto routine = onlyRoutine();
    EXPECT_EQ(routine.name, "Morning digest");
    EXPECT_EQ(routine.prompt, "Sum up the night");
    EXPECT_FALSE(routine.isEnabled);
    EXPECT_EQ(routine.updatedAt, clock);
    EXPECT_EQ(routine.scratchpad, "seen: 3 new mails");
    EXPECT_EQ(routine.lastRunAt, ranAt);
    EXPECT_TRUE(actions->empty());
}

TEST_F(RoutineOperations, AnEditOfAMissingRoutineDoesNothing) {
    makeStore().updateRoutine(Identifier::random(16), "Ghost", "", Models::SmartDocument::Provider::defaultProvider(),
                              std::nullopt, true);
    EXPECT_EQ(count("routines"), 0);
    EXPECT_TRUE(actions->empty());
}

TEST_F(RoutineOperations, ARefusedWriteShowsItsErrorAndChangesNothing) {
    const auto store = makeStore();
    store.createRoutine("Digest", "Sum up", Models::SmartDocument::Provider::defaultProvider(), std::nullopt);
    const auto before = onlyRoutine();
    database->write(
        "CREATE TRIGGER refuse_routine_edits BEFORE UPDATE ON routines BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    clock += 1h;
    store.updateRoutine(before.id, "Changed", "Changed", Models::SmartDocument::Provider::defaultProvider(),
                        std::nullopt, false);
    EXPECT_EQ(*actions, std::vector<std::string>{"showError"});
    EXPECT_EQ(onlyRoutine(), before);

    actions->clear();
    database->write(
        "CREATE TRIGGER refuse_routine_deletes BEFORE DELETE ON routines BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    store.deleteRoutine(before.id);
    EXPECT_EQ(*actions, std::vector<std::string>{"showError"});
    EXPECT_EQ(count("routines"), 1);

    // Deleting what is not there is no error.
    actions->clear();
    database->write("DROP TRIGGER refuse_routine_deletes;");
    store.deleteRoutine(Identifier::random(16));
    store.deleteRoutine(before.id);
    EXPECT_TRUE(actions->empty());
    EXPECT_EQ(count("routines"), 0);
}

}  // namespace
}  // namespace quoril::ApplicationStore

#include "ApplicationStore/Sync/LiveActivitiesClient.hpp"

#include "ApplicationStore/Sync/ActivityTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <set>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Database::ActivityTable;
using Models::TimelineActivity;
using quoril::testing::outcomeOf;
using quoril::testing::startOnMain;

class LiveActivitiesClientTest : public ActivityFixture {
public:
    // An activity that applies and leaves a follow-up action: an item taken out of the space.
    TimelineActivity removal(const Models::Space& space, std::int64_t offset) {
        return stored(timelineActivity(
            timelineOf(space), offset,
            TimelineActivity::Type{TimelineActivity::RemoveItemFromSpace{Identifier::random(16), space.id}}));
    }

    // An activity that fails every time: an update of a timeline this device does not have.
    TimelineActivity failing(std::int64_t offset) {
        const auto timelineID = Identifier::random(16);
        Models::RemoteSpace space{
            Identifier::random(16), std::nullopt, 1,           "Elsewhere", "blue", std::nullopt, std::nullopt,
            std::nullopt,           std::nullopt, std::nullopt};
        const Models::RemoteTimeline timeline{timelineID, 5, std::move(space), std::nullopt, std::nullopt};
        return stored(
            timelineActivity(timelineID, offset, TimelineActivity::Type{TimelineActivity::UpdateTimeline{timeline}}));
    }

    std::int64_t rowBound() { return ActivityTable::getMaxRowID(*database).value_or(0); }

    std::string drainTimelines(const std::shared_ptr<ActivityProcessor>& processor, const Models::CurrentUser& user) {
        return outcomeOf(startOnMain(LiveActivitiesClient::processTimelineActivities, processor, user, rowBound()));
    }
};

TEST_F(LiveActivitiesClientTest, ChunksOfAHundredEachFollowedByItsFollowUpActions) {
    const auto user = deviceUser();
    const auto place = space(user);
    for (std::int64_t offset = 1; offset <= 250; ++offset) removal(place, offset);
    auto processor = makeProcessor();
    // Each follow-up action sees, through a connection of its own, what its chunk's transaction committed, and
    // nothing of the next chunk.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2((directory.path() / "velmora.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(reader, sqlite3_close);
    std::vector<std::int64_t> unprocessedSeen;
    onRemoveItem = [&](const Identifier&) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(reader, "SELECT COUNT(*) FROM activities WHERE is_processed=0;", -1, &statement, nullptr);
        unprocessedSeen.push_back(sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1);
        sqlite3_finalize(statement);
    };

    EXPECT_EQ(drainTimelines(processor, user), "no value");

    ASSERT_EQ(unprocessedSeen.size(), 250u);
    EXPECT_EQ(std::count(unprocessedSeen.begin(), unprocessedSeen.begin() + 100, 150), 100);
    EXPECT_EQ(std::count(unprocessedSeen.begin() + 100, unprocessedSeen.begin() + 200, 50), 100);
    EXPECT_EQ(std::count(unprocessedSeen.begin() + 200, unprocessedSeen.end(), 0), 50);
    EXPECT_EQ(recorded().deletionsScheduled, 1);
}

TEST_F(LiveActivitiesClientTest, EmptyTableSchedulesNoDeletion) {
    auto processor = makeProcessor();
    EXPECT_EQ(drainTimelines(processor, deviceUser()), "no value");
    EXPECT_EQ(recorded().deletionsScheduled, 0);
}

TEST_F(LiveActivitiesClientTest, GivesUpOnceAfterTheSecondPassWhatStillFails) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto first = removal(place, 1);
    const auto stuck = failing(2);
    const auto last = removal(place, 3);
    auto processor = makeProcessor();
    const auto givenUpBefore = LiveActivitiesClient::givenUpActivityCount();
    LogCapture logs;

    EXPECT_EQ(drainTimelines(processor, user), "no value");

    EXPECT_TRUE(isProcessed(first.id));
    EXPECT_TRUE(isProcessed(last.id));
    EXPECT_TRUE(isProcessed(stuck.id)) << "given up";
    EXPECT_EQ(LiveActivitiesClient::givenUpActivityCount(), givenUpBefore + 1);
    int skipped = 0;
    int failures = 0;
    for (const auto& record : logs.records()) {
        if (record.message.starts_with("skipping activity during initial sync")) {
            ++skipped;
            EXPECT_NE(record.message.find("type=update_timeline_activity"), std::string::npos) << record.message;
            EXPECT_NE(record.message.find(stuck.id.base64URLEncodedString()), std::string::npos) << record.message;
        }
        if (record.message.starts_with("could not process")) ++failures;
    }
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(failures, 2) << "attempted in both passes";
    EXPECT_EQ(recorded().removedItems.size(), 2u);
}

TEST_F(LiveActivitiesClientTest, AccountActivityOfAnAnonymousUserIsGivenUpAfterBothPasses) {
    const auto user = deviceUser();
    const auto accountID = Identifier::random(16);
    const auto activity = stored(accountActivity(
        accountID, 1, Models::AccountActivity::Type{Models::AccountActivity::RemoveDevice{Identifier::random(16)}}));
    auto processor = makeProcessor();
    LogCapture logs;

    EXPECT_EQ(drainTimelines(processor, user), "no value");

    EXPECT_TRUE(isProcessed(activity.id));
    int anonymous = 0;
    for (const auto& record : logs.records())
        if (record.message.starts_with("process account activity while anonymous")) ++anonymous;
    EXPECT_EQ(anonymous, 2);
    EXPECT_TRUE(recorded().removedDevices.empty());
}

TEST_F(LiveActivitiesClientTest, CancellingTheCallerMidChunkKeepsWhatWasAppliedAndStartsNothingMore) {
    const auto user = accountUser();
    const auto place = space(user);
    std::vector<TimelineActivity> before;
    for (std::int64_t offset = 1; offset <= 10; ++offset) before.push_back(removal(place, offset));
    Models::RemoteDevice device{Identifier::random(16), "Laptop", "teal", std::nullopt, Data(32, 1), Data(32, 2)};
    const auto cancelling = stored(accountActivity(
        user.account()->id, 11, Models::AccountActivity::Type{Models::AccountActivity::AddDevice{device}}));
    std::vector<TimelineActivity> after;
    for (std::int64_t offset = 12; offset <= 250; ++offset) after.push_back(removal(place, offset));
    auto processor = makeProcessor();

    Locked<std::optional<TaskHandle<void>>> caller{std::nullopt};
    onAddDevices = [&] { caller.access([](std::optional<TaskHandle<void>>& handle) { handle->cancel(); }); };
    auto handle = startOnMain(LiveActivitiesClient::processTimelineActivities, processor, user, rowBound());
    caller.access([&](std::optional<TaskHandle<void>>& stored) { stored = handle; });

    EXPECT_EQ(outcomeOf(handle), "cancelled");
    settle(*processor);

    for (const auto& activity : before) EXPECT_TRUE(isProcessed(activity.id));
    EXPECT_TRUE(isProcessed(cancelling.id));
    for (const auto& activity : after) EXPECT_FALSE(isProcessed(activity.id));
    EXPECT_TRUE(recorded().removedItems.empty()) << "the cancelled chunk's follow-up actions are dropped";
    EXPECT_EQ(recorded().deletionsScheduled, 0);
}

TEST_F(LiveActivitiesClientTest, UserDrainTakesOnlyTheUsersOwnLog) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto timelineActivity = removal(place, 1);
    const auto own = stored(
        deviceActivity(user.device().id, 1,
                       Models::DeviceActivity::Type{Models::DeviceActivity::DeleteTimeline{Identifier::random(16)}}));
    auto processor = makeProcessor();

    EXPECT_EQ(outcomeOf(startOnMain(LiveActivitiesClient::processUserActivities, processor, user)), "no value");

    EXPECT_TRUE(isProcessed(own.id));
    EXPECT_FALSE(isProcessed(timelineActivity.id));
    EXPECT_EQ(recorded().deletionsScheduled, 1);
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using quoril::testing::eventually;

TEST_F(LiveActivitiesClientTest, ContinuousProcessingAppliesWhatArrivesUntilCancelled) {
    const auto user = deviceUser();
    const auto place = space(user);
    Database::TimelineTable::update(true, false, timelineOf(place), *database);
    std::vector<Models::TimelineActivity> first;
    for (std::int64_t offset = 1; offset <= 150; ++offset) first.push_back(removal(place, offset));
    auto processor = makeProcessor();

    auto running = startTask(LiveActivitiesClient::startProcessingAllActivities, processor, user);
    // A list read before a chunk committed may arrive late; its activities are passed over as processed, though
    // their follow-up actions run again, so progress is read from the table.
    const auto allProcessed = [&](const std::vector<Models::TimelineActivity>& activities) {
        return std::all_of(activities.begin(), activities.end(),
                           [&](const auto& activity) { return isProcessed(activity.id); });
    };
    ASSERT_TRUE(eventually([&] { return allProcessed(first); }));

    const auto later = removal(place, 151);
    ASSERT_TRUE(eventually([&] { return allProcessed({later}); }));
    ASSERT_TRUE(eventually([&] { return recorded().deletionsScheduled >= 2; }));

    running.cancel();
    removal(place, 152);  // wakes the loop, which sees the cancellation
    EXPECT_EQ(quoril::testing::outcomeOf(running), "no value");
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

TEST_F(LiveActivitiesClientTest, UnknownRowThatThisBuildReadsIsRetypedAndLeftToApply) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto known = timelineActivity(timelineOf(place), 1,
                                        Models::TimelineActivity::Type{Models::TimelineActivity::RemoveItemFromSpace{
                                            Identifier::random(16), place.id}});
    const auto text = known.json().encode();
    const Models::UnknownActivity unknown{known.id,
                                          known.offset,
                                          std::nullopt,
                                          std::nullopt,
                                          known.timelineID,
                                          known.insertedAt,
                                          std::nullopt,
                                          Data(text.begin(), text.end()),
                                          false};
    ActivityTable::insert(Models::Activity(unknown), *database);
    ASSERT_EQ(ActivityTable::getUnprocessedCount(*database), 0) << "unknown rows are not counted";
    auto processor = makeProcessor();

    EXPECT_EQ(outcomeOf(startOnMain(LiveActivitiesClient::processUnknownActivities, processor)), "no value");

    EXPECT_EQ(ActivityTable::getUnprocessedCount(*database), 1);
    EXPECT_FALSE(isProcessed(known.id));
    EXPECT_EQ(drainTimelines(processor, user), "no value");
    EXPECT_TRUE(isProcessed(known.id));
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using quoril::testing::eventually;

TEST_F(LiveActivitiesClientTest, ContinuousProcessingOfABacklogRunsEachActivitysFollowUpActionsOnce) {
    const auto user = deviceUser();
    const auto place = space(user);
    Database::TimelineTable::update(true, false, timelineOf(place), *database);
    std::vector<Identifier> activityIDs;
    for (std::int64_t offset = 1; offset <= 250; ++offset) activityIDs.push_back(removal(place, offset).id);
    auto processor = makeProcessor();

    auto running = startTask(LiveActivitiesClient::startProcessingAllActivities, processor, user);
    ASSERT_TRUE(eventually([&] { return ActivityTable::getUnprocessedCount(*database) == 0; }));
    activityIDs.push_back(removal(place, 251).id);
    ASSERT_TRUE(eventually([&] { return ActivityTable::getUnprocessedCount(*database) == 0; }));
    ASSERT_TRUE(eventually([&] { return recorded().deletionsScheduled >= 2; }));
    running.cancel();
    removal(place, 252);  // wakes the loop, which sees the cancellation
    EXPECT_EQ(quoril::testing::outcomeOf(running), "no value");
    settle(*processor);

    // The list is read on the queue once the previous batch has committed: no stale list applies anything again.
    const auto calls = recorded();
    EXPECT_EQ(calls.removedItems.size(), 251u);
    EXPECT_EQ(std::set<Identifier>(calls.removedItems.begin(), calls.removedItems.end()).size(), 251u);
    for (const auto& id : activityIDs) EXPECT_TRUE(isProcessed(id));
}

}  // namespace
}  // namespace quoril::ApplicationStore

#include "CombineExtensions/TestScheduler.hpp"
#include "Database/Publishers/ActivityPublishers.hpp"
#include "Database/Publishers/TransferPublishers.hpp"
#include "Database/Publishers/PublisherTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::Activity;

JSON entry(std::string_view type, std::string_view activityID, std::int64_t offset, std::string_view logKey,
           std::string_view logID) {
    auto object = JSON::dictionary({{"id", std::string(activityID)},
                                    {"type", type},
                                    {"offset", offset},
                                    {"inserted_at", "2024-01-01T00:00:00.000000Z"}});
    object.set(logKey, std::string(logID));
    return object;
}

Activity accountActivity(std::string_view activityID, std::int64_t offset, std::string_view accountID) {
    auto object = entry("remove_device_activity", activityID, offset, "account_id", accountID);
    object.set("device_id", "b3RoZXI");
    return Activity::fromWire(object);
}

Activity deviceActivity(std::string_view activityID, std::int64_t offset, std::string_view deviceID) {
    auto object = entry("delete_timeline_activity", activityID, offset, "device_id", deviceID);
    object.set("timeline_id", "dGwx");
    return Activity::fromWire(object);
}

Activity timelineActivity(std::string_view activityID, std::int64_t offset, std::string_view timelineID) {
    auto object = entry("remove_item_from_space_activity", activityID, offset, "timeline_id", timelineID);
    object.set("space_id", "c3Ax");
    object.set("item_id", "aXQx");
    return Activity::fromWire(object);
}

std::vector<std::string> activityIDs(const std::vector<Activity>& activities) {
    std::vector<std::string> result;
    for (const auto& activity : activities) result.push_back(activity.id().base64URLEncodedString());
    return result;
}

class QueuePublishersTests : public PublisherFixture {};

TEST_F(QueuePublishersTests, UnprocessedActivitiesAreThoseOfTheUserAndOfJoinedTimelines) {
    const auto accountUser = makeCurrentUser("bWU", "ZGV2");
    const auto deviceUser = makeCurrentUser(std::nullopt, "ZGV2");

    for (const auto& activity :
         {accountActivity("YTE", 1, "bWU"), accountActivity("YTI", 2, "b3RoZXI"), deviceActivity("YTM", 3, "ZGV2"),
          deviceActivity("YTQ", 4, "b3RoZXI"), timelineActivity("YTU", 5, "dGwx"), timelineActivity("YTY", 6, "dGwy"),
          accountActivity("YTc", 7, "bWU")}) {
        ActivityTable::insert(activity, *database);
    }
    // Processed, deleted and unknown activities never count.
    database->execute("UPDATE activities SET is_processed = 1 WHERE id = 'YTc';");
    const std::string future = R"({"type":"future_activity"})";
    ActivityTable::insert(Activity(Models::UnknownActivity{id("YTg"), 8, id("bWU"), std::nullopt, id("dGwx"), date(0),
                                                           std::nullopt, Data(future.begin(), future.end()), false}),
                          *database);

    Recorder forAccount(ActivitiesPublisher::unprocessedActivities(accountUser, database));
    Recorder forDevice(ActivitiesPublisher::unprocessedActivities(deviceUser, database));
    EXPECT_EQ(activityIDs(forAccount.last()), (std::vector<std::string>{"YTE"})) << "no timeline joined yet";
    EXPECT_EQ(activityIDs(forDevice.last()), (std::vector<std::string>{"YTM"}));

    database->execute("INSERT INTO timelines VALUES ('dGwx', 'c3Ax', NULL, 0, 0, 1, 0), "
                      "('dGwy', 'c3Ay', NULL, 0, 1, 1, 0);");
    settle();
    EXPECT_EQ(activityIDs(forAccount.last()), (std::vector<std::string>{"YTE", "YTU"})) << "dGwy is local only";
    EXPECT_EQ(activityIDs(forDevice.last()), (std::vector<std::string>{"YTM", "YTU"}));

    const auto count = forAccount.count();
    database->execute("INSERT INTO timelines VALUES ('dGwz', 'c3Az', NULL, 0, 0, 1, 0);");
    settle();
    EXPECT_EQ(forAccount.count(), count) << "a joined timeline without activities changes nothing";

    database->execute("UPDATE activities SET is_processed = 1 WHERE id = 'YTE';");
    settle();
    EXPECT_EQ(activityIDs(forAccount.last()), (std::vector<std::string>{"YTU"}));

    // A pending row that does not decode is skipped; the rest still arrive and the stream goes on.
    database->execute("UPDATE activities SET json = '[]' WHERE id = 'YTM';");
    settle();
    EXPECT_EQ(activityIDs(forDevice.last()), (std::vector<std::string>{"YTU"}));
    database->execute("UPDATE activities SET is_processed = 1 WHERE id = 'YTU';");
    settle();
    EXPECT_TRUE(forDevice.last().empty());
    EXPECT_EQ(forDevice.failure(), nullptr);
}

TEST_F(QueuePublishersTests, PendingActivitiesReadOnceMatchThePublishedListAndEveryChangeIsSignalled) {
    const auto user = makeCurrentUser("bWU", "ZGV2");
    for (const auto& activity : {accountActivity("YTE", 1, "bWU"), accountActivity("YTI", 2, "b3RoZXI"),
                                 timelineActivity("YTU", 5, "dGwx"), timelineActivity("YTY", 6, "dGwy")}) {
        ActivityTable::insert(activity, *database);
    }
    Recorder list(ActivitiesPublisher::unprocessedActivities(user, database));
    Recorder changes(ActivitiesPublisher::unprocessedActivityChanges(database));
    const auto readOnce = [&] { return activityIDs(ActivitiesPublisher::getUnprocessedActivities(user, *database)); };
    EXPECT_EQ(readOnce(), (std::vector<std::string>{"YTE"}));
    EXPECT_EQ(readOnce(), activityIDs(list.last()));
    ASSERT_EQ(changes.count(), 1u);
    EXPECT_EQ(changes.last(), 4) << "the pending activities of every log";

    // Joining a timeline changes no activity, yet makes its activities the user's.
    database->execute("INSERT INTO timelines VALUES ('dGwx', 'c3Ax', NULL, 0, 0, 1, 0);");
    settle();
    EXPECT_EQ(readOnce(), (std::vector<std::string>{"YTE", "YTU"}));
    EXPECT_EQ(readOnce(), activityIDs(list.last()));
    EXPECT_EQ(changes.count(), 2u);
    EXPECT_EQ(changes.last(), 4);

    database->execute("UPDATE activities SET is_processed = 1 WHERE id = 'YTE';");
    settle();
    EXPECT_EQ(readOnce(), (std::vector<std::string>{"YTU"}));
    EXPECT_EQ(changes.count(), 3u);
    EXPECT_EQ(changes.last(), 3);

    // A row that no longer decodes is left out of the read as out of the publisher's list.
    database->execute("UPDATE activities SET json = '[]' WHERE id = 'YTU';");
    settle();
    EXPECT_TRUE(readOnce().empty());
    EXPECT_EQ(readOnce(), activityIDs(list.last()));
    EXPECT_EQ(changes.count(), 4u) << "a change that leaves the count as it was is sent all the same";
    EXPECT_EQ(changes.failure(), nullptr);
}

TEST_F(QueuePublishersTests, OffsetsArePublishedOnceEveryKindHasBeenRead) {
    Recorder offsets(ActivitiesPublisher::nextActivityOffsets(database));
    ASSERT_EQ(offsets.count(), 1u);
    EXPECT_TRUE(offsets.last().isEmpty());

    database->execute("INSERT INTO sync_offsets VALUES ('YWNj', 'account', 4), ('ZGV2', 'device', 5), "
                      "('dGwx', 'timeline', 6), ('not an id', 'timeline', 7), ('dGwy', 'timeline', 8);");
    settle();
    const auto last = offsets.last();
    EXPECT_EQ(last.accountOffsets, (ActivitiesPublisher::OffsetMap{{id("YWNj"), 4}}));
    EXPECT_EQ(last.deviceOffsets, (ActivitiesPublisher::OffsetMap{{id("ZGV2"), 5}}));
    EXPECT_EQ(last.timelineOffsets, (ActivitiesPublisher::OffsetMap{{id("dGwx"), 6}, {id("dGwy"), 8}}))
        << "a row that is no identifier is left out";
    EXPECT_FALSE(last.isEmpty());
    EXPECT_EQ(offsets.failure(), nullptr);
}

TEST_F(QueuePublishersTests, DownloadsAndProgressRows) {
    const auto download = [](std::string_view downloadID, std::string_view attachmentID, std::int64_t time,
                             std::optional<std::string> path = std::nullopt) {
        return Models::Download{id(downloadID), id(attachmentID), id("aXRlbQ"), std::move(path), date(time)};
    };
    Recorder creation(DownloadsPublisher::needingInProgressDownloadCreation(database));
    Recorder decryption(DownloadsPublisher::needingDecryption(database));
    EXPECT_TRUE(creation.last().empty());
    EXPECT_EQ(decryption.count(), 0u) << "silent while no file waits";

    const auto waiting = download("ZDE", "YTE", 2);
    const auto arrived = download("ZDI", "YTI", 1, "files/a");
    database->inTransaction([&](DatabaseProtocol& handle) {
        DownloadTable::insert(waiting, handle);
        DownloadTable::insert(arrived, handle);
        InProgressDownloadTable::insert({id("aXAx"), waiting.attachmentID, waiting.itemID, waiting.id, 0, 10, date(3)},
                                        handle);
        InProgressDownloadTable::insert({id("aXAy"), arrived.attachmentID, arrived.itemID, arrived.id, 0, 10, date(3)},
                                        handle);
    });
    settle();
    EXPECT_EQ(creation.last(), (std::vector{arrived})) << "a download with a path is listed whatever names it";
    EXPECT_EQ(decryption.count(), 0u) << "its decryption is under way";

    InProgressDownloadTable::deleteWithID(id("aXAy"), *database);
    settle();
    ASSERT_EQ(decryption.count(), 1u);
    EXPECT_EQ(decryption.last(), arrived);
    DownloadTable::insert(download("ZDM", "YTM", 5), *database);
    settle();
    EXPECT_EQ(decryption.count(), 1u) << "the same download is not sent twice";
    EXPECT_EQ(creation.last().size(), 2u);
    InProgressEncryptionTable::insert({id("ZW4"), id("YTk"), id("aXRlbQ"), id("c3Ax"), 1, 2, date(1)}, *database);

    Recorder progress(InProgressDownloadPublisher::inProgressDownload(waiting.attachmentID, database));
    Recorder encryption(InProgressEncryptionPublisher::forAttachment(id("YTk"), database));
    Recorder noUpload(InProgressUploadPublisher::inProgressUpload(id("YTk"), database));
    ASSERT_TRUE(progress.last());
    EXPECT_EQ(progress.last()->id, id("aXAx"));
    ASSERT_TRUE(encryption.last());
    EXPECT_EQ(encryption.last()->spaceID, id("c3Ax"));
    EXPECT_EQ(noUpload.last(), std::nullopt);

    // A progress row that does not decode is skipped without ending the stream.
    database->execute("UPDATE in_progress_downloads SET id = 'not an id';");
    settle();
    EXPECT_EQ(progress.last(), std::nullopt);
    EXPECT_EQ(progress.failure(), nullptr);
}

TEST_F(QueuePublishersTests, InProgressUploadsLeaveOutRowsThatDoNotDecode) {
    // Two rows (of two uploads) name one attachment.
    const auto attachmentID = id("YTE");
    for (auto [rowID, uploadID, time] : {std::tuple{"cjE", "dXE", 1}, {"cjI", "dXI", 2}}) {
        UploadTable::insert({id(uploadID), id(uploadID), id("aXRlbQ"), 42, Data{1}, "files/up", std::nullopt,
                             date(time), date(time)},
                            *database);
        InProgressUploadTable::insert({id(rowID), attachmentID, id("aXRlbQ"), id(uploadID), "files/up", 0, 42,
                                       date(time)},
                                      *database);
    }
    Recorder uploads(InProgressUploadPublisher::inProgressUploads(database));
    Recorder one(InProgressUploadPublisher::inProgressUpload(attachmentID, database));
    ASSERT_EQ(uploads.last().size(), 2u);
    EXPECT_EQ(uploads.last()[0].id, id("cjI")) << "newest first";
    EXPECT_TRUE(one.last());

    database->execute("UPDATE in_progress_uploads SET id = 'not an id' WHERE id = 'cjI';");
    settle();
    ASSERT_EQ(uploads.last().size(), 1u);
    EXPECT_EQ(uploads.last()[0].id, id("cjE"));
    ASSERT_TRUE(one.last());
    EXPECT_EQ(one.last()->id, id("cjE"));
}

TEST_F(QueuePublishersTests, PendingEmailOperationsOfASpace) {
    database->execute("INSERT INTO timelines VALUES ('dGwx', 'c3Ax', NULL, 0, 0, 1, 0);");
    Recorder create(OutgoingActivitiesPublisher::hasPendingCreateSpaceEmail(id("c3Ax"), database));
    Recorder remove(OutgoingActivitiesPublisher::hasPendingRemoveSpaceEmail(id("c3Ax"), database));
    Recorder regenerate(OutgoingActivitiesPublisher::hasPendingRegenerateSpaceEmail(id("c3Ax"), database));
    Recorder noTimeline(OutgoingActivitiesPublisher::hasPendingCreateSpaceEmail(id("c3Ay"), database));
    EXPECT_FALSE(create.last());

    const auto insert = [&](const char* rowID, const char* type, int failed) {
        database->execute(std::string("INSERT INTO outgoing_activities (id, type, json, timeline_id, created_at, "
                                      "attempt_count, is_failed) VALUES ('") +
                          rowID + "', '" + type + "', '{}', 'dGwx', '2024-01-01T00:00:00.000000Z', 0, " +
                          std::to_string(failed) + ");");
    };
    insert("b2Ex", "create_space_email", 1);
    settle();
    EXPECT_FALSE(create.last()) << "a failed operation is not pending";
    insert("b2Ey", "create_space_email", 0);
    insert("b2Ez", "regenerate_space_email", 0);
    settle();
    EXPECT_TRUE(create.last());
    EXPECT_FALSE(remove.last());
    EXPECT_TRUE(regenerate.last());
    EXPECT_FALSE(noTimeline.last());
}

TEST_F(QueuePublishersTests, NotStartedTurnsWaitForTheirRetryOnTheScheduler) {
    using Retry = Models::SmartDocument::TurnRetry;
    const auto metadata = [](std::optional<Retry> retry) {
        return Models::SmartDocumentUploadMetadata{1,
                                                   Models::SmartDocument::Provider::defaultProvider(),
                                                   {Models::SmartDocument::User::device(id("ZGV2")), "Hi"},
                                                   id("bWVzc2FnZQ"),
                                                   std::nullopt,
                                                   "prompt",
                                                   "Be brief",
                                                   std::nullopt,
                                                   std::nullopt,
                                                   std::nullopt,
                                                   std::nullopt,
                                                   std::move(retry)};
    };
    const auto queued = [&](std::string_view uploadID, std::int64_t time, std::optional<Retry> retry) {
        return Models::SmartDocumentUpload{id(uploadID), id(uploadID), id("aXRlbQ"), metadata(std::move(retry)),
                                           "uploads/x", 10, date(time), std::nullopt};
    };
    const Date now = date(1'000'000'000);
    const auto later = queued("dUI", 1, Retry{1, 3, now + std::chrono::seconds(30), "timeout"});
    const auto due = queued("dUE", 2, Retry{1, 3, now - std::chrono::seconds(5), "timeout"});
    const auto plain = queued("dUM", 3, Retry{1, 3, Date::min(), "at the start of time"});
    const auto answered = queued("dUQ", 4, std::nullopt);
    for (const auto& upload : {later, due, plain, answered}) SmartDocumentUploadTable::insert(upload, *database);
    SmartDocumentUploadTable::updateResponseData(Data{7}, answered.id, *database);

    auto scheduler = CombineExtensions::TestScheduler::make(CombineExtensions::TestScheduler::Time{});
    Recorder notStarted(SmartDocumentUploadsPublisher::notStartedUploads(database, scheduler, now));
    Recorder completed(SmartDocumentUploadsPublisher::completedUploads(database));
    EXPECT_EQ(notStarted.count(), 0u) << "delivered on the scheduler";
    scheduler->advance(std::chrono::seconds(0));
    ASSERT_EQ(notStarted.count(), 1u);
    EXPECT_EQ(notStarted.last(), (std::vector{due, plain}));
    ASSERT_EQ(completed.count(), 1u);
    ASSERT_EQ(completed.last().size(), 1u);
    EXPECT_EQ(completed.last()[0].id, answered.id);

    scheduler->advance(std::chrono::seconds(29));
    EXPECT_EQ(notStarted.count(), 1u);
    scheduler->advance(std::chrono::seconds(1));
    ASSERT_EQ(notStarted.count(), 2u) << "the retried turn at its time, without a database change";
    EXPECT_EQ(notStarted.last(), (std::vector{later, due, plain}));
    scheduler->advance(std::chrono::seconds(60));
    EXPECT_EQ(notStarted.count(), 2u);

    // A row that does not decode is left out (and logged) while the others go on; the stream stays alive.
    database->execute("UPDATE smart_document_uploads SET metadata = '[]' WHERE id = 'dUE';");
    database->execute("UPDATE smart_document_uploads SET metadata = '[]' WHERE id = 'dUQ';");
    settle();
    scheduler->advance(std::chrono::seconds(0));
    EXPECT_EQ(notStarted.last(), (std::vector{later, plain}));
    EXPECT_EQ(notStarted.failure(), nullptr);
    EXPECT_FALSE(notStarted.isFinished());
    EXPECT_TRUE(completed.last().empty());
    EXPECT_FALSE(completed.isFinished());

    // A failing query ends both with its error, not as if the queue were empty.
    database->execute("DROP TABLE in_progress_smart_document_uploads;");
    settle();
    scheduler->advance(std::chrono::seconds(0));
    EXPECT_TRUE(failureAs<SQLite::SQLiteError>(notStarted.failure()));
    database->execute("DROP TABLE smart_document_uploads;");
    settle();
    EXPECT_TRUE(failureAs<SQLite::SQLiteError>(completed.failure()));
}

}  // namespace
}  // namespace quoril::Database

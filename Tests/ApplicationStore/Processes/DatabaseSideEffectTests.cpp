#include "ApplicationStore/Processes/DatabaseSideEffect.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using namespace std::chrono_literals;
using Event = DatabaseSideEffect::DatabaseEvent;

class DatabaseSideEffectTest : public WorkflowFixture {
public:
    FileSystem fileSystem{directory.path() / "container"};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    const Models::CurrentUser user = accountUser();
    struct Recorded {
        std::mutex mutex;
        std::vector<Event> events;
        std::vector<std::string> calls;
    };
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    AnyCancellable watching;
    std::int64_t failedCount = 0;

    std::shared_ptr<DatabaseSideEffect> sideEffect() {
        auto record = [recorded = recorded](std::string kind) {
            return [recorded, kind](Identifier id) -> Task<void> {
                std::lock_guard lock(recorded->mutex);
                recorded->calls.push_back(kind + ":" + id.base64URLEncodedString());
                co_return;
            };
        };
        LocalDeletionClients clients{
            .cancelImports =
                [recorded = recorded](const std::vector<Identifier>& ids) {
                    std::lock_guard lock(recorded->mutex);
                    for (const auto& id : ids) recorded->calls.push_back("import:" + id.base64URLEncodedString());
                },
            .deleteSpotlightEntries = [](std::vector<Identifier>) -> Task<void> { co_return; },
            .cancelDownload = record("download"),
            .cancelUpload = record("upload"),
            .cancelSmartDocumentUpload = record("smart-upload"),
        };
        auto made = DatabaseSideEffect::make({.database = database,
                                              .fileSystem = fileSystem,
                                              .clients = clients,
                                              .authentication = authentication,
                                              .settings = LocalEnvironment::SettingsStore::fake(),
                                              .clock = clock});
        watching = made->events() | sink([recorded = recorded](Event event) {
                       std::lock_guard lock(recorded->mutex);
                       recorded->events.push_back(std::move(event));
                   });
        return made;
    }
    std::vector<Event> events() {
        std::lock_guard lock(recorded->mutex);
        return recorded->events;
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(recorded->mutex);
        return recorded->calls;
    }
    void signIn() { authentication.setCurrentUser(*user.account(), user.device()); }

    // A file attachment whose upload encoding failed, of a new item held by the given spaces.
    Models::Attachment failed(const std::vector<Identifier>& spaceIDs,
                              Models::Attachment::UploadEncodingState state = Models::Attachment::UploadEncodingState::failed) {
        auto owner = item();
        for (const auto& spaceID : spaceIDs)
            AddItemsToSpaceWorkflow::run({owner.id}, spaceID, Models::DayDate::fromString("2026-12-17"), *database);
        // Later ones are updated later: the failed list is ordered by the last update.
        const Date created(std::chrono::seconds(1'700'000'000 + failedCount++));
        Models::Attachment made = Models::Testing::sampleAttachment();
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.createdByDeviceID = device().id;
        made.key = Encryption::Symmetric::makeKey();
        made.uploadEncodingState = state;
        made.createdAt = created;
        made.updatedAt = created;
        made.file = Models::AttachmentFile{made.id, UTTypeExtensions::UTType::pdf(), 10,
                                           Models::AttachmentFile::State::incomplete, Data{1, 2}, 65536, 1,
                                           std::nullopt, created};
        Database::AttachmentTable::insert(made, *database);
        return made;
    }
    // Lets each quiet time of the failed list pass (the delayed start of the uploads waits beside it) until
    // the condition holds.
    bool passQuietTimeUntil(const std::function<bool()>& done) {
        for (int round = 0; round < 100 && !done(); ++round) {
            clock->waitForPending(2, 100ms);
            clock->advance(DatabaseSideEffect::reimportQuietTime);
        }
        return done();
    }
    static const ReimportAttachmentsInfo* infoFor(const std::vector<ReimportAttachmentsInfo>& infos,
                                                  const Identifier& spaceID) {
        for (const auto& info : infos)
            if (info.spaceID == spaceID) return &info;
        return nullptr;
    }
    std::vector<ReimportAttachmentsInfo> reimports() {
        std::vector<ReimportAttachmentsInfo> all;
        for (const auto& event : events())
            if (const auto* start = std::get_if<DatabaseSideEffect::StartReimportingFileAttachments>(&event))
                all.insert(all.end(), start->infos.begin(), start->infos.end());
        return all;
    }
};

// Failed encodings are handed out once, grouped by the first space by name; an item in no space is not
// handed out but deleted locally, with its imports cancelled.
TEST_F(DatabaseSideEffectTest, HandsOutFailedEncodingsOnceBySpaceAndDeletesThoseInNoSpace) {
    const auto alpha = space(user, 0, "Alpha");
    const auto work = space(user, 0, "Work");
    const auto home = space(user, 0, "Home");
    const auto first = failed({alpha.id});
    const auto second = failed({work.id, home.id});
    const auto third = failed({alpha.id});
    const auto orphan = failed({});

    auto effect = sideEffect();
    signIn();
    ASSERT_TRUE(passQuietTimeUntil([&] { return reimports().size() == 2; }));
    ASSERT_EQ(events().size(), 1u);
    const auto infos = reimports();
    const auto* inAlpha = infoFor(infos, alpha.id);
    const auto* inHome = infoFor(infos, home.id);
    ASSERT_TRUE(inAlpha && inHome);
    ASSERT_EQ(inAlpha->attachments.size(), 2u);
    EXPECT_EQ(inAlpha->attachments[0].id, first.id);
    EXPECT_EQ(inAlpha->attachments[1].id, third.id);
    ASSERT_EQ(inHome->attachments.size(), 1u);
    EXPECT_EQ(inHome->attachments[0].id, second.id);

    // A change of the list hands out only what is new.
    const auto fourth = failed({work.id});
    ASSERT_TRUE(passQuietTimeUntil([&] { return reimports().size() == 3; }));
    ASSERT_EQ(reimports()[2].attachments.size(), 1u);
    EXPECT_EQ(reimports()[2].attachments[0].id, fourth.id);
    EXPECT_EQ(reimports()[2].spaceID, work.id);

    // The orphan task reads the lists published after it began: with this change the item in no space goes,
    // its imports cancelled; what was handed out is never taken for an orphan.
    ASSERT_TRUE(quoril::testing::eventually([&] { return !Database::ItemTable::getForID(orphan.itemID, *database); }));
    EXPECT_TRUE(quoril::testing::eventually(
        [&] { return calls() == std::vector<std::string>{"import:" + orphan.id.base64URLEncodedString()}; }));
    for (const auto& kept : {first, second, third, fourth})
        EXPECT_TRUE(Database::ItemTable::getForID(kept.itemID, *database));
}

// A share request answers with the link's URL, making the link once: a second request uses the stored one.
TEST_F(DatabaseSideEffectTest, ShareSpaceMakesTheLinkOnceAndAnswersWithItsURL) {
    const auto shared = space(user, 0, "Trip");
    auto effect = sideEffect();
    effect->receive(DatabaseSideEffect::ShareSpace{shared.id});
    effect->receive(DatabaseSideEffect::ShareSpace{shared.id});
    ASSERT_TRUE(quoril::testing::eventually([&] { return events().size() == 2; }));
    const auto timeline = Database::TimelineTable::getForSpaceID(shared.id, *database);
    ASSERT_TRUE(timeline);
    const auto link = Database::TimelineLinkTable::getForTimelineID(timeline->id, *database);
    ASSERT_TRUE(link);
    EXPECT_EQ(count("timeline_links"), 1);
    const auto expected = AppURL(AppURL::TimelineLink{link->id, link->symmetricKey, std::nullopt})
                              .url(LocalEnvironment::SettingsStore::fake());
    for (const auto& event : events()) {
        const auto* modal = std::get_if<DatabaseSideEffect::ShowShareSpaceModal>(&event);
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->spaceID, shared.id);
        EXPECT_EQ(modal->url, expected);
    }

    // A space without a timeline: nothing is sent.
    effect->receive(DatabaseSideEffect::ShareSpace{Identifier::random(16)});
    effect->receive(DatabaseSideEffect::ShareSpace{shared.id});
    ASSERT_TRUE(quoril::testing::eventually([&] { return events().size() == 3; }));
}

// Due uploads are handed out five seconds after the start, in list order.
TEST_F(DatabaseSideEffectTest, DueUploadsAreHandedOutAfterTheStartDelay) {
    const Date past(std::chrono::seconds(1'600'000'000));
    std::vector<Identifier> ids;
    for (int i = 0; i < 3; ++i) {
        const auto uploaded = failed({}, Models::Attachment::UploadEncodingState::finished);
        Models::Upload upload{Identifier::random(16), uploaded.id, uploaded.itemID, 10, Data(40, 1),
                              "uploads/" + std::to_string(i), std::nullopt, past + std::chrono::seconds(i), past};
        Database::UploadTable::insert(upload, *database);
        ids.push_back(upload.id);
    }
    auto effect = sideEffect();
    signIn();
    // The delayed start is scheduled beside the first quiet time of the failed list, in either order.
    for (int round = 0; round < 100 && events().size() < 3; ++round) {
        clock->waitForPending(1, 100ms);
        clock->advance(1s);
    }
    ASSERT_GE(events().size(), 3u);
    std::vector<Identifier> started;
    for (const auto& event : events())
        if (const auto* start = std::get_if<DatabaseSideEffect::StartUpload>(&event)) started.push_back(start->upload.id);
    EXPECT_EQ(std::vector<Identifier>(started.begin(), started.begin() + 3), ids);
}

// An upload refused for a missing space goes; its item goes too when no space holds it, with its imports
// cancelled; an unknown upload changes nothing and reports nothing.
TEST_F(DatabaseSideEffectTest, AnUploadToAMissingSpaceIsRemovedWithItsItemWhenNoSpaceHoldsIt) {
    const auto kept = space(user, 0, "Kept");
    const auto held = failed({kept.id}, Models::Attachment::UploadEncodingState::finished);
    const auto alone = failed({}, Models::Attachment::UploadEncodingState::finished);
    const Date now(std::chrono::seconds(1'700'000'000));
    const auto uploadOf = [&](const Models::Attachment& attachment) {
        Models::Upload upload{Identifier::random(16), attachment.id, attachment.itemID, 10, Data(40, 1), "uploads/x",
                              std::nullopt, now, now};
        Database::UploadTable::insert(upload, *database);
        return upload.id;
    };
    auto effect = sideEffect();

    MainLoop::runUntilComplete(effect->deleteUploadToMissingSpace(Identifier::random(16)));
    EXPECT_EQ(count("uploads"), 0);

    MainLoop::runUntilComplete(effect->deleteUploadToMissingSpace(uploadOf(held)));
    EXPECT_EQ(count("uploads"), 0);
    EXPECT_TRUE(Database::ItemTable::getForID(held.itemID, *database));
    EXPECT_TRUE(calls().empty());

    MainLoop::runUntilComplete(effect->deleteUploadToMissingSpace(uploadOf(alone)));
    EXPECT_FALSE(Database::ItemTable::getForID(alone.itemID, *database));
    EXPECT_EQ(calls(), std::vector<std::string>{"import:" + alone.id.base64URLEncodedString()});
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore

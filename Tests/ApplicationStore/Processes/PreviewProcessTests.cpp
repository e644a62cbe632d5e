// The preview process on a real SQLite file with a scripted preview client: what one preview stores and
// removes for each outcome, that a preview computed from a stale copy keeps edits made meanwhile, the order
// of the link consumers, and the running process's routing and worker limits.
#include "ApplicationStore/Processes/PreviewProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Localization/Localization.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::AttachmentEncryptedMetadata;
using Kind = Models::AttachmentNeedingProcessing::Kind;

class PreviewProcessTest : public WorkflowFixture {
public:
    Models::Attachment queued(AttachmentEncryptedMetadata metadata, std::int64_t second = 0) {
        auto owner = item();
        auto made = Models::Testing::sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                                      std::move(metadata));
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.key = Encryption::Symmetric::makeKey();
        made.createdAt = Date(std::chrono::seconds(1'700'000'000 + second));
        made.updatedAt = made.createdAt;
        Database::AttachmentTable::insert(made, *database);
        Database::AttachmentNeedingProcessingTable::insertOrIgnore({made.id, Kind::thumbnail, made.createdAt},
                                                                   *database);
        database->write("DELETE FROM outgoing_activities;");
        return made;
    }
    Models::Attachment stored(const Models::Attachment& attachment) {
        return *Database::AttachmentTable::getForID(attachment.id, *database);
    }
    std::int64_t quality(const Models::Attachment& attachment) {
        return Database::ItemTable::getForID(attachment.itemID, *database)->encryptedMetadata.thumbnailQuality();
    }
    std::int64_t jobs() { return count("attachments_needing_processing"); }

    struct Imported {
        std::vector<LocalAsset> assets;
        Identifier spaceID;
    };
    std::shared_ptr<PreviewProcess> process(
        Previews::PreviewClient client, bool verbose,
        Authentication::Authentication authentication = Authentication::Authentication::temporary()) {
        return PreviewProcess::make(
            {.database = database,
             .features = Features::configured(verbose ? FeatureFlags::verboseErrors() : FeatureFlags{}),
             .fileSystem = FileSystem(directory.path() / "container"),
             .previewClient = std::move(client),
             .perform =
                 [this](UIAction action) {
                     std::lock_guard lock(mutex);
                     shown.push_back(std::get<iOSAppAction>(action).get<iOSAppAction::ShowError>().error);
                 },
             .importLocalAssets = [this](std::vector<LocalAsset> assets, Identifier spaceID) -> Task<void> {
                 std::lock_guard lock(mutex);
                 imports.push_back({std::move(assets), spaceID});
                 co_return;
             },
             .application = ApplicationClient::ApplicationClient::alwaysActive(),
             .authentication = std::move(authentication),
             .runningState = RunningState::noop(),
             .delay = []() -> Task<void> { co_return; }});
    }

    std::mutex mutex;
    std::vector<std::exception_ptr> shown;
    std::vector<Imported> imports;
};

Previews::PreviewClient::Preview previewInto(Identifier spaceID, std::int64_t quality, std::size_t assets) {
    Previews::PreviewClient::Preview made{{}, spaceID, std::nullopt, quality};
    for (std::size_t index = 0; index < assets; ++index) {
        made.assets.emplace_back(
            LocalAsset::Note{Identifier::random(16), "thumb", "", Identifier::random(16), std::nullopt});
    }
    return made;
}

// Each outcome of the generator and of the writes: what is stored, imported, logged and shown; the queue
// entry goes in every case.
TEST_F(PreviewProcessTest, EachOutcomeIsStoredOrReportedAndTheEntryGoesAlways) {
    enum class Outcome { preview, emptyPreview, none, generatorFails, attachmentGone };
    struct Case {
        const char* label;
        Outcome outcome;
        bool verbose;
        bool written;
        std::size_t imported;
        bool logged;
        bool shownToUser;
    };
    const std::vector<Case> cases{
        {"preview", Outcome::preview, false, true, 2, false, false},
        {"empty preview still imports", Outcome::emptyPreview, false, true, 0, false, false},
        {"no preview", Outcome::none, true, false, std::size_t(-1), false, false},
        {"generator fails quietly", Outcome::generatorFails, false, false, std::size_t(-1), true, false},
        {"generator fails verbosely", Outcome::generatorFails, true, false, std::size_t(-1), true, true},
        {"attachment gone before the write", Outcome::attachmentGone, true, false, std::size_t(-1), true, true},
    };
    const auto spaceID = Identifier::random(16);
    const auto user = accountUser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        shown.clear();
        imports.clear();
        auto attachment = queued(AttachmentEncryptedMetadata::file("scan.pdf"));
        Previews::PreviewClient client;
        client.generate = [&](Models::Attachment& copy) -> Task<std::optional<Previews::PreviewClient::Preview>> {
            copy.metadata.setBlurHash("LEHV6nWB2yk8");
            copy.metadata.setDimensions(Models::Dimensions{640, 480});
            switch (c.outcome) {
                case Outcome::preview: co_return previewInto(spaceID, 3, 2);
                case Outcome::emptyPreview: co_return previewInto(spaceID, 3, 0);
                case Outcome::none: co_return std::nullopt;
                case Outcome::generatorFails: throw Error("PreviewError", 9, "unreadable");
                case Outcome::attachmentGone:
                    database->write("DELETE FROM attachments WHERE id=:id;", {{"id", SQLite::sqliteValue(copy.id)}});
                    co_return previewInto(spaceID, 3, 1);
            }
            co_return std::nullopt;
        };
        auto previews = process(client, c.verbose);
        LogCapture log;
        MainLoop::runUntilComplete(previews->preview(attachment, user));

        EXPECT_EQ(jobs(), 0);
        if (c.outcome != Outcome::attachmentGone) {
            EXPECT_EQ(stored(attachment).metadata.blurHash().has_value(), c.written);
            EXPECT_EQ(quality(attachment), c.written ? 3 : 0);
        }
        if (c.imported == std::size_t(-1)) {
            EXPECT_TRUE(imports.empty());
        } else {
            ASSERT_EQ(imports.size(), 1u);
            EXPECT_EQ(imports[0].assets.size(), c.imported);
            EXPECT_EQ(imports[0].spaceID, spaceID);
        }
        EXPECT_EQ(log.contains("update attachment with preview error"), c.logged);
        ASSERT_EQ(shown.size(), c.shownToUser ? 1u : 0u);
        if (c.shownToUser) {
            try {
                std::rethrow_exception(shown[0]);
            } catch (const UpdateAttachmentError& error) {
                EXPECT_EQ(error.errorDescription(), Localization::localized("save_preview_error_description"));
                EXPECT_TRUE(error.innerError());
            }
        }
    }
}

// The user renames a note while its preview renders: the preview's own member is merged in and the new name
// and text stay.
TEST_F(PreviewProcessTest, APreviewOfAStaleCopyKeepsTheEditsMadeMeanwhile) {
    const auto user = accountUser();
    auto note = queued(AttachmentEncryptedMetadata::note("Plan", "Plan\nfirst"));
    Previews::PreviewClient client;
    client.generate = [&](Models::Attachment& copy) -> Task<std::optional<Previews::PreviewClient::Preview>> {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            UpdateAttachmentWorkflow::updateNote("Plan B", "Plan B\nsecond", 5, std::nullopt, copy.id, user.device().id,
                                                 std::nullopt, transaction);
        });
        auto json = copy.encryptedMetadata.json();
        json.set("page_count", JSON(std::int64_t{2}));
        copy.encryptedMetadata = AttachmentEncryptedMetadata::fromNormalizedJSON(json);
        co_return previewInto(Identifier::random(16), 1, 0);
    };
    auto previews = process(client, true);
    MainLoop::runUntilComplete(previews->preview(note, user));
    const auto after = stored(note).encryptedMetadata;
    EXPECT_EQ(after.text("name"), std::optional<std::string>("Plan B"));
    EXPECT_EQ(after.text("text"), std::optional<std::string>("Plan B\nsecond"));
    EXPECT_EQ(after.integer("page_count"), std::optional<std::int64_t>(2));
    EXPECT_TRUE(shown.empty());
}

TEST_F(PreviewProcessTest, LinksAreTakenNewestUpdateFirstThenNewestCreationThenGreaterIdentifier) {
    auto at = [](std::int64_t updated, std::int64_t created, const char* id) {
        auto made = Models::Testing::sampleAttachment();
        made.id = Identifier::fromBase64URLEncoded(id);
        made.updatedAt = Date(std::chrono::seconds(updated));
        made.createdAt = Date(std::chrono::seconds(created));
        return made;
    };
    std::vector<Models::Attachment> list{at(1, 1, "QQ"), at(2, 1, "Qg"), at(1, 2, "Qw"), at(1, 2, "RA")};
    std::sort(list.begin(), list.end(), PreviewProcess::isNewer);
    std::vector<std::string> order;
    for (const auto& attachment : list) order.push_back(attachment.id.base64URLEncodedString());
    EXPECT_EQ(order, (std::vector<std::string>{"Qg", "RA", "Qw", "QQ"}));
}

// The running process: every queued attachment previewed once, each on its kind's consumer, never more than
// two integration links, two links and one other attachment at once.
TEST_F(PreviewProcessTest, TheRunningProcessRoutesEachKindWithinItsWorkerLimit) {
    std::map<std::string, int> running, most;
    std::map<Identifier, int> previewed;
    const auto kindOf = [](const Models::Attachment& attachment) -> std::string {
        if (attachment.integrationURL()) return "integration";
        return attachment.isLink() ? "link" : "other";
    };
    Previews::PreviewClient client;
    client.generate = [&](Models::Attachment& copy) -> Task<std::optional<Previews::PreviewClient::Preview>> {
        const auto kind = kindOf(copy);
        {
            std::lock_guard lock(mutex);
            ++previewed[copy.id];
            most[kind] = std::max(most[kind], ++running[kind]);
        }
        // Give the other workers of the list a chance to overlap.
        for (int spin = 0; spin < 1000; ++spin) std::this_thread::yield();
        {
            std::lock_guard lock(mutex);
            --running[kind];
        }
        co_return std::nullopt;
    };
    std::vector<Models::Attachment> all;
    for (int index = 0; index < 5; ++index) {
        all.push_back(queued(AttachmentEncryptedMetadata::link(
            *URL::fromString("https://github.com/owner/repo/pull/" + std::to_string(index + 1)), std::nullopt,
            std::nullopt, std::nullopt)));
        all.push_back(
            queued(AttachmentEncryptedMetadata::link(*URL::fromString("https://example.com/" + std::to_string(index)),
                                                     std::nullopt, std::nullopt, std::nullopt)));
        all.push_back(queued(AttachmentEncryptedMetadata::file("f" + std::to_string(index) + ".pdf")));
    }
    auto authentication = Authentication::Authentication::temporary();
    auto previews = process(client, false, authentication);
    const auto user = accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    ASSERT_TRUE(quoril::testing::eventually([&] { return jobs() == 0; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(previewed.size(), all.size());
    for (const auto& attachment : all) EXPECT_EQ(previewed[attachment.id], 1);
    EXPECT_LE(most["integration"], 2);
    EXPECT_LE(most["link"], 2);
    EXPECT_EQ(most["other"], 1);
}

}  // namespace
}  // namespace quoril::ApplicationStore

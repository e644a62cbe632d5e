// The connector refresh on a real SQLite file: which visible links get a thumbnail job, and when the running
// process refreshes (after sync, then every period on a virtual clock).
#include "ApplicationStore/Processes/UpdateIntegrationsProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Models/Accounts/IntegrationData.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::AttachmentEncryptedMetadata;
using Models::IntegrationData;

const Date now(std::chrono::seconds(1'800'000'000));
const char* const slackLink = "https://team.slack.com/archives/C024BE91L/p1700000000000100";
const char* const githubLink = "https://github.com/owner/repo/pull/12";
const char* const figmaLink = "https://www.figma.com/design/abc/Board?node-id=1-2";

Models::CurrentAccount accountWith(std::vector<Models::IntegrationType> connected) {
    auto account = *accountUser().account();
    for (const auto& type : connected) {
        account.encryptedMetadata.setCredential(Models::IntegrationCredential::Data{.name = type, .accessToken = "t"});
    }
    return account;
}

class UpdateIntegrations : public WorkflowFixture {
public:
    // A top-level attachment of a new item, returned with its item's identifier.
    Models::Attachment stored(AttachmentEncryptedMetadata metadata, bool periodic = true) {
        auto owner = item();
        auto made = Models::Testing::sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                                      std::move(metadata));
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.key = Encryption::Symmetric::makeKey();
        made.needsPeriodicUpdate = periodic;
        Database::AttachmentTable::insert(made, *database);
        return made;
    }
    Models::Attachment link(const char* url, std::optional<std::chrono::seconds> age, bool periodic = true) {
        std::optional<IntegrationData> data;
        if (age) {
            data = IntegrationData::make(1, IntegrationData::ShowAs::data, std::nullopt, now - *age, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt);
        }
        return stored(AttachmentEncryptedMetadata::link(*URL::fromString(url), std::nullopt, std::nullopt, data),
                      periodic);
    }
    // The thumbnail jobs, each with its time.
    std::map<Identifier, Date> jobs() {
        std::map<Identifier, Date> found;
        for (const auto& row : database->read("SELECT * FROM attachments_needing_processing WHERE kind='thumbnail'")) {
            auto job = Database::AttachmentNeedingProcessingTable::fromRow(row);
            found.emplace(job.id, job.createdAt);
        }
        return found;
    }
    void queue(const std::vector<Models::Attachment>& visible, const Models::CurrentAccount& account) {
        std::vector<Identifier> itemIDs;
        for (const auto& attachment : visible) itemIDs.push_back(attachment.itemID);
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            UpdateIntegrationsProcess::queueIntegrationRefresh(itemIDs, account, now, transaction);
        });
    }
};

TEST_F(UpdateIntegrations, OnlyStaleReachableIntegrationLinksWantingUpdatesGetAJob) {
    using Models::IntegrationType;
    const auto account = accountWith({IntegrationType::slack, IntegrationType::github});
    struct Case {
        const char* label;
        Models::Attachment attachment;
        bool queued;
    };
    const std::vector<Case> cases{
        {"slack 61 s old", link(slackLink, std::chrono::seconds(61)), true},
        {"slack 60 s old", link(slackLink, std::chrono::seconds(60)), false},
        {"slack 59 s old", link(slackLink, std::chrono::seconds(59)), false},
        {"slack from the future", link(slackLink, std::chrono::seconds(-600)), false},
        {"github without data", link(githubLink, std::nullopt), true},
        {"figma without credentials", link(figmaLink, std::nullopt), false},
        {"not an integration link", link("https://example.com/a", std::nullopt), false},
        {"not wanting updates", link(githubLink, std::nullopt, false), false},
        {"a note", stored(AttachmentEncryptedMetadata::note("n", "n")), false},
    };
    std::vector<Models::Attachment> visible;
    for (const auto& c : cases) visible.push_back(c.attachment);
    queue(visible, account);
    const auto queued = jobs();
    for (const auto& c : cases) {
        EXPECT_EQ(queued.count(c.attachment.id), c.queued ? 1u : 0u) << c.label;
        if (c.queued) {
            EXPECT_EQ(queued.at(c.attachment.id), now) << c.label;
        }
    }

    // A link not on screen gets nothing; nothing visible inserts nothing.
    database->write("DELETE FROM attachments_needing_processing;");
    link(githubLink, std::nullopt);
    queue({}, account);
    EXPECT_TRUE(jobs().empty());

    // A job already queued keeps its own time.
    const auto waiting = link(githubLink, std::nullopt);
    const Date earlier = now - std::chrono::hours(5);
    Database::AttachmentNeedingProcessingTable::insert(
        {waiting.id, Models::AttachmentNeedingProcessing::Kind::thumbnail, earlier}, *database);
    queue({waiting}, account);
    EXPECT_EQ(jobs(), (std::map<Identifier, Date>{{waiting.id, earlier}}));
}

TEST_F(UpdateIntegrations, TheRunningProcessRefreshesAfterSyncThenEveryPeriodForAccountsOnly) {
    auto clock = std::make_shared<VirtualClock>();
    auto focus = FocusClient::production();
    auto notifier = SyncNotifier::production();
    auto setSyncing = notifier.setIsSyncing();
    setSyncing("sync", true);
    auto authentication = Authentication::Authentication::temporary();
    auto process = UpdateIntegrationsProcess::make({.database = database,
                                                    .focus = focus,
                                                    .syncNotifier = notifier,
                                                    .application = ApplicationClient::ApplicationClient::alwaysActive(),
                                                    .authentication = authentication,
                                                    .runningState = RunningState::noop(),
                                                    .delay = []() -> Task<void> { co_return; },
                                                    .clock = clock,
                                                    .now = [] { return now; }});
    const auto stale = link(githubLink, std::nullopt);
    focus.insertVisibleItemIDs({stale.itemID});

    // A device-only user has no connectors: nothing, period after period.
    authentication.setCurrentDevice(device());
    setSyncing("sync", false);
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(clock->waitForPending(1));
        clock->advance(UpdateIntegrationsProcess::refreshPeriod);
    }
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_TRUE(jobs().empty());
    authentication.removeCurrentUser();
    ASSERT_TRUE(quoril::testing::eventually([&] { return clock->pendingCount() == 0; }));

    // An account user: nothing while a sync runs, the first refresh once it ends, then one per period.
    setSyncing("sync", true);
    const auto account = accountWith({Models::IntegrationType::github});
    authentication.setCurrentUser(account, device());
    ASSERT_TRUE(quoril::testing::eventually(
        [&] { return process->state()->status().kind == ProcessState::StatusKind::activeAndSignedIn; }));
    EXPECT_TRUE(jobs().empty());
    setSyncing("sync", false);
    ASSERT_TRUE(quoril::testing::eventually([&] { return jobs().count(stale.id) == 1; }));
    database->write("DELETE FROM attachments_needing_processing;");
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(UpdateIntegrationsProcess::refreshPeriod - std::chrono::seconds(1));
    EXPECT_TRUE(jobs().empty());
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(quoril::testing::eventually([&] { return jobs().count(stale.id) == 1; }));

    // Signing out stops the loop: later periods queue nothing.
    authentication.removeCurrentUser();
    ASSERT_TRUE(quoril::testing::eventually([&] { return clock->pendingCount() == 0; }));
    database->write("DELETE FROM attachments_needing_processing;");
    clock->advance(UpdateIntegrationsProcess::refreshPeriod * 3);
    EXPECT_TRUE(jobs().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore

#include "ApplicationStore/Commands/AppUpdateCommands.hpp"
#include "ApplicationStore/Commands/BackgroundScheduling.hpp"

#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"

#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

AppUpdate update(std::string version, std::string title, bool inSection = false) {
    AppUpdate made{.version = std::move(version),
                   .features = std::nullopt,
                   .sections = std::nullopt,
                   .secondaryAction = std::nullopt};
    if (title.empty()) return made;
    AppUpdate::Feature feature{std::nullopt, std::move(title), "subtitle"};
    if (inSection) {
        made.sections = std::vector<AppUpdate::Section>{{"New", "blue", {feature}}};
    } else {
        made.features = std::vector<AppUpdate::Feature>{feature};
    }
    return made;
}

TEST(AppUpdateCommands, TheLastVersionWithNotesIsShownOnceItIsNotPresented) {
    const std::vector<AppUpdate> updates{update("2.1", "Older notes"), update("2.1", "Sectioned", true),
                                         update("2.1", ""), update("2.2", "Other"), update("2.1.1", "Patch")};
    struct Case {
        const char* name;
        std::string bundleVersion;
        std::vector<std::string> presented;
        std::optional<std::string> shownTitle;
    };
    for (const Case& c : {Case{"an empty entry is skipped for the one before it", "2.1", {}, "Sectioned"},
                          Case{"already presented", "2.1", {"2.0", "2.1"}, std::nullopt},
                          Case{"no entry for the version", "3.0", {}, std::nullopt},
                          Case{"a third number is another version", "2.1.1", {"2.1"}, "Patch"}}) {
        SCOPED_TRACE(c.name);
        auto store = LocalEnvironment::SecureStore::inMemory();
        for (const auto& version : c.presented) store.addPresentedWhatsNewVersion(version);
        RecordedActions recorded;
        LogCapture capture;
        MainLoop::runUntilComplete(Command::checkForAppUpdates(c.bundleVersion, store, updates, recorded.perform()));
        const auto shown = recorded.all<iOSAppAction::ShowAppUpdatesModal>();
        if (!c.shownTitle) {
            EXPECT_TRUE(recorded.actions().empty());
            EXPECT_FALSE(capture.contains("show app updates modal"));
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        const auto& notes = shown.front().update;
        const auto& title =
            notes.features ? notes.features->front().title : notes.sections->front().features.front().title;
        EXPECT_EQ(title, *c.shownTitle);
        EXPECT_TRUE(capture.contains("show app updates modal version=" + c.bundleVersion));
    }
}

TEST(AppUpdateCommands, PresentingRecordsTheVersionAndStoreFailuresAreShownAsTheyAre) {
    auto store = LocalEnvironment::SecureStore::inMemory();
    RecordedActions recorded;
    MainLoop::runUntilComplete(Command::setAppUpdatePresented(update("2.1", "Notes"), store, recorded.perform()));
    EXPECT_EQ(store.presentedWhatsNewVersions(), std::vector<std::string>{"2.1"});
    MainLoop::runUntilComplete(Command::checkForAppUpdates("2.1", store, {update("2.1", "Notes")}, recorded.perform()));
    EXPECT_TRUE(recorded.actions().empty());

    auto failing = LocalEnvironment::SecureStore::inMemory();
    failing.presentedWhatsNewVersions = []() -> std::vector<std::string> { throw std::runtime_error("locked"); };
    failing.addPresentedWhatsNewVersion = [](const std::string&) { throw std::runtime_error("locked"); };
    MainLoop::runUntilComplete(
        Command::checkForAppUpdates("2.1", failing, {update("2.1", "Notes")}, recorded.perform()));
    MainLoop::runUntilComplete(Command::setAppUpdatePresented(update("2.1", "Notes"), failing, recorded.perform()));
    const auto errors = recorded.all<iOSAppAction::ShowError>();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& shown : errors) EXPECT_EQ(describe(shown.error), "locked");
}

class BackgroundScheduling : public WorkflowFixture {};

TEST_F(BackgroundScheduling, OnlyWaitingWorkOfItsKindIsScheduled) {
    auto scheduled = std::make_shared<std::vector<std::string>>();
    auto client = BackgroundTaskClient::noop();
    client.scheduleSearchIndexTask = [scheduled]() -> Task<void> {
        scheduled->push_back("search-index");
        co_return;
    };
    client.scheduleTextExtractionTask = [scheduled]() -> Task<void> {
        scheduled->push_back("text-extraction");
        co_return;
    };
    auto runBoth = [&] {
        MainLoop::runUntilComplete(scheduleSearchIndexIfNeeded(database, client));
        MainLoop::runUntilComplete(scheduleTextExtractionIfNeeded(database, client));
    };
    runBoth();
    EXPECT_TRUE(scheduled->empty());

    // One attachment waiting for the search index only.
    database->execute("PRAGMA foreign_keys = OFF;");
    Database::AttachmentNeedingProcessingTable::insert(
        {Identifier::random(16), Models::AttachmentNeedingProcessing::Kind::searchIndexing,
         Date(std::chrono::seconds(1'700'000'000))},
        *database);
    runBoth();
    EXPECT_EQ(*scheduled, std::vector<std::string>{"search-index"});

    // A failing read schedules nothing and reports nothing.
    scheduled->clear();
    database->execute("DROP TABLE attachments_needing_processing;");
    runBoth();
    EXPECT_TRUE(scheduled->empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore

#include "ApplicationStore/Commands/ImportLocalAssetsCommands.hpp"

#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/StatusItemImport.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Helpers/SpaceSuggestionImage.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Localization/Localization.hpp"
#include "Platform/Log/Logger.hpp"
#include "UIKitResources/AppSuggestion.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::DayDate;

// Every import and donation, in the order they happened, from any thread.
class Recorder {
public:
    struct Import {
        std::string name;
        Identifier spaceID;
        std::optional<DayDate> day;
    };

    // Fails the assets whose name starts with "broken", after a pause that lets the others overtake.
    ImportClient::ImportClient importClient() {
        auto client = ImportClient::ImportClient::noop();
        client.importLocalAsset = [state = state_](LocalAsset asset, Identifier spaceID,
                                                   std::optional<DayDate> day) -> Task<void> {
            {
                std::lock_guard lock(state->mutex);
                state->imports.push_back({asset.name(), spaceID, day});
            }
            if (asset.name().starts_with("broken")) throw std::runtime_error("disk full");
            co_return;
        };
        return client;
    }
    struct Notification {
        std::string title;
        std::string body;
        std::optional<std::string> threadIdentifier;
        std::map<std::string, std::string> userInfo;
    };

    ApplicationClient::ApplicationClient application() {
        auto client = ApplicationClient::ApplicationClient::alwaysActive();
        client.donateIntent = [state = state_](ApplicationClient::AppIntent intent) {
            std::lock_guard lock(state->mutex);
            state->donations.push_back(std::move(intent));
            state->donated.notify_all();
        };
        client.scheduleLocalNotification = [state = state_](std::string title, std::string body,
                                                            std::optional<std::string> threadIdentifier,
                                                            std::map<std::string, std::string> userInfo) -> Task<void> {
            std::lock_guard lock(state->mutex);
            state->notifications.push_back(
                {std::move(title), std::move(body), std::move(threadIdentifier), std::move(userInfo)});
            co_return;
        };
        return client;
    }
    std::vector<Notification> notifications() const {
        std::lock_guard lock(state_->mutex);
        return state_->notifications;
    }
    std::vector<Import> imports() const {
        std::lock_guard lock(state_->mutex);
        return state_->imports;
    }
    std::vector<ApplicationClient::AppIntent> donations() const {
        std::lock_guard lock(state_->mutex);
        return state_->donations;
    }
    // Waits up to ten seconds for the count of donations; whether it was reached.
    bool waitForDonations(std::size_t count) const {
        std::unique_lock lock(state_->mutex);
        return state_->donated.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return state_->donations.size() >= count; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable donated;
        std::vector<Import> imports;
        std::vector<ApplicationClient::AppIntent> donations;
        std::vector<Notification> notifications;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ImportCommands : public PurgeFixture {
public:
    ImportCommands() {
        Database::SpaceTable::updateIsAccountSpace(true, accountSpace.id, *database);
        Database::SpaceTable::addItemsWithIDs({parentItem.id}, trip.id, std::nullopt, *database);
    }

    static LocalAsset note(std::string name, std::optional<Identifier> parentID = std::nullopt,
                           std::optional<Identifier> itemID = std::nullopt) {
        return LocalAsset(LocalAsset::Note{.id = Identifier::random(16),
                                           .name = std::move(name),
                                           .text = "text",
                                           .itemID = itemID.value_or(Identifier::random(16)),
                                           .parentID = std::move(parentID)});
    }
    // A note for the item already in the trip, under one of its attachments.
    LocalAsset child(std::string name) { return note(std::move(name), Identifier::random(16), parentItem.id); }

    std::int64_t createdItems() { return Database::UsageData::getRatingPromptMetrics(*database).createItemCount; }
    std::vector<DayDate> parentDays() {
        return Database::ItemMembershipTable::getForSpaceID(trip.id, parentItem.id, *database)->metadata.days();
    }

    // A stored low-quality PNG thumbnail of a new item's original, in the space, with its file on this device
    // when a path is given.
    Models::Attachment lowQualityThumbnail(const Identifier& spaceID, std::optional<std::string> relativePath) {
        const auto owner = item();
        Database::SpaceTable::addItemsWithIDs({owner.id}, spaceID, std::nullopt, *database);
        const auto original = attachment(owner.id, Models::AttachmentEncryptedMetadata::file("t.pdf"));
        auto made = attachment(owner.id, Models::AttachmentEncryptedMetadata::file("t.png"), original.id,
                               Models::AttachmentFile::State::complete, std::move(relativePath));
        database->write(
            "UPDATE attachments SET metadata = json_set(metadata, '$.type', 'lq_thumbnail') WHERE id = :id;",
            {{"id", SQLite::sqliteValue(made.id)}});
        database->write("UPDATE files SET kind = 'public.png' WHERE id = :id;", {{"id", SQLite::sqliteValue(made.id)}});
        return made;
    }

    const Models::CurrentUser user = deviceUser();
    const Models::Space trip = space(user, 0, "Trip");
    const Models::Space accountSpace = space(user, 0, "Mine");
    const Models::Item parentItem = item();
    Recorder recording;
};

// Whether the error is the import error whose text names the asset.
bool namesAsset(const std::exception_ptr& error, const std::string& name) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& caught) {
        if (caught.caseName() != "importAssetError") return false;
        return std::any_of(caught.userInfo().begin(), caught.userInfo().end(),
                           [&](const auto& entry) { return entry.second.find(name) != std::string::npos; });
    } catch (...) {
        return false;
    }
}

enum class Entry { primary, child, both, picker, brainstorm, createInPicker, createInShareExtension };

TEST_F(ImportCommands, EveryEntryPointImportsItsListIntoItsSpaceOnItsDay) {
    const auto today = ApplicationClient::today();
    const auto given = DayDate::fromString("2024-03-05");
    const auto shipped = UIKitResources::appSuggestionPNG();
    ASSERT_TRUE(shipped.has_value());

    const std::vector<LocalAsset> empty;
    const std::vector<LocalAsset> mixed{note("first"), child("attached"), note("second")};
    const std::vector<LocalAsset> childOnly{child("attached")};
    const std::vector<LocalAsset> failing{note("broken one"), note("fine")};

    struct Case {
        const char* name;
        Entry entry;
        const std::vector<LocalAsset>& assets;
        std::optional<DayDate> day;
        std::vector<std::string> actions;
        // "name space day" per import, the primaries (sorted: they run at once) before the children.
        std::vector<std::string> imports;
        std::optional<std::string> donatedName;
        std::int64_t counted;
    };
    const std::string myName = Localization::localized("app_intent_account_space_name");
    for (const Case& c : {
             Case{"primary, mixed, no day",
                  Entry::primary,
                  mixed,
                  std::nullopt,
                  {"didStartImportingLocalAssets"},
                  {"first trip today", "second trip today", "attached trip none"},
                  "Trip",
                  1},
             Case{"primary, children only",
                  Entry::primary,
                  childOnly,
                  given,
                  {"didStartImportingLocalAssets"},
                  {"attached trip none"},
                  "Trip",
                  0},
             Case{"primary, empty",
                  Entry::primary,
                  empty,
                  std::nullopt,
                  {"didStartImportingLocalAssets"},
                  {},
                  "Trip",
                  0},
             Case{"primary, one fails",
                  Entry::primary,
                  failing,
                  given,
                  {"didStartImportingLocalAssets", "showError"},
                  {"broken one trip given", "fine trip given"},
                  "Trip",
                  1},
             Case{"child, mixed: no day for anyone",
                  Entry::child,
                  mixed,
                  std::nullopt,
                  {"didStartImportingLocalAssets"},
                  {"first trip none", "second trip none", "attached trip none"},
                  std::nullopt,
                  1},
             Case{"child, children only",
                  Entry::child,
                  childOnly,
                  std::nullopt,
                  {"didStartImportingLocalAssets"},
                  {"attached trip none"},
                  std::nullopt,
                  0},
             Case{"child, empty",
                  Entry::child,
                  empty,
                  std::nullopt,
                  {"didStartImportingLocalAssets"},
                  {},
                  std::nullopt,
                  0},
             Case{"both, mixed",
                  Entry::both,
                  mixed,
                  given,
                  {"didStartImportingLocalAssets", "didStartImportingLocalAssets"},
                  {"first trip given", "second trip given", "attached trip none"},
                  "Trip",
                  1},
             Case{"both, empty: nothing at all", Entry::both, empty, given, {}, {}, std::nullopt, 0},
             Case{"picker, mixed, a day",
                  Entry::picker,
                  mixed,
                  given,
                  {"didStartImportingLocalAssets", "selectDaySpace"},
                  {"first trip given", "second trip given", "attached trip none"},
                  "Trip",
                  1},
             Case{"picker, empty",
                  Entry::picker,
                  empty,
                  std::nullopt,
                  {"didStartImportingLocalAssets", "selectSpace"},
                  {},
                  "Trip",
                  1},
             Case{"brainstorm, one fails",
                  Entry::brainstorm,
                  failing,
                  std::nullopt,
                  {"didStartImportingLocalAssets", "selectSpace", "showError"},
                  {"broken one account today", "fine account today"},
                  myName,
                  1},
             Case{"brainstorm, empty, a day",
                  Entry::brainstorm,
                  empty,
                  given,
                  {"didStartImportingLocalAssets", "selectDaySpace"},
                  {},
                  myName,
                  1},
             Case{"new space from the picker",
                  Entry::createInPicker,
                  mixed,
                  std::nullopt,
                  {"didStartImportingLocalAssets", "selectSpace"},
                  {"first new today", "second new today", "attached new none"},
                  "Plans",
                  1},
             Case{"new space from the share extension",
                  Entry::createInShareExtension,
                  mixed,
                  std::nullopt,
                  {"importAssets"},
                  {},
                  "Plans",
                  1},
             Case{"new space from the share extension, a day",
                  Entry::createInShareExtension,
                  empty,
                  given,
                  {"importAssets"},
                  {},
                  "Plans",
                  1},
         }) {
        SCOPED_TRACE(c.name);
        recording = Recorder();
        const auto before = createdItems();
        RecordedActions recorded;
        std::vector<LocalAsset> primaries, children;
        for (const auto& asset : c.assets) (asset.parentID() ? children : primaries).push_back(asset);
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentDevice(user.device());
        const auto cache = Previews::PreviewCache::noop();
        switch (c.entry) {
            case Entry::primary:
                finish(Command::importPrimaryLocalAssets(c.assets, trip.id, c.day, recording.application(), database,
                                                         recording.importClient(), cache, recorded.perform()));
                break;
            case Entry::child:
                finish(Command::importChildLocalAssets(c.assets, trip.id, database, recording.importClient(),
                                                       recorded.perform()));
                break;
            case Entry::both:
                finish(Command::importLocalAssets(primaries, children, trip.id, c.day, recording.application(),
                                                  database, recording.importClient(), cache, recorded.perform()));
                break;
            case Entry::picker:
                finish(Command::importLocalAssetsFromIOSSpacePicker(
                    c.assets, trip.id, c.day, authentication, recording.application(), database,
                    recording.importClient(), cache, recorded.perform()));
                break;
            case Entry::brainstorm:
                MainLoop::runUntilComplete(Command::importLocalAssetsFromBrainstormWindow(
                    c.assets, Identifier::random(16), c.day, authentication, recording.application(), database,
                    recording.importClient(), cache, recorded.perform()));
                break;
            case Entry::createInPicker:
                finish(Command::createSpaceAndImportLocalAssetsFromIOSSpacePicker(
                    c.assets, "Plans", Models::Space::Theme::green(), c.day, recording.application(), authentication,
                    database, recording.importClient(), recorded.perform()));
                break;
            case Entry::createInShareExtension:
                finish(Command::createSpaceAndImportLocalAssetsFromBrevant(
                    c.assets, "Plans", Models::Space::Theme::green(), c.day, recording.application(), authentication,
                    database, recorded.perform()));
                break;
        }

        std::vector<std::string> names;
        std::optional<BrevantAction::ImportAssets> handedOn;
        for (const auto& action : recorded.actions()) {
            if (const auto* app = std::get_if<iOSAppAction>(&action)) {
                names.emplace_back(iOSAppAction::name(app->kind()));
            } else if (const auto* share = std::get_if<BrevantAction>(&action)) {
                handedOn = std::get<BrevantAction::ImportAssets>(share->value());
                names.emplace_back("importAssets");
            }
        }
        EXPECT_EQ(names, c.actions);

        // The space imported into: the created one is the only other.
        std::optional<Identifier> created;
        if (c.entry == Entry::createInPicker || c.entry == Entry::createInShareExtension) {
            const auto donations = recording.donations();
            ASSERT_EQ(donations.size(), 1u);
            created = donations.front().spaceID;
            const auto stored = Database::SpaceTable::getForID(*created, *database);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->name, "Plans");
        }
        const auto spaceName = [&](const Identifier& id) -> std::string {
            if (id == trip.id) return "trip";
            if (id == accountSpace.id) return "account";
            return id == created ? "new" : "unknown";
        };
        const auto dayName = [&](const std::optional<DayDate>& day) -> std::string {
            if (!day) return "none";
            if (*day == given) return "given";
            return *day == today ? "today" : day->stringValue();
        };
        std::vector<std::string> imports;
        for (const auto& import : recording.imports())
            imports.push_back(import.name + " " + spaceName(import.spaceID) + " " + dayName(import.day));
        const auto firstChild = std::find_if(imports.begin(), imports.end(),
                                             [](const std::string& import) { return import.starts_with("attached"); });
        EXPECT_TRUE(std::none_of(firstChild, imports.end(), [](const std::string& import) {
            return !import.starts_with("attached");
        })) << "a primary import after a child one";
        std::sort(imports.begin(), firstChild);
        EXPECT_EQ(imports, c.imports);

        const auto donations = recording.donations();
        if (c.donatedName) {
            ASSERT_EQ(donations.size(), 1u);
            EXPECT_EQ(donations.front().name, *c.donatedName);
            EXPECT_EQ(donations.front().thumbnail, shipped);
            EXPECT_EQ(spaceName(donations.front().spaceID),
                      c.entry == Entry::brainstorm ? "account" : (created ? "new" : "trip"));
        } else {
            EXPECT_TRUE(donations.empty());
        }
        EXPECT_EQ(createdItems() - before, c.counted);

        for (const auto& selected : recorded.all<iOSAppAction::SelectDaySpace>()) {
            ASSERT_TRUE(selected.daySpace.has_value());
            EXPECT_EQ(selected.daySpace->day(), given);
            EXPECT_TRUE(selected.daySpace->isAccountSpace);
        }
        for (const auto& shown : recorded.all<iOSAppAction::ShowError>()) {
            EXPECT_TRUE(namesAsset(shown.error, "broken one")) << describe(shown.error);
        }
        if (c.entry == Entry::createInShareExtension) {
            ASSERT_TRUE(handedOn.has_value());
            EXPECT_EQ(handedOn->assets, c.assets);
            EXPECT_EQ(handedOn->into, *created);
            EXPECT_EQ(handedOn->day, c.day);
        }
        // Each progress action carries its command's whole list.
        const auto started = recorded.all<iOSAppAction::DidStartImportingLocalAssets>();
        if (c.entry == Entry::both && started.size() == 2) {
            EXPECT_EQ(started[0].assets, primaries);
            EXPECT_EQ(started[1].assets, children);
        } else if (c.entry != Entry::both) {
            for (const auto& each : started) EXPECT_EQ(each.assets, c.assets);
        }
    }
    // The child imports gave the parent's item a day in the trip: today, read when the first of them ran.
    EXPECT_EQ(parentDays(), std::vector<DayDate>{today});
}

TEST_F(ImportCommands, AFailedDayForOneParentStopsTheChildImportBeforeAnythingHappens) {
    LogCapture logs;
    const auto stray = item();  // in no space
    RecordedActions recorded;
    finish(Command::importChildLocalAssets({child("attached"), note("lost", Identifier::random(16), stray.id)}, trip.id,
                                           database, recording.importClient(), recorded.perform()));
    EXPECT_TRUE(recorded.actions().empty());
    EXPECT_TRUE(recording.imports().empty());
    // The first parent's day went back with the transaction.
    EXPECT_TRUE(parentDays().empty());
    EXPECT_TRUE(logs.contains("could not import child local assets to space id=" + trip.id.description()));
    EXPECT_TRUE(logs.contains("missingItemMembership"));
}

TEST_F(ImportCommands, ASpaceThatCannotBePicturedIsNotOfferedButStillImportedInto) {
    lowQualityThumbnail(trip.id, "velmora/items/a/b/t.png");
    Previews::PreviewCache failing{
        .thumbnail = [](const Models::Attachment&) -> std::optional<Data> { throw std::runtime_error("unreadable"); }};
    RecordedActions recorded;
    finish(Command::importPrimaryLocalAssets({note("first")}, trip.id, std::nullopt, recording.application(), database,
                                             recording.importClient(), failing, recorded.perform()));
    EXPECT_TRUE(recording.donations().empty());
    ASSERT_EQ(recording.imports().size(), 1u);
    EXPECT_EQ(recording.imports().front().name, "first");
    EXPECT_EQ(recorded.names(), std::vector<std::string>{"didStartImportingLocalAssets"});
}

TEST_F(ImportCommands, AFailedCountIsLoggedAndFailsOnlyTheBrainstormImport) {
    database->write("DROP TABLE usage_data;");
    LogCapture logs;
    auto authentication = Authentication::Authentication::temporary();
    const auto brainstormID = Identifier::random(16);

    finish(Command::importPrimaryLocalAssets({note("first")}, trip.id, std::nullopt, recording.application(), database,
                                             recording.importClient(), Previews::PreviewCache::noop(),
                                             RecordedActions().perform()));
    EXPECT_TRUE(logs.contains("could not import primary local assets to space id=" + trip.id.description()));

    EXPECT_THROW(MainLoop::runUntilComplete(Command::importLocalAssetsFromBrainstormWindow(
                     {note("second")}, brainstormID, std::nullopt, authentication, recording.application(), database,
                     recording.importClient(), Previews::PreviewCache::noop(), RecordedActions().perform())),
                 std::exception);
    EXPECT_TRUE(logs.contains("could not import local assets from brainstorm window attachmentID=" +
                              brainstormID.description()));
    // Both imports happened before the count.
    EXPECT_EQ(recording.imports().size(), 2u);
}

TEST_F(ImportCommands, WithoutAnAccountSpaceTheBrainstormImportDoesNothing) {
    Database::SpaceTable::updateIsAccountSpace(false, accountSpace.id, *database);
    RecordedActions recorded;
    MainLoop::runUntilComplete(Command::importLocalAssetsFromBrainstormWindow(
        {note("first")}, Identifier::random(16), std::nullopt, Authentication::Authentication::temporary(),
        recording.application(), database, recording.importClient(), Previews::PreviewCache::noop(),
        recorded.perform()));
    EXPECT_TRUE(recorded.actions().empty());
    EXPECT_TRUE(recording.imports().empty());
    EXPECT_TRUE(recording.donations().empty());
}

TEST_F(ImportCommands, TheSuggestionPictureIsTheStoredThumbnailOrElseTheShippedOne) {
    const auto shipped = UIKitResources::appSuggestionPNG();
    ASSERT_TRUE(shipped.has_value());
    const Data png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    const Data jpeg{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    struct Case {
        const char* name;
        bool stored;
        std::optional<std::string> relativePath;
        std::optional<Data> cached;
        std::optional<Data> picture;
    };
    for (const Case& c : {
             Case{"no thumbnail", false, std::nullopt, png, shipped},
             Case{"a thumbnail without its file", true, std::nullopt, png, shipped},
             Case{"a thumbnail the cache has", true, "velmora/items/a/b/t.png", png, png},
             Case{"a thumbnail the cache lacks", true, "velmora/items/a/b/t.png", std::nullopt, shipped},
             Case{"a thumbnail that is no PNG", true, "velmora/items/a/b/t.jpg", jpeg, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const auto pictured = space(user, 0, "Pictured");
        std::optional<Identifier> asked;
        if (c.stored) lowQualityThumbnail(pictured.id, c.relativePath);
        Previews::PreviewCache cache{.thumbnail = [&](const Models::Attachment& attachment) {
            asked = attachment.id;
            return c.cached;
        }};
        EXPECT_EQ(appSuggestionImage(pictured, *database, cache), c.picture);
        EXPECT_EQ(asked.has_value(), c.stored && c.relativePath.has_value());
    }
}

TEST_F(ImportCommands, DroppedURLsBecomeItemsOfTheSpaceAndANotificationLinksThere) {
    const auto dropped = directory.path() / "dropped";
    std::filesystem::create_directories(dropped / "folder");
    std::ofstream(dropped / "a.txt") << "one";
    std::ofstream(dropped / "Saved.webloc")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>URL</key>)"
           R"(<string>https://example.org/page</string></dict></plist>)";
    const auto file = [&](const char* name) { return URL::fileURLWithPath((dropped / name).string(), false); };
    const auto web = *URL::fromString("https://example.com/path?q=1");
    const auto given = DayDate::fromString("2024-03-05");
    const auto today = ApplicationClient::today();
    const std::string title = Localization::localized("status_item_import_notification_title");

    struct Case {
        const char* name;
        std::vector<URL> urls;
        std::optional<Identifier> spaceID;  // none: the account space
        std::optional<DayDate> day;
        bool withoutAccountSpace;
        std::vector<std::string> imports;  // "name day", sorted
        std::optional<std::string> body;   // none: no notification
        std::vector<std::string> logged;
        bool showsNoSuchFile;
    };
    for (const Case& c : {
             Case{"a file, a missing one and a link",
                  {file("a.txt"), file("gone.pdf"), web},
                  trip.id,
                  given,
                  false,
                  {"a.txt given", "example.com given"},
                  Localization::localized("status_item_import_notification_multi_body_format", {"a.txt", "1"}),
                  {"could not import url url=" + file("gone.pdf").absoluteString()},
                  false},
             Case{"one link into the account space, today",
                  {web},
                  std::nullopt,
                  std::nullopt,
                  false,
                  {"example.com today"},
                  "example.com",
                  {},
                  false},
             Case{"a space that is not there is passed on as it is",
                  {web},
                  Identifier::random(16),
                  std::nullopt,
                  false,
                  {"example.com today"},
                  "example.com",
                  {},
                  false},
             Case{"a saved link is the link it holds",
                  {file("Saved.webloc")},
                  trip.id,
                  std::nullopt,
                  false,
                  {"example.org today"},
                  "example.org",
                  {},
                  false},
             Case{"nothing dropped",
                  {},
                  trip.id,
                  std::nullopt,
                  false,
                  {},
                  std::nullopt,
                  {"no assets to import urlsCount=0"},
                  false},
             Case{"only a folder",
                  {file("folder")},
                  trip.id,
                  std::nullopt,
                  false,
                  {},
                  std::nullopt,
                  {"could not import url", "no assets to import urlsCount=1"},
                  false},
             Case{"no account space",
                  {web},
                  std::nullopt,
                  std::nullopt,
                  true,
                  {},
                  std::nullopt,
                  {"could not import local assets error=\"NSCocoaErrorDomain 4"},
                  true},
         }) {
        SCOPED_TRACE(c.name);
        recording = Recorder();
        LogCapture logs;
        Database::SpaceTable::updateIsAccountSpace(!c.withoutAccountSpace, accountSpace.id, *database);
        RecordedActions recorded;
        finish(Command::importURLsFromStatusItemController(c.urls, c.spaceID, c.day, recording.application(), database,
                                                           fileSystem, recording.importClient(),
                                                           Previews::PreviewCache::noop(), recorded.perform()));
        const auto target = c.spaceID.value_or(accountSpace.id);
        std::vector<std::string> imports;
        for (const auto& import : recording.imports()) {
            EXPECT_EQ(import.spaceID, target);
            imports.push_back(import.name + " " +
                              (import.day == given   ? "given"
                               : import.day == today ? "today"
                                                     : "?"));
        }
        std::sort(imports.begin(), imports.end());
        EXPECT_EQ(imports, c.imports);
        const auto notifications = recording.notifications();
        if (c.body) {
            ASSERT_EQ(notifications.size(), 1u);
            EXPECT_EQ(notifications.front().title, title);
            EXPECT_EQ(notifications.front().body, *c.body);
            EXPECT_EQ(notifications.front().threadIdentifier, "status-item-import");
            EXPECT_EQ(notifications.front().userInfo,
                      (std::map<std::string, std::string>{{"item-url", "quoril:///a/space/" + target.description()}}));
            EXPECT_EQ(recorded.names().front(), "didStartImportingLocalAssets");
        } else {
            EXPECT_TRUE(notifications.empty());
        }
        for (const auto& line : c.logged) EXPECT_TRUE(logs.contains(line)) << line;
        if (c.showsNoSuchFile) {
            ASSERT_EQ(recorded.names(), std::vector<std::string>{"showError"});
            EXPECT_TRUE(CocoaError::is(recorded.all<iOSAppAction::ShowError>().front().error,
                                       CocoaError::Code::fileNoSuchFile));
        } else if (!c.body) {
            EXPECT_TRUE(recorded.actions().empty());
        }
    }
}

TEST_F(ImportCommands, TheStoreOperationsRunTheirCommandsAndTheTwoWaitingOnesEndWithTheirImport) {
    AppStore::Providers providers;
    providers.initialState = [] { return UIState(iOSAppState(Testing::day("2026-12-17"))); };
    providers.reducer = [] { return AppStore::Reducer([](UIState&, const UIAction&) {}); };
    providers.database = [database = database] { return database; };
    providers.application = [recording = recording] { return Recorder(recording).application(); };
    providers.importClient = [recording = recording] { return Recorder(recording).importClient(); };
    providers.authentication = [device = user.device()] {
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentDevice(device);
        return authentication;
    };
    const AppStore store(std::move(providers));

    MainLoop::runUntilComplete(store.importLocalAssetsFromSmartDocumentEditor({note("first")}, trip.id, std::nullopt));
    ASSERT_EQ(recording.imports().size(), 1u);
    EXPECT_EQ(recording.imports().front().spaceID, trip.id);

    MainLoop::runUntilComplete(
        store.importLocalAssetsFromBrainstormWindow({note("second")}, Identifier::random(16), std::nullopt));
    ASSERT_EQ(recording.imports().size(), 2u);
    EXPECT_EQ(recording.imports().back().spaceID, accountSpace.id);
    // The brainstorm's import offered the account space; the editor's, the trip.
    ASSERT_EQ(recording.donations().size(), 2u);
    EXPECT_EQ(recording.donations().front().name, "Trip");

    // The two that create a space give it the one theme of imported-into spaces; the donation comes last.
    store.createSpaceAndImportLocalAssetsFromIOSSpacePicker({note("third")}, "Picked", std::nullopt);
    ASSERT_TRUE(recording.waitForDonations(3));
    store.createSpaceAndImportLocalAssetsFromBrevant({note("fourth")}, "Shared", std::nullopt);
    ASSERT_TRUE(recording.waitForDonations(4));
    const auto donations = recording.donations();
    for (std::size_t index : {2u, 3u}) {
        const auto created = Database::SpaceTable::getForID(donations[index].spaceID, *database);
        ASSERT_TRUE(created.has_value());
        EXPECT_EQ(created->name, index == 2 ? "Picked" : "Shared");
        EXPECT_EQ(created->theme, Models::Space::Theme::v1(Models::Space::Theme::V1::darkBlue));
    }
    EXPECT_EQ(recording.imports().back().spaceID, donations[2].spaceID);
}

// As it stands, a space that cannot be created still receives the import: its error is shown, and then each
// asset's own, as the import client fails for the missing space.
TEST_F(ImportCommands, ASpaceThatCannotBeCreatedStillReceivesTheImport) {
    auto authentication = Authentication::Authentication::temporary();
    authentication.setCurrentDevice(user.device());
    const auto spaces = count("spaces");
    RecordedActions recorded;
    finish(Command::createSpaceAndImportLocalAssetsFromIOSSpacePicker(
        {note("first")}, "", Models::Space::Theme::green(), std::nullopt, recording.application(), authentication,
        database, recording.importClient(), recorded.perform()));
    EXPECT_EQ(recorded.names(), (std::vector<std::string>{"didStartImportingLocalAssets", "showError"}));
    EXPECT_EQ(describe(recorded.shownError()),
              "CommandError(" + Localization::localized("create_space_error_description") + ")");
    EXPECT_EQ(count("spaces"), spaces);
    ASSERT_EQ(recording.imports().size(), 1u);
    ASSERT_EQ(recording.donations().size(), 1u);
    EXPECT_EQ(recording.imports().front().spaceID, recording.donations().front().spaceID);
    EXPECT_FALSE(Database::SpaceTable::getForID(recording.imports().front().spaceID, *database).has_value());
}

}  // namespace
}  // namespace quoril::ApplicationStore

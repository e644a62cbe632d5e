#include "ApplicationStore/Commands/NoteCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::DayDate;
using SpacePath = iOSAppState::SpacePath;

class NoteCommands : public WorkflowFixture {
public:
    // Imports as the import client would: the note's item, and for a note under a parent its attachment.
    ImportClient::ImportClient importClient() {
        auto client = ImportClient::ImportClient::noop();
        client.importLocalAsset = [this](LocalAsset asset, Identifier spaceID,
                                         std::optional<DayDate> day) -> Task<void> {
            imports.push_back({asset.name(), spaceID, day});
            if (!Database::ItemTable::getForID(asset.itemID(), *database)) itemWithID(asset.itemID());
            if (asset.parentID()) attachment(asset.id(), asset.itemID(), asset.parentID());
            co_return;
        };
        return client;
    }
    Models::Item itemWithID(const Identifier& id) {
        auto made = item();
        database->write("UPDATE items SET id = :new WHERE id = :old;",
                        {{"new", SQLite::sqliteValue(id)}, {"old", SQLite::sqliteValue(made.id)}});
        return *Database::ItemTable::getForID(id, *database);
    }
    void attachment(const Identifier& id, const Identifier& itemID, std::optional<Identifier> parentID) {
        const Date created(std::chrono::seconds(1'700'000'000));
        Database::AttachmentTable::insert(
            Models::Attachment{
                .id = id,
                .itemID = itemID,
                .createdByDeviceID = device().id,
                .createdByAccountID = std::nullopt,
                .lastUpdatedByDeviceID = std::nullopt,
                .lastUpdatedByAccountID = std::nullopt,
                .parentID = parentID,
                .generation = 1,
                .key = Encryption::Symmetric::makeKey(),
                .metadata = Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                       std::nullopt, std::nullopt, std::nullopt),
                .encryptedMetadata = Models::AttachmentEncryptedMetadata::file("n.md"),
                .uploadEncodingState = Models::Attachment::UploadEncodingState::finished,
                .createdAt = created,
                .updatedAt = created,
                .localViewedAt = std::nullopt,
                .needsPeriodicUpdate = false,
                .file = std::nullopt,
                .compareBase = std::nullopt,
                .uiVersion = 1,
                .links = {}},
            *database);
    }
    std::int64_t created() { return Database::UsageData::getRatingPromptMetrics(*database).createItemCount; }

    struct Import {
        std::string name;
        Identifier spaceID;
        std::optional<DayDate> day;
    };
    std::vector<Import> imports;
};

TEST_F(NoteCommands, ANoteIsNamedByItsFirstNonEmptyLineImportedAndOpenedWhereItBelongs) {
    const auto user = deviceUser();
    const auto plain = space(user, 0, "Plain");
    const auto grouped = space(user, 0, "Grouped");
    Database::SpaceTable::updateIsGroupedByDay(true, grouped.id, *database);
    const auto accountSpace = space(user, 0, "Mine");
    Database::SpaceTable::updateIsAccountSpace(true, accountSpace.id, *database);
    const auto today = ApplicationClient::today();
    const auto given = DayDate::fromString("2024-03-05");
    const std::string longLine = "  " + std::string(300, 'x') + "  ";
    struct Case {
        const char* name;
        std::string text;
        std::optional<Identifier> spaceID;  // none: the account space
        std::optional<DayDate> day;
        std::string noteName;
        DayDate importDay;
        bool opensAsDaySpace;
    };
    for (const Case& c : {
             Case{"plain space, no day", "Groceries\nmilk", plain.id, std::nullopt, "Groceries", today, false},
             Case{"grouped space, a day", "  \n  word  \n", grouped.id, given, "word", given, true},
             Case{"blank text", " \n\n ", plain.id, std::nullopt, Localization::localized("note_default_name"), today,
                  false},
             Case{"a long first line", longLine, plain.id, std::nullopt, std::string(256, 'x'), today, false},
             Case{"account space", "Hello", std::nullopt, std::nullopt, "Hello", today, true},
         }) {
        SCOPED_TRACE(c.name);
        imports.clear();
        const auto before = created();
        RecordedActions recorded;
        if (c.spaceID) {
            finish(Command::createNewNote(c.text, *c.spaceID, c.day, database, importClient(), recorded.perform()));
        } else {
            finish(Command::createNewNoteInAccountSpace(c.text, c.day, database, importClient(), recorded.perform()));
        }
        ASSERT_EQ(recorded.names(), (std::vector<std::string>{"didStartImportingLocalAssets", "showItemFullScreen"}));
        const auto started = recorded.all<iOSAppAction::DidStartImportingLocalAssets>().front().assets;
        ASSERT_EQ(started.size(), 1u);
        const auto* note = started.front().as<LocalAsset::Note>();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->name, c.noteName);
        EXPECT_EQ(note->text, c.text);
        const auto spaceID = c.spaceID.value_or(accountSpace.id);
        ASSERT_EQ(imports.size(), 1u);
        EXPECT_EQ(imports.front().spaceID, spaceID);
        EXPECT_EQ(imports.front().day, c.importDay);
        const auto shown = recorded.all<iOSAppAction::ShowItemFullScreen>().front();
        EXPECT_EQ(shown.itemID, note->itemID);
        const SpacePath expected =
            c.opensAsDaySpace
                ? SpacePath(SpacePath::DaySpaceCase{Models::DaySpace(c.importDay, spaceID, spaceID == accountSpace.id),
                                                    SpacePath::Item{note->itemID}})
                : SpacePath(SpacePath::SpaceCase{spaceID, SpacePath::Item{note->itemID}});
        EXPECT_EQ(shown.spacePath, expected);
        EXPECT_EQ(created() - before, 1);
    }
}

TEST_F(NoteCommands, ANoteUnderAParentOpensInTheEditorAndAMissingSpaceDoesNothing) {
    const auto user = deviceUser();
    const auto target = space(user);
    const auto owner = item();
    const auto parent = Identifier::random(16);
    attachment(parent, owner.id, std::nullopt);

    RecordedActions recorded;
    finish(Command::createAndOpenNote("Comment", "text", parent, owner.id, target.id, std::nullopt, database,
                                      importClient(), recorded.perform()));
    EXPECT_EQ(recorded.names(),
              (std::vector<std::string>{"didStartImportingLocalAssets", "dismissModal", "showEditNoteModal"}));
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports.front().day, std::nullopt);  // a child goes on no day
    const auto editor = recorded.all<iOSAppAction::ShowEditNoteModal>().front();
    EXPECT_EQ(editor.spaceID, target.id);
    EXPECT_EQ(editor.attachment.parentID, parent);

    RecordedActions nothing;
    LogCapture capture;
    finish(Command::createAndOpenNote("Comment", "text", std::nullopt, std::nullopt, Identifier::random(16),
                                      std::nullopt, database, importClient(), nothing.perform()));
    finish(Command::createNewNote("text", Identifier::random(16), std::nullopt, database, importClient(),
                                  nothing.perform()));
    EXPECT_TRUE(nothing.actions().empty());
    EXPECT_TRUE(capture.contains("could not create note error=\"CreateAndOpenNoteError 0 couldNotGetSpace\""));
    EXPECT_TRUE(capture.contains("could not create new note in space spaceID="));
}

}  // namespace
}  // namespace quoril::ApplicationStore

#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "ApplicationStore/Workflows/UpdateItemEncryptedMetadataWorkflow.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Localization/Localization.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "TextMerge/TextMerge.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"

#include <gmock/gmock.h>

#include <fstream>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::Attachment;
using Models::AttachmentEncryptedMetadata;
using Models::AttachmentLink;
using Models::SmartDocument;
using AttachmentType = Models::AttachmentMetadata::AttachmentType;

const Identifier thisMac = Identifier::fromBase64URLEncoded("dGhpcy1tYWM");
const Identifier otherMac = Identifier::fromBase64URLEncoded("b3RoZXItbWFj");

// A turn of the state; a completed one has its answer (a stored turn without outputs reads as pending).
SmartDocument::Turn turn(SmartDocument::Provider provider, SmartDocument::TurnState state) {
    std::vector<SmartDocument::AssistantOutputOrTool> outputs;
    if (state.stateCase() == SmartDocument::TurnState::Case::completed) {
        outputs.emplace_back(SmartDocument::AssistantOutput{Identifier::fromBase64URLEncoded("YQ"), "answer",
                                                            std::nullopt, std::nullopt});
    }
    return SmartDocument::Turn(Identifier::fromBase64URLEncoded("dHVybg"), Date(std::chrono::seconds(1)),
                               std::move(provider), SmartDocument::SystemPrompt::defaultPrompt(),
                               SmartDocument::UserInput{SmartDocument::User::device(thisMac), "hello"},
                               std::move(outputs), state);
}

SmartDocument document(std::vector<SmartDocument::Message> messages) {
    return SmartDocument{std::string("Plan"), std::move(messages)};
}

class UpdateAttachmentWorkflowTest : public WorkflowFixture {
public:
    Models::Item owner = item();

    Attachment attachment(AttachmentEncryptedMetadata metadata, std::optional<std::string> relativePath = std::nullopt,
                          bool withFile = false, std::optional<Identifier> itemID = std::nullopt,
                          std::optional<Identifier> id = std::nullopt) {
        const Date created(std::chrono::seconds(1'700'000'000));
        Attachment made{.id = id.value_or(Identifier::random(16)),
                        .itemID = itemID.value_or(owner.id),
                        .createdByDeviceID = thisMac,
                        .createdByAccountID = std::nullopt,
                        .lastUpdatedByDeviceID = std::nullopt,
                        .lastUpdatedByAccountID = std::nullopt,
                        .parentID = std::nullopt,
                        .generation = 1,
                        .key = Encryption::Symmetric::makeKey(),
                        .metadata = Models::AttachmentMetadata(2, AttachmentType::Case::file, std::nullopt,
                                                               std::nullopt, std::nullopt),
                        .encryptedMetadata = std::move(metadata),
                        .uploadEncodingState = Attachment::UploadEncodingState::finished,
                        .createdAt = created,
                        .updatedAt = created,
                        .localViewedAt = std::nullopt,
                        .file = std::nullopt,
                        .compareBase = std::nullopt,
                        .links = {}};
        if (withFile || relativePath) {
            made.file = Models::AttachmentFile{made.id,
                                               UTTypeExtensions::UTType::pdf(),
                                               10,
                                               Models::AttachmentFile::State::complete,
                                               Data{1, 2},
                                               65536,
                                               1,
                                               relativePath,
                                               created};
        }
        Database::AttachmentTable::insert(made, *database);
        return made;
    }

    Attachment stored(const Identifier& id) { return *Database::AttachmentTable::getForID(id, *database); }

    std::vector<Models::OutgoingDeviceActivity::UpdateAttachment> queuedUpdates() {
        std::vector<Models::OutgoingDeviceActivity::UpdateAttachment> updates;
        for (const auto& activity : queued()) {
            const auto* device = std::get_if<Models::OutgoingDeviceActivity>(&activity.value());
            if (!device) continue;
            if (const auto* update =
                    std::get_if<Models::OutgoingDeviceActivity::UpdateAttachment>(&device->type.value)) {
                updates.push_back(*update);
            }
        }
        return updates;
    }
};

// Each change against each kind it meets: whether the attachment is written, update_attachment queued, and
// with which flags.
TEST_F(UpdateAttachmentWorkflowTest, FrameWritesQueuesAndNotifiesByChangeAndKind) {
    using Operation = std::function<void(const Identifier&, SQLite::DatabaseProtocol&)>;
    const auto link = AttachmentEncryptedMetadata::link(*URL::fromString("https://example.com/a"), std::nullopt,
                                                        std::nullopt, std::nullopt);
    const auto note = AttachmentEncryptedMetadata::note("Groceries", "Groceries\nmilk");
    const auto local = SmartDocument::Provider::defaultProvider();
    const auto onOther = SmartDocument::Provider::remote(otherMac, local);
    const auto onThis = SmartDocument::Provider::remote(thisMac, local);
    const auto smart = [](SmartDocument::Provider provider, SmartDocument::TurnState state) {
        return AttachmentEncryptedMetadata::smartDocument(document({turn(std::move(provider), state)}));
    };
    const auto answered = [&](SmartDocument::Provider provider, SmartDocument::TurnState state) {
        return [=](const Identifier& id, SQLite::DatabaseProtocol& database) {
            auto changed = document({turn(provider, state)});
            changed.name = "Renamed";
            UpdateAttachmentWorkflow::update(changed, id, thisMac, std::nullopt, false, database);
        };
    };
    struct Case {
        std::string name;
        AttachmentEncryptedMetadata metadata;
        Operation operation;
        bool written;
        bool queued;
        bool notifies;
        bool skips;
    };
    const std::vector<Case> cases{
        {"link title", link,
         [](const Identifier& id, SQLite::DatabaseProtocol& database) {
             UpdateAttachmentWorkflow::updateLinkTitle("Example", 3, id, thisMac, std::nullopt, true, database);
         },
         true, true, false, true},
        {"file name on a link", link,
         [](const Identifier& id, SQLite::DatabaseProtocol& database) {
             UpdateAttachmentWorkflow::updateFileName("x", id, thisMac, std::nullopt, false, database,
                                                      FileSystem(std::filesystem::temp_directory_path()));
         },
         false, false, false, false},
        {"note name from background", note,
         [](const Identifier& id, SQLite::DatabaseProtocol& database) {
             EXPECT_TRUE(UpdateAttachmentWorkflow::updateNoteNameFromBackground("Shopping", id, thisMac,
                                                                                std::nullopt, true, database));
         },
         true, true, false, true},
        {"blur hash", note,
         [](const Identifier& id, SQLite::DatabaseProtocol& database) {
             UpdateAttachmentWorkflow::update("LKO2?U%2Tw=w", Models::Dimensions{4, 3}, id, thisMac, std::nullopt,
                                              database);
         },
         true, true, false, false},
        {"own values again", note,
         [&](const Identifier& id, SQLite::DatabaseProtocol& database) {
             UpdateAttachmentWorkflow::updateIfNeeded(note, note, std::nullopt, std::nullopt, id, thisMac, std::nullopt,
                                                      database);
         },
         false, false, false, false},
        {"document answered here, pending", smart(local, SmartDocument::TurnState::pending()),
         answered(local, SmartDocument::TurnState::pending()), true, false, false, false},
        {"document answered by this Mac for itself, processing", smart(onThis, SmartDocument::TurnState::processing()),
         answered(onThis, SmartDocument::TurnState::processing()), true, false, false, false},
        {"document answered by another Mac, pending", smart(onOther, SmartDocument::TurnState::pending()),
         answered(onOther, SmartDocument::TurnState::pending()), true, true, false, false},
        {"document completed here for another device", smart(onThis, SmartDocument::TurnState::completed()),
         answered(onThis, SmartDocument::TurnState::completed()), true, true, true, false},
        {"document completed locally", smart(local, SmartDocument::TurnState::completed()),
         answered(local, SmartDocument::TurnState::completed()), true, true, false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        database->write("DELETE FROM outgoing_activities;");
        const auto before = attachment(testCase.metadata);
        testCase.operation(before.id, *database);
        const auto after = stored(before.id);
        EXPECT_EQ(!(after.encryptedMetadata == before.encryptedMetadata) || !(after.metadata == before.metadata),
                  testCase.written);
        EXPECT_EQ(after.lastUpdatedByDeviceID.has_value(), testCase.written);
        const auto updates = queuedUpdates();
        ASSERT_EQ(updates.size(), testCase.queued ? 1U : 0U);
        if (!testCase.queued) continue;
        EXPECT_EQ(updates[0].notifyOtherDevicesOnThisAccount, testCase.notifies);
        EXPECT_EQ(updates[0].skipNotifications, testCase.skips);
        // The server form: the key sealed with the item's key, the metadata with the attachment's key.
        EXPECT_EQ(Encryption::Symmetric::decrypt(updates[0].attachment.encryptedKey, owner.key), before.key);
        const auto opened = Encryption::Symmetric::decrypt(updates[0].attachment.encryptedMetadata, before.key);
        EXPECT_EQ(JSON::decode(std::string(opened.begin(), opened.end())), after.encryptedMetadata.toJSON());
    }
}

TEST_F(UpdateAttachmentWorkflowTest, SameLinkTitleAgainOnlyRaisesTheUIVersion) {
    const auto made = attachment(AttachmentEncryptedMetadata::link(*URL::fromString("https://example.com/a"),
                                                                   std::nullopt, std::nullopt, std::nullopt));
    UpdateAttachmentWorkflow::updateLinkTitle("Example", 2, made.id, thisMac, std::nullopt, false, *database);
    database->write("DELETE FROM outgoing_activities;");
    const auto first = stored(made.id);

    UpdateAttachmentWorkflow::updateLinkTitle("Example", 5, made.id, thisMac, std::nullopt, false, *database);
    auto second = stored(made.id);
    EXPECT_EQ(second.uiVersion, 5);
    second.uiVersion = first.uiVersion;
    EXPECT_EQ(second, first);
    EXPECT_TRUE(queued().empty());

    EXPECT_THROW(UpdateAttachmentWorkflow::updateLinkTitle("Example", 2, attachment(AttachmentEncryptedMetadata::note("a", "b")).id,
                                                           thisMac, std::nullopt, false, *database),
                 UpdateLinkTitleError);
    EXPECT_TRUE(queued().empty());
}

TEST_F(UpdateAttachmentWorkflowTest, MissingAttachmentOrItemThrowsAndWritesNothing) {
    const auto unknown = Identifier::random(16);
    try {
        UpdateAttachmentWorkflow::updateLinkTitle("x", 1, unknown, thisMac, std::nullopt, false, *database);
        FAIL() << "no error";
    } catch (const UpdateAttachmentWorkflowError& error) {
        EXPECT_EQ(error, UpdateAttachmentWorkflowError(UpdateAttachmentWorkflowError::Case::missingAttachment, unknown));
    }
    const auto orphanItem = Identifier::random(16);
    database->write("PRAGMA foreign_keys=OFF;");
    const auto orphan = attachment(AttachmentEncryptedMetadata::note("a", "b"), std::nullopt, false, orphanItem);
    try {
        UpdateAttachmentWorkflow::updateNoteNameFromBackground("c", orphan.id, thisMac, std::nullopt, false, *database);
        FAIL() << "no error";
    } catch (const UpdateAttachmentWorkflowError& error) {
        EXPECT_EQ(error, UpdateAttachmentWorkflowError(UpdateAttachmentWorkflowError::Case::missingItem, orphanItem));
    }
    EXPECT_EQ(stored(orphan.id), orphan);
    EXPECT_TRUE(queued().empty());
}

TEST_F(UpdateAttachmentWorkflowTest, LastUpdaterIsRewrittenOnlyWhenItChanges) {
    const auto made = attachment(AttachmentEncryptedMetadata::note("a", "b"));
    const auto account = Identifier::random(16);
    UpdateAttachmentWorkflow::updateNoteNameFromBackground("c", made.id, thisMac, account, false, *database);
    EXPECT_EQ(stored(made.id).lastUpdatedByDeviceID, thisMac);
    EXPECT_EQ(stored(made.id).lastUpdatedByAccountID, account);
    // Another device without an account takes over; absent equals only absent.
    UpdateAttachmentWorkflow::updateNoteNameFromBackground("d", made.id, otherMac, std::nullopt, false, *database);
    EXPECT_EQ(stored(made.id).lastUpdatedByDeviceID, otherMac);
    EXPECT_EQ(stored(made.id).lastUpdatedByAccountID, std::nullopt);
}

class RenameTest : public UpdateAttachmentWorkflowTest {
public:
    FileSystem fileSystem{directory.path() / "container"};

    // A downloaded file attachment named "Report.pdf".
    Attachment downloaded() {
        auto id = Identifier::random(16);
        const auto url = fileSystem.urlForAttachment(id.base64URLEncodedString(), owner.id.base64URLEncodedString(),
                                                     "Report.pdf");
        std::filesystem::create_directories(url.path().parent_path());
        std::ofstream(url.path()) << "content";
        return attachment(AttachmentEncryptedMetadata::file("Report.pdf"), fileSystem.relativePath(url), true,
                          std::nullopt, id);
    }

    std::filesystem::path storedPath(const Attachment& attachment) {
        return fileSystem.fileURL(*attachment.file->relativePath).path();
    }
};

TEST_F(RenameTest, KeepsTheOldExtensionAndMovesTheStoredFile) {
    const auto before = downloaded();
    UpdateAttachmentWorkflow::updateFileName("  Q3: final.docx ", before.id, thisMac, std::nullopt, false, *database,
                                             fileSystem);
    const auto after = stored(before.id);
    EXPECT_EQ(after.encryptedMetadata, AttachmentEncryptedMetadata::file("Q3 - final.docx.pdf"));
    EXPECT_FALSE(std::filesystem::exists(storedPath(before)));
    EXPECT_EQ(storedPath(after).filename(), "Q3 - final.docx.pdf");
    std::ifstream content(storedPath(after));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(content), {}), "content");
    EXPECT_EQ(queuedUpdates().size(), 1U);
}

TEST_F(RenameTest, RefusesNamesThatAreNoFileName) {
    const auto before = downloaded();
    // The same name again is no change either.
    for (const auto* name : {"", "   ", ".", "..", "Report"}) {
        SCOPED_TRACE(name);
        UpdateAttachmentWorkflow::updateFileName(name, before.id, thisMac, std::nullopt, false, *database, fileSystem);
        EXPECT_EQ(stored(before.id), before);
        EXPECT_TRUE(std::filesystem::exists(storedPath(before)));
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(RenameTest, AFailedUpdateMovesTheFileBack) {
    const auto before = downloaded();
    database->write(
        "CREATE TRIGGER refuse_queue BEFORE INSERT ON outgoing_activities BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_ANY_THROW(UpdateAttachmentWorkflow::updateFileName("Summary", before.id, thisMac, std::nullopt, false,
                                                              *database, fileSystem));
    EXPECT_EQ(stored(before.id), before);
    EXPECT_TRUE(std::filesystem::exists(storedPath(before)));
    EXPECT_FALSE(std::filesystem::exists(storedPath(before).parent_path() / "Summary.pdf"));
}

// The note editor's edit over the base it started from, against the base the attachment holds now.
TEST_F(UpdateAttachmentWorkflowTest, NoteMerge) {
    const std::string longLine(300, 'x');
    const auto base = [](std::string text) {
        return Attachment::CompareBase{
            Models::AttachmentMetadata(2, AttachmentType::Case::note, std::nullopt, std::nullopt, std::nullopt),
            AttachmentEncryptedMetadata::note("", std::move(text)), {}};
    };
    struct Case {
        std::string name;
        std::optional<Attachment::CompareBase> storedBase;
        std::optional<Attachment::CompareBase> editorBase;
        std::string editedName;
        std::string editedText;
        AttachmentEncryptedMetadata expected;
    };
    const std::vector<Case> cases{
        {"same bases keep the edit", base("one\ntwo"), base("one\ntwo"), "one", "one\ntwo\nthree",
         AttachmentEncryptedMetadata::note("one", "one\ntwo\nthree")},
        {"automatic name of a long first line", std::nullopt, std::nullopt, longLine.substr(0, 256),
         longLine + "\nmore",
         AttachmentEncryptedMetadata::note(longLine.substr(0, 256), longLine + "\nmore")},
        {"blank text gets the default name", std::nullopt, std::nullopt, noteName(" \n "), " \n ",
         AttachmentEncryptedMetadata::note(Localization::localized("note_default_name"), " \n ")},
        {"a typed name stays", std::nullopt, std::nullopt, "My list", "eggs\nbread",
         AttachmentEncryptedMetadata::note("My list", "eggs\nbread")},
        {"bases differ: three-way merge", base("alpha\nbeta\ngamma\n"), base("alpha\nbeta\n"), "alpha",
         "alpha\nbeta\ndelta\n",
         AttachmentEncryptedMetadata::note(
             "alpha", TextMerge::threeWayMerge("alpha\nbeta\ndelta\n", "alpha\nbeta\ngamma\n", "alpha\nbeta\n"))},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto made = attachment(AttachmentEncryptedMetadata::note("", ""));
        if (testCase.storedBase) {
            made.compareBase = testCase.storedBase;
            made.generation += 1;  // the table takes a stored attachment only at a higher generation
            Database::AttachmentTable::upsert(made, *database);
            ASSERT_EQ(stored(made.id).compareBase, testCase.storedBase);
        }
        EXPECT_TRUE(UpdateAttachmentWorkflow::updateNote(testCase.editedName, testCase.editedText, 2,
                                                         testCase.editorBase, made.id, thisMac, std::nullopt,
                                                         *database));
        EXPECT_EQ(stored(made.id).encryptedMetadata.toJSON().encode(), testCase.expected.toJSON().encode());
        EXPECT_EQ(stored(made.id).uiVersion, 2);
    }
    EXPECT_THAT(TextMerge::threeWayMerge("alpha\nbeta\ndelta\n", "alpha\nbeta\ngamma\n", "alpha\nbeta\n"),
                ::testing::AllOf(::testing::HasSubstr("gamma"), ::testing::HasSubstr("delta")));

    auto notANote = attachment(AttachmentEncryptedMetadata::note("", ""));
    EXPECT_THROW(UpdateAttachmentWorkflow::updateNote("a", "a", 2,
                                                      Attachment::CompareBase{notANote.metadata,
                                                                              AttachmentEncryptedMetadata::file("f"),
                                                                              {}},
                                                      notANote.id, thisMac, std::nullopt, *database),
                 UpdateNoteError);
    EXPECT_EQ(stored(notANote.id), notANote);
}

TEST_F(UpdateAttachmentWorkflowTest, LinkedItemsAreMergedAndAnnotated) {
    const auto other = item();
    const auto otherOriginal = attachment(AttachmentEncryptedMetadata::note("Budget", "numbers"), std::nullopt, false,
                                          other.id);
    const AttachmentLink toOther{other.id, otherOriginal.id};
    const auto account = Identifier::random(16);
    const auto made = attachment(AttachmentEncryptedMetadata::smartDocument(document({})));

    UpdateAttachmentWorkflow::add({toOther, toOther}, made.id, thisMac, account, *database);
    auto added = stored(made.id);
    EXPECT_EQ(added.links, std::vector<AttachmentLink>{toOther});
    auto messages = added.smartDocument()->messages;
    ASSERT_EQ(messages.size(), 1U);
    ASSERT_TRUE(messages[0].isUserAnnotation());
    EXPECT_EQ(messages[0].annotation()->content, "Linked “Budget”");
    EXPECT_EQ(messages[0].annotation()->user, SmartDocument::User::account(account));

    // Adding it again changes nothing.
    database->write("DELETE FROM outgoing_activities;");
    UpdateAttachmentWorkflow::add({toOther}, made.id, thisMac, account, *database);
    EXPECT_EQ(stored(made.id), added);
    EXPECT_TRUE(queued().empty());

    // Context of the linked item goes with it; other messages stay.
    auto withContext = added;
    auto contextDocument = *added.smartDocument();
    contextDocument.messages.push_back(SmartDocument::Message::textContext(otherOriginal.id));
    contextDocument.messages.push_back(SmartDocument::Message::imageContext(made.id));
    withContext.encryptedMetadata = AttachmentEncryptedMetadata::smartDocument(contextDocument);
    database->write("UPDATE attachments SET encrypted_metadata=:m WHERE id=:id;",
                    {{"m", SQLite::sqliteValue(Database::AttachmentTable::encryptedMetadataText(withContext.encryptedMetadata))},
                     {"id", SQLite::sqliteValue(made.id)}});
    UpdateAttachmentWorkflow::remove({toOther}, made.id, thisMac, std::nullopt, *database);
    const auto removed = stored(made.id);
    EXPECT_TRUE(removed.links.empty());
    messages = removed.smartDocument()->messages;
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_TRUE(messages[0].isUserAnnotation());
    EXPECT_TRUE(messages[1].isImageContext());
    EXPECT_EQ(messages[2].annotation()->content, "Unlinked “Budget”");
    EXPECT_EQ(messages[2].annotation()->user, SmartDocument::User::device(thisMac));
    EXPECT_EQ(queuedUpdates().size(), 1U);

    // Files and links carry no smart document: no change at all.
    database->write("DELETE FROM outgoing_activities;");
    const auto file = attachment(AttachmentEncryptedMetadata::file("a.pdf"));
    UpdateAttachmentWorkflow::update(std::vector<AttachmentLink>{toOther}, file.id, thisMac, std::nullopt, *database);
    EXPECT_EQ(stored(file.id), file);
    EXPECT_TRUE(queued().empty());
    EXPECT_THROW(UpdateAttachmentWorkflow::update(document({}), file.id, thisMac, std::nullopt, false, *database),
                 UpdateAttachmentWorkflowError);
}

// Background work's records in an item's metadata: written and queued once, sealed with the item's key.
TEST_F(UpdateAttachmentWorkflowTest, ItemMetadataRecordsAreWrittenOnce) {
    using Record = std::function<bool(const Identifier&)>;
    struct Case {
        std::string name;
        Record record;
        JSON expectedAdditions;
    };
    auto& db = *database;
    const std::vector<Case> cases{
        {"thumbnail quality",
         [&](const Identifier& id) { return UpdateItemEncryptedMetadataWorkflow::updateThumbnailQuality(2, id, thisMac, db); },
         JSON::dictionary({{"thumbnail_quality", 2}})},
        {"text extraction quality",
         [&](const Identifier& id) {
             return UpdateItemEncryptedMetadataWorkflow::updateTextExtractionQuality(3, id, thisMac, db);
         },
         JSON::dictionary({{"text_extraction_quality", 3}, {"has_attempted_text_extraction", true}})},
        {"attempted false on an item without the key",
         [&](const Identifier& id) { return UpdateItemEncryptedMetadataWorkflow::update(false, id, thisMac, db); },
         JSON::dictionary({{"has_attempted_text_extraction", false}})},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        database->write("DELETE FROM outgoing_activities;");
        const auto made = item();
        EXPECT_TRUE(testCase.record(made.id));
        EXPECT_FALSE(testCase.record(made.id));
        auto expected = made.encryptedMetadata.toJSON();
        for (const auto& [key, value] : *testCase.expectedAdditions.dictionaryValue()) expected.set(key, value);
        EXPECT_EQ(Database::ItemTable::getForID(made.id, *database)->encryptedMetadata.toJSON(), expected);
        const auto activities = queued();
        ASSERT_EQ(activities.size(), 1U);
        const auto& device = std::get<Models::OutgoingDeviceActivity>(activities[0].value());
        const auto& update = std::get<Models::OutgoingDeviceActivity::UpdateItem>(device.type.value);
        EXPECT_EQ(update.id, made.id);
        EXPECT_EQ(update.generation, made.generation);
        const auto opened = Encryption::Symmetric::decrypt(*update.encryptedMetadata, made.key);
        EXPECT_EQ(JSON::decode(std::string(opened.begin(), opened.end())), expected);
    }
    EXPECT_THROW(UpdateItemEncryptedMetadataWorkflow::updateThumbnailQuality(1, Identifier::random(16), thisMac, db),
                 UpdateItemEncryptedMetadataWorkflowError);
}

// A preview computed from a snapshot writes its result whole while nothing changed since; after a change it
// adds only what it found itself and keeps the change (here: a title the user set meanwhile).
TEST_F(UpdateAttachmentWorkflowTest, APreviewOfAStaleSnapshotKeepsChangesMadeSinceAndAddsItsOwn) {
    const auto url = *URL::fromString("https://example.com/a");
    const auto snapshot = AttachmentEncryptedMetadata::link(url, std::nullopt, std::nullopt, std::nullopt);
    const auto preview = AttachmentEncryptedMetadata::link(url, std::string("cdn.example.com"), std::nullopt, std::nullopt);
    const auto linkOf = [&](const Identifier& id) {
        const auto type = stored(id).encryptedMetadata.type();
        return *type.as<Models::AttachmentEncryptedMetadataType::Link>();
    };

    const auto untouched = attachment(snapshot);
    UpdateAttachmentWorkflow::updateIfNeeded(snapshot, preview, std::string("LEHV6n"), std::nullopt, untouched.id,
                                             thisMac, std::nullopt, *database);
    EXPECT_EQ(stored(untouched.id).encryptedMetadata, preview);
    EXPECT_EQ(stored(untouched.id).metadata.blurHash(), "LEHV6n");

    const auto edited = attachment(snapshot);
    UpdateAttachmentWorkflow::updateLinkTitle("Mine", 2, edited.id, thisMac, std::nullopt, false, *database);
    UpdateAttachmentWorkflow::updateIfNeeded(snapshot, preview, std::nullopt, std::nullopt, edited.id, thisMac,
                                             std::nullopt, *database);
    const auto link = linkOf(edited.id);
    EXPECT_EQ(link.host, "cdn.example.com");
    ASSERT_TRUE(link.og);
    EXPECT_EQ(link.og->title, "Mine");
}


}  // namespace
}  // namespace quoril::ApplicationStore

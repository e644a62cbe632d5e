#include "Database/Tables/StreamingRemoteTurnTable.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Database/Tables/SmartDocumentQueueFixture.hpp"

namespace quoril::Database::testing {
namespace {

class StreamingRemoteTurnTableTests : public ConversationFixture {
protected:
    StreamingRemoteTurnTableTests() { StreamingRemoteTurnTable::createTableAndIndexes(*database); }

    SQLite::Row storedRow(std::string_view turnID) {
        return database
            ->read("SELECT * FROM streaming_remote_turns WHERE turn_id=:id;",
                   {{"id", SQLite::SQLiteValue::text(std::string(turnID))}})
            .at(0);
    }
};

// The first request makes the row; later ones (and the receiver's ensure before each message) keep its key
// and time. The key is sealed in the row and plain in the record.
TEST_F(StreamingRemoteTurnTableTests, TheFirstInsertOfATurnWinsAndItsKeyIsSealedAtRest) {
    storeConversation("YXR0", "aXRlbQ");
    const auto attachment = *AttachmentTable::getForID(id("YXR0"), *database);
    StreamingRemoteTurnTable::insertOrIgnore(id("dHVybg"), attachment, *database);
    const auto first = storedRow("dHVybg");
    StreamingRemoteTurnTable::insertOrIgnore(id("dHVybg"), id("b3RoZXI"), Data(32, 7), *database);

    const auto turns = StreamingRemoteTurnTable::getForAttachmentID(attachment.id, *database);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].turnID, id("dHVybg"));
    EXPECT_EQ(turns[0].encryptionKey, attachment.key);
    EXPECT_EQ(turns[0].turnData, std::nullopt);
    EXPECT_EQ(storedRow("dHVybg"), first);
    EXPECT_TRUE(StreamingRemoteTurnTable::getForAttachmentID(id("b3RoZXI"), *database).empty());

    const auto& sealed = *first.at("encryption_key").dataValue();
    EXPECT_TRUE(KeyMaterial::isSealed(sealed));
    EXPECT_NE(sealed, attachment.key);

    // A row from before keys were sealed reads its key as it stands.
    database->write("UPDATE streaming_remote_turns SET encryption_key=:key;",
                    {{"key", SQLite::SQLiteValue::data(Data(32, 9))}});
    EXPECT_EQ(StreamingRemoteTurnTable::getForAttachmentID(attachment.id, *database).at(0).encryptionKey, Data(32, 9));

    // The record's own arguments carry the sealed key too.
    const Models::StreamingRemoteTurn turn{id("dHVybjI"), attachment.id, Data(32, 3), "{}", date(5)};
    const auto arguments = StreamingRemoteTurnTable::asArguments(turn);
    EXPECT_TRUE(KeyMaterial::isSealed(*arguments.at("encryption_key").dataValue()));
    database->write(
        "INSERT INTO streaming_remote_turns VALUES (:turn_id, :attachment_id, :encryption_key, "
        ":turn_data, :updated_at);",
        arguments);
    EXPECT_EQ(StreamingRemoteTurnTable::fromRow(storedRow("dHVybjI")), turn);

    // Without this process's storage key nothing is written: a key is never stored in the clear.
    KeyMaterial::unloadStorageKey();
    EXPECT_TRUE(throwsError<KeyMaterial::Error>(
        [&] { StreamingRemoteTurnTable::insertOrIgnore(id("dHVybjM"), attachment, *database); }));
    EXPECT_EQ(raw("SELECT * FROM streaming_remote_turns;").size(), 2u);
}

TEST_F(StreamingRemoteTurnTableTests, EachStreamedStateReplacesTheLastAndMissingTurnsStayMissing) {
    StreamingRemoteTurnTable::updateTurnData("{\"a\":1}", id("dHVybg"), *database);
    EXPECT_TRUE(raw("SELECT * FROM streaming_remote_turns;").empty());

    StreamingRemoteTurnTable::insertOrIgnore(id("dHVybg"), id("YXR0"), Data(32, 1), *database);
    const auto created = *storedRow("dHVybg").at("updated_at").stringValue();
    StreamingRemoteTurnTable::updateTurnData("{\"a\":1}", id("dHVybg"), *database);
    StreamingRemoteTurnTable::updateTurnData("{\"b\":2}", id("dHVybg"), *database);
    const auto row = storedRow("dHVybg");
    EXPECT_EQ(row.at("turn_data"), SQLite::SQLiteValue::text("{\"b\":2}"));
    EXPECT_GE(*row.at("updated_at").stringValue(), created);

    // Turn data is stored as given; only a value of another kind reads as none (a number would be stored as
    // text: the column's affinity).
    StreamingRemoteTurnTable::updateTurnData("not a turn", id("dHVybg"), *database);
    EXPECT_EQ(StreamingRemoteTurnTable::getForAttachmentID(id("YXR0"), *database).at(0).turnData, "not a turn");
    database->execute("UPDATE streaming_remote_turns SET turn_data = X'0C';");
    EXPECT_EQ(StreamingRemoteTurnTable::getForAttachmentID(id("YXR0"), *database).at(0).turnData, std::nullopt);

    // A row that does not read fails the conversation's read.
    database->execute("UPDATE streaming_remote_turns SET turn_id = 'bad!';");
    EXPECT_TRUE(
        throwsError<Identifier::Error>([&] { StreamingRemoteTurnTable::getForAttachmentID(id("YXR0"), *database); }));
    database->execute("UPDATE streaming_remote_turns SET turn_id = 'dHVybg', encryption_key = 'text';");
    EXPECT_TRUE(
        throwsError<SQLite::SQLiteError>([&] { StreamingRemoteTurnTable::getForAttachmentID(id("YXR0"), *database); }));
    EXPECT_ANY_THROW(database->execute("UPDATE streaming_remote_turns SET encryption_key = NULL;"));
}

TEST_F(StreamingRemoteTurnTableTests, DeletesByTurnListAttachmentAndAll) {
    for (const auto* turnID : {"dDE", "dDI", "dDM"}) {
        StreamingRemoteTurnTable::insertOrIgnore(id(turnID), id("YXR0"), Data(32, 1), *database);
    }
    StreamingRemoteTurnTable::insertOrIgnore(id("dDQ"), id("b3RoZXI"), Data(32, 1), *database);
    auto turnIDs = [&] {
        std::vector<std::string> ids;
        for (const auto& row : raw("SELECT turn_id FROM streaming_remote_turns ORDER BY turn_id;")) {
            ids.push_back(*row.at("turn_id").stringValue());
        }
        return ids;
    };

    StreamingRemoteTurnTable::deleteWithTurnIDs({}, *database);
    EXPECT_EQ(turnIDs().size(), 4u);
    StreamingRemoteTurnTable::deleteWithTurnIDs({id("dDE"), id("bm9uZQ"), id("dDQ")}, *database);
    EXPECT_EQ(turnIDs(), (std::vector<std::string>{"dDI", "dDM"}));
    StreamingRemoteTurnTable::deleteWithTurnID(id("dDI"), *database);
    EXPECT_EQ(turnIDs(), std::vector<std::string>{"dDM"});
    StreamingRemoteTurnTable::insertOrIgnore(id("dDQ"), id("b3RoZXI"), Data(32, 1), *database);
    StreamingRemoteTurnTable::deleteWithAttachmentID(id("YXR0"), *database);
    EXPECT_EQ(turnIDs(), std::vector<std::string>{"dDQ"});
    StreamingRemoteTurnTable::deleteAll(*database);
    EXPECT_TRUE(turnIDs().empty());
}

}  // namespace
}  // namespace quoril::Database::testing

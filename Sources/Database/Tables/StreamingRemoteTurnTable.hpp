#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/SmartDocuments/SmartDocumentJobs.hpp"

namespace quoril::Database {

// The latest state of each turn that another Mac streams to this device, kept until the synced
// conversation holds the finished turn. Keyed by turn id; the conversation's key is sealed at rest (a plain
// key from before sealing reads as it is). Not a common table: only the operations below exist.
struct StreamingRemoteTurnTable {
    static constexpr std::string_view tableName = "streaming_remote_turns";
    static constexpr const char* getForAttachmentIDSQL =
        "SELECT * FROM streaming_remote_turns WHERE attachment_id=:attachment_id;";
    static constexpr const char* getAllSQL = "SELECT * FROM streaming_remote_turns;";

    // The key argument is sealed: it needs this process's storage key.
    static Arguments asArguments(const Models::StreamingRemoteTurn& turn);
    // Turn data of another kind than text reads as none.
    static Models::StreamingRemoteTurn fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    // A new row without turn data, updated now; an existing row of the turn is left as it is.
    static void insertOrIgnore(const Identifier& turnID, const Identifier& attachmentID, const Data& encryptionKey,
                               DatabaseProtocol& database);
    static void insertOrIgnore(const Identifier& turnID, const Models::Attachment& attachment,
                               DatabaseProtocol& database);
    // Replaces the turn data whole and updates the time; nothing happens without a row.
    static void updateTurnData(const std::string& turnData, const Identifier& turnID, DatabaseProtocol& database);
    static std::vector<Models::StreamingRemoteTurn> getForAttachmentID(const Identifier& attachmentID,
                                                                       DatabaseProtocol& database);
    static void deleteWithTurnID(const Identifier& turnID, DatabaseProtocol& database);
    // No statement for an empty list.
    static void deleteWithTurnIDs(const std::vector<Identifier>& turnIDs, DatabaseProtocol& database);
    static void deleteWithAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteAll(DatabaseProtocol& database);
};

}  // namespace quoril::Database

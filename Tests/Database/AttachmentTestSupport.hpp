#pragma once

#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/LinkToAttachment.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Database/DatabaseTestSupport.hpp"

namespace quoril::Database::testing {

using AttachmentType = Models::AttachmentMetadata::AttachmentType;

// A complete file of ten PNG bytes, downloaded when it has a path.
inline Models::AttachmentFile attachmentFile(std::string_view attachmentID, std::optional<std::string> relativePath,
                                             std::int64_t size = 10) {
    return Models::AttachmentFile{id(attachmentID),
                                  UTTypeExtensions::UTType::png(),
                                  size,
                                  Models::AttachmentFile::State::complete,
                                  Data{9, 9},
                                  65536,
                                  1,
                                  std::move(relativePath),
                                  date(5'000'000)};
}

// An original file attachment of the item without a file; tests change what they need.
inline Models::Attachment attachmentRecord(std::string_view attachmentID, std::string_view itemID,
                                           AttachmentType type = AttachmentType::Case::file,
                                           std::int64_t createdAt = 1'000'000) {
    return Models::Attachment{id(attachmentID),
                              id(itemID),
                              id("ZGV2"),
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              1,
                              Data(32, 0x5E),
                              Models::AttachmentMetadata(2, type, std::nullopt, std::nullopt, std::nullopt),
                              Models::AttachmentEncryptedMetadata::file("a"),
                              Models::Attachment::UploadEncodingState::finished,
                              date(createdAt),
                              date(createdAt),
                              std::nullopt,
                              false,
                              std::nullopt,
                              std::nullopt,
                              1,
                              {}};
}

// A child of the parent of the given plain type, with a file (downloaded when it has a path) or none.
inline Models::Attachment childRecord(std::string_view attachmentID, const Models::Attachment& parent,
                                      AttachmentType type, std::optional<std::optional<std::string>> file,
                                      std::int64_t createdAt = 1'000'000) {
    auto child = attachmentRecord(attachmentID, parent.itemID.base64URLEncodedString(), type, createdAt);
    child.parentID = parent.id;
    if (file) child.file = attachmentFile(attachmentID, *file);
    return child;
}

inline Models::Item itemRecord(std::string_view itemID, JSON metadata = JSON::dictionary({{"version", 1}})) {
    auto encrypted = Models::ItemEncryptedMetadata::fromJSON(metadata);
    return Models::Item{id(itemID),   id("ZGV2"),   std::nullopt, 1, Data(32, 1), encrypted, date(1),
                        std::nullopt, std::nullopt, std::nullopt, 1};
}

// Every table the attachments and their queues touch, as the assembled database has them.
class AttachmentFixture : public DatabaseFixture {
protected:
    AttachmentFixture() {
        database->inTransaction([](DatabaseProtocol& handle) {
            ItemTable::executeCreateTableAndIndexes(handle);
            SpaceTable::executeCreateTableAndIndexes(handle);
            createItemMembershipsTable(handle);
            TimelineTable::createTableAndIndexes(handle);
            AttachmentTable::executeCreateTableAndIndexes(handle);
            AttachmentFileTable::executeCreateTableAndIndexes(handle);
            AttachmentFileNeedingDownloadTable::executeCreateTableAndIndexes(handle);
            AttachmentNeedingProcessingTable::executeCreateTableAndIndexes(handle);
            DownloadTable::createTableAndIndexes(handle);
            DownloadTable::createTrigger(handle);
            createLinksToAttachmentsTable(handle);
            LinkToAttachment::createTrigger(handle);
        });
    }

    // Space "c3Bh" with its timeline "dGw".
    void insertSpaceAndTimeline() {
        database->execute(
            "INSERT INTO spaces (id, generation, name, theme, is_pinned, is_moodboard, is_account_space, "
            "is_grouped_by_day, metadata, encrypted_metadata, sort_items_by) "
            "VALUES ('c3Bh', 1, 'S', 'purple', 0, 0, 0, 0, '{}', '{}', 'created_at');"
            "INSERT INTO timelines (id, space_id, activity_offset, is_local_only, is_joined, is_account_timeline) "
            "VALUES ('dGw', 'c3Bh', 0, 0, 1, 0);");
    }
    // The item, stored and filed in space "c3Bh" at the local creation text.
    void insertMember(const std::string& itemID, const std::string& localCreatedAt) {
        ItemTable::insert(itemRecord(itemID), *database);
        database->execute(
            "INSERT INTO item_memberships (space_id, item_id, generation, metadata, local_created_at) "
            "VALUES ('c3Bh', '" +
            itemID + "', 1, '{}', '" + localCreatedAt + "');");
    }

    std::vector<std::string> ids(const std::vector<Identifier>& identifiers) {
        std::vector<std::string> texts;
        for (const auto& identifier : identifiers) texts.push_back(identifier.base64URLEncodedString());
        return texts;
    }
    template <typename Record>
    std::vector<std::string> ids(const std::vector<Record>& records) {
        std::vector<std::string> texts;
        for (const auto& record : records) texts.push_back(recordID(record).base64URLEncodedString());
        return texts;
    }
};

}  // namespace quoril::Database::testing

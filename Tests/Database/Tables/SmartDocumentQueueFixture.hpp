#pragma once

#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/DatabaseTestSupport.hpp"

namespace quoril::Database::testing {

// A database with the items and attachments tables, for the tables whose rows hang off a conversation
// (an attachment) and its item.
class ConversationFixture : public DatabaseFixture {
protected:
    ConversationFixture() {
        ItemTable::createTableAndIndexes(*database);
        AttachmentTable::createTableAndIndexes(*database);
        AttachmentFileTable::createTableAndIndexes(*database);
    }

    void storeItem(std::string_view itemID) {
        auto metadata = Models::ItemEncryptedMetadata::fromJSON(JSON::dictionary({{"version", 1}}));
        ItemTable::insert(Models::Item{id(itemID), id("ZGV2"), std::nullopt, 1, Data(32, 1), metadata, date(1),
                                       std::nullopt, std::nullopt, Models::Item::CompareBase{metadata}, 1},
                          *database);
    }

    void storeAttachment(std::string_view attachmentID, std::string_view itemID) {
        AttachmentTable::insert(
            Models::Attachment{id(attachmentID),
                               id(itemID),
                               id("ZGV2"),
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               1,
                               Data(32, 0x5E),
                               Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                          std::nullopt, std::nullopt, std::nullopt),
                               Models::AttachmentEncryptedMetadata::file("a"),
                               Models::Attachment::UploadEncodingState::started,
                               date(1),
                               date(2),
                               std::nullopt,
                               false,
                               std::nullopt,
                               std::nullopt,
                               1,
                               {}},
            *database);
    }

    // An item holding one conversation attachment.
    void storeConversation(std::string_view attachmentID, std::string_view itemID) {
        if (!ItemTable::exists(id(itemID), *database)) storeItem(itemID);
        storeAttachment(attachmentID, itemID);
    }

    std::size_t count(const std::string& table) { return raw("SELECT * FROM " + table + ";").size(); }
};

}  // namespace quoril::Database::testing

#include "Database/Tables/AttachmentTable.hpp"

#include "Database/KeyMaterial.hpp"
#include "Database/Tables/LinkToAttachment.hpp"

#include <algorithm>

#include <stdexcept>

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;

namespace {

Arguments withID(const Identifier& id, Arguments arguments = {}) {
    arguments.emplace("id", sqliteValue(id));
    return arguments;
}

SQLiteValue stateArgument(Models::Attachment::UploadEncodingState state) {
    return sqliteValue(Models::Attachment::rawValue(state));
}

using Links = std::vector<Models::AttachmentLink>;

bool contains(const Links& links, const Models::AttachmentLink& link) {
    return std::find(links.begin(), links.end(), link) != links.end();
}

// The links of the first list that the second does not hold, each once, in order.
Links subtracting(const Links& links, const Links& removed) {
    Links result;
    for (const auto& link : links) {
        if (!contains(removed, link) && !contains(result, link)) result.push_back(link);
    }
    return result;
}

SQLiteValue linksArgument(const Links& links) {
    auto text = Models::attachmentLinksJSONString(links);
    if (!isValidUTF8(text)) throw AttachmentCodingError(AttachmentCodingErrorCase::couldNotEncodeLinks);
    return sqliteValue(std::move(text));
}

void writeLinks(const Identifier& id, const Links& links, DatabaseProtocol& database) {
    database.write("UPDATE attachments\nSET links=:links\nWHERE id=:id;",
                   withID(id, {{"links", linksArgument(links)}}));
}

}  // namespace

void AttachmentTable::updateLastUpdatedBy(const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                          const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    database.write(
        "UPDATE attachments\nSET\n    last_updated_by_device_id=:last_updated_by_device_id,\n"
        "    last_updated_by_account_id=:last_updated_by_account_id\nWHERE id=:id;",
        withID(forAttachmentWithID,
               {{"last_updated_by_device_id", sqliteValue(deviceID)},
                {"last_updated_by_account_id", accountID ? sqliteValue(*accountID) : SQLiteValue::null()}}));
}

void AttachmentTable::update(Models::Attachment::UploadEncodingState uploadEncodingState,
                             const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    database.write("UPDATE attachments\nSET upload_encoding_state=:upload_encoding_state\nWHERE id=:id;",
                   withID(forAttachmentWithID, {{"upload_encoding_state", stateArgument(uploadEncodingState)}}));
}

void AttachmentTable::update(const std::string& blurHash, const Models::Dimensions& dimensions,
                             const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    database.write(
        "UPDATE attachments\nSET metadata=json_set(\n        metadata,\n"
        "        '$.blur_hash', :blur_hash,\n"
        "        '$.dimensions', json_object('width', :width, 'height', :height)\n    )\nWHERE id=:id;",
        withID(forAttachmentWithID, {{"blur_hash", sqliteValue(blurHash)},
                                     {"width", sqliteValue(dimensions.width)},
                                     {"height", sqliteValue(dimensions.height)}}));
}

void AttachmentTable::updateUIVersion(std::int64_t uiVersion, const Identifier& forAttachmentWithID,
                                      DatabaseProtocol& database) {
    database.write("UPDATE attachments\nSET ui_version=:ui_version\nWHERE id=:id;",
                   withID(forAttachmentWithID, {{"ui_version", sqliteValue(uiVersion)}}));
}

void AttachmentTable::set(Date localViewedAt, const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    database.write(
        "UPDATE attachments\nSET local_viewed_at=:local_viewed_at\nWHERE id=:id AND local_viewed_at is NULL;",
        withID(forAttachmentWithID, {{"local_viewed_at", sqliteValue(localViewedAt)}}));
}

void AttachmentTable::set(bool needsPeriodicUpdate, const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    database.write(
        "UPDATE attachments\nSET needs_periodic_update=:needs_periodic_update\nWHERE id=:id;",
        withID(forAttachmentWithID, {{"needs_periodic_update", sqliteValue(std::int64_t{needsPeriodicUpdate})}}));
}

void AttachmentTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM attachments WHERE item_id=:item_id;", {{"item_id", sqliteValue(itemID)}});
}

void AttachmentTable::resetAllUploadEncodingStates(DatabaseProtocol& database) {
    database.write(
        "UPDATE attachments\nSET upload_encoding_state = 'failed'\nWHERE upload_encoding_state = 'started';");
}

void AttachmentTable::updateMetadata(const std::optional<Models::AttachmentMetadata>& metadata,
                                     const std::optional<Models::AttachmentEncryptedMetadata>& encryptedMetadata,
                                     std::optional<std::int64_t> uiVersion, const Identifier& forAttachmentWithID,
                                     DatabaseProtocol& database) {
    if (!metadata && !encryptedMetadata) {
        throw std::invalid_argument("updateMetadata: neither metadata nor encrypted metadata given");
    }
    auto arguments = withID(forAttachmentWithID);
    std::string assignments;
    if (metadata) {
        arguments.emplace("metadata", sqliteValue(metadataText(*metadata)));
        assignments = "metadata=:metadata";
    }
    if (encryptedMetadata) {
        arguments.emplace("encrypted_metadata", sqliteValue(encryptedMetadataText(*encryptedMetadata)));
        if (!assignments.empty()) assignments += ", ";
        assignments += "encrypted_metadata=:encrypted_metadata";
    }
    if (uiVersion) {
        assignments += ", ui_version=:ui_version";
        arguments.emplace("ui_version", sqliteValue(*uiVersion));
    }
    database.write("UPDATE attachments\nSET " + assignments + "\nWHERE id=:id;", arguments);
}

void AttachmentTable::update(Models::Attachment::UploadEncodingState uploadEncodingState, const Data& key,
                             const Data& header, std::int64_t maxChunkSize, std::int64_t chunkCount,
                             const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    auto attachmentArguments = withID(
        forAttachmentWithID,
        {{"upload_encoding_state", stateArgument(uploadEncodingState)}, {"key", KeyMaterial::sealedArgument(key)}});
    auto fileArguments = withID(forAttachmentWithID, {{"header", sqliteValue(header)},
                                                      {"max_chunk_size", sqliteValue(maxChunkSize)},
                                                      {"chunk_count", sqliteValue(chunkCount)}});
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "UPDATE attachments\nSET\n    upload_encoding_state=:upload_encoding_state,\n    key=:key\n"
            "WHERE id=:id;",
            attachmentArguments);
        transaction.write(
            "UPDATE files\nSET\n    header=:header,\n    max_chunk_size=:max_chunk_size,\n"
            "    chunk_count=:chunk_count\nWHERE id=:id;",
            fileArguments);
    });
}

void AttachmentTable::addLinks(const Identifier& forAttachmentWithID, const std::vector<Models::AttachmentLink>& links,
                               DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto inserted = transaction.inTransaction([&](DatabaseProtocol& nested) {
            return LinkToAttachment::insertLinks(links, forAttachmentWithID, nested);
        });
        auto all = LinkToAttachment::getAllForParentAttachmentID(forAttachmentWithID, transaction);
        all.insert(all.end(), inserted.begin(), inserted.end());
        writeLinks(forAttachmentWithID, subtracting(all, {}), transaction);
    });
}

void AttachmentTable::removeLinks(const Identifier& forAttachmentWithID,
                                  const std::vector<Models::AttachmentLink>& links, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.inTransaction(
            [&](DatabaseProtocol& nested) { LinkToAttachment::deleteLinks(links, forAttachmentWithID, nested); });
        const auto remaining =
            subtracting(LinkToAttachment::getAllForParentAttachmentID(forAttachmentWithID, transaction), links);
        if (!remaining.empty()) return writeLinks(forAttachmentWithID, remaining, transaction);
        transaction.write("UPDATE attachments\nSET links=NULL\nWHERE id=:id;", withID(forAttachmentWithID));
    });
}

void AttachmentTable::updateLinks(const std::vector<Models::AttachmentLink>& links,
                                  const Identifier& forAttachmentWithID, std::optional<std::int64_t> uiVersion,
                                  DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto existing = LinkToAttachment::getAllForParentAttachmentID(forAttachmentWithID, transaction);
        const auto toRemove = subtracting(existing, links);
        const auto toAdd = subtracting(links, existing);
        transaction.inTransaction(
            [&](DatabaseProtocol& nested) { LinkToAttachment::deleteLinks(toRemove, forAttachmentWithID, nested); });
        const auto inserted = transaction.inTransaction([&](DatabaseProtocol& nested) {
            return LinkToAttachment::insertLinks(toAdd, forAttachmentWithID, nested);
        });
        const auto failed = subtracting(toAdd, inserted);
        Links stored;
        std::copy_if(links.begin(), links.end(), std::back_inserter(stored),
                     [&](const Models::AttachmentLink& link) { return !contains(failed, link); });
        auto arguments = withID(forAttachmentWithID, {{"links", linksArgument(stored)}});
        if (uiVersion) arguments.emplace("ui_version", sqliteValue(*uiVersion));
        transaction.write(uiVersion ? "UPDATE attachments\nSET links=:links, ui_version=:ui_version\nWHERE id=:id;"
                                    : "UPDATE attachments\nSET links=:links\nWHERE id=:id;",
                          arguments);
    });
}

}  // namespace quoril::Database

#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"

#include "ApplicationStore/Helpers/AttachmentNames.hpp"
#include "ApplicationStore/Helpers/LocalModelFolders.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Sync/Merge.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Encryption/Symmetric.hpp"
#include "FileSystem/PathExtension.hpp"
#include "Localization/Localization.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"
#include "TextMerge/TextMerge.hpp"

#include <algorithm>
#include <set>

namespace quoril::ApplicationStore {

using Models::Attachment;
using Models::AttachmentEncryptedMetadata;
using Models::AttachmentLink;
using Kind = Models::AttachmentEncryptedMetadataType::Case;
using TurnCase = Models::SmartDocument::TurnState::Case;

std::string_view UpdateAttachmentWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::incorrectAttachmentType: return "incorrectAttachmentType";
        case Case::missingAttachment: return "missingAttachment";
        case Case::missingItem: return "missingItem";
    }
    return "unknown";
}

namespace {

const Models::SmartDocument::Turn* lastMessageTurn(const Attachment& attachment, std::optional<Models::SmartDocument>& document) {
    document = attachment.smartDocument();
    if (!document || document->messages.empty()) return nullptr;
    return document->messages.back().turn();
}

bool pathChanged(const Attachment& before, const Attachment& after) {
    return before.file && after.file && before.file->relativePath && after.file->relativePath &&
           *before.file->relativePath != *after.file->relativePath;
}

Data encodedAndSealed(const AttachmentEncryptedMetadata& metadata, const Data& key) {
    const auto text = metadata.toJSON().encode();
    return Encryption::Symmetric::encrypt(Data(text.begin(), text.end()), key);
}

// The metadata merge of an edited value over the attachment's compare base (or its current value).
void mergeMetadata(Attachment& attachment, const AttachmentEncryptedMetadata& edited) {
    const auto& base = attachment.compareBase ? attachment.compareBase->encryptedMetadata : attachment.encryptedMetadata;
    attachment.encryptedMetadata = Merge::attachmentMetadata(base, attachment.encryptedMetadata, edited).value;
}

bool run(SQLite::DatabaseProtocol& database, const Identifier& id, const UpdateAttachmentWorkflow::Change& change,
         std::optional<std::int64_t> uiVersion, const Identifier& deviceID, bool skipNotifications,
         const std::optional<Identifier>& accountID) {
    return database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        return UpdateAttachmentWorkflow::updateEncryptedMetadata(transaction, id, change, uiVersion, deviceID,
                                                                 skipNotifications, accountID);
    });
}

}  // namespace

bool UpdateAttachmentWorkflow::shouldQueueUpdate(const Attachment& attachment, const Identifier& deviceID) {
    std::optional<Models::SmartDocument> document;
    const auto* turn = lastMessageTurn(attachment, document);
    if (!turn) return true;
    switch (turn->state.stateCase()) {
        case TurnCase::failed:
        case TurnCase::awaitingApproval:
        case TurnCase::completed:
        case TurnCase::canceled: return true;
        case TurnCase::retrying:
        case TurnCase::pending:
        case TurnCase::processing: {
            const auto* remote = turn->provider.remotePayload();
            return remote && remote->deviceID != deviceID;
        }
    }
    return true;
}

bool UpdateAttachmentWorkflow::notifiesOtherDevices(const Attachment& attachment, const Identifier& deviceID) {
    std::optional<Models::SmartDocument> document;
    const auto* turn = lastMessageTurn(attachment, document);
    if (!turn || turn->state.stateCase() != TurnCase::completed) return false;
    const auto* remote = turn->provider.remotePayload();
    return remote && remote->deviceID == deviceID;
}

bool UpdateAttachmentWorkflow::updateEncryptedMetadata(SQLite::DatabaseProtocol& transaction, const Identifier& id,
                                                       const Change& change, std::optional<std::int64_t> uiVersion,
                                                       const Identifier& deviceID, bool skipNotifications,
                                                       const std::optional<Identifier>& accountID) {
    using Error = UpdateAttachmentWorkflowError;
    auto attachment = Database::AttachmentTable::getForID(id, transaction);
    if (!attachment) throw Error(Error::Case::missingAttachment, id);
    auto item = Database::ItemTable::getForID(attachment->itemID, transaction);
    if (!item) throw Error(Error::Case::missingItem, attachment->itemID);

    auto copy = *attachment;
    change(copy, transaction);

    const bool linksChanged = copy.links != attachment->links;
    const bool metadataChanged = !(copy.metadata == attachment->metadata);
    const bool encryptedChanged = !(copy.encryptedMetadata == attachment->encryptedMetadata);
    const bool filePathChanged = pathChanged(*attachment, copy);
    if (!linksChanged && !metadataChanged && !encryptedChanged && !filePathChanged) {
        if (uiVersion && attachment->uiVersion < *uiVersion) {
            Database::AttachmentTable::updateUIVersion(*uiVersion, id, transaction);
        }
        return false;
    }

    auto encryptedKey = Encryption::Symmetric::encrypt(copy.key, item->key);
    auto encryptedMetadata = encodedAndSealed(copy.encryptedMetadata, copy.key);
    auto remote = copy.remoteAttachment(std::move(encryptedKey), std::move(encryptedMetadata));

    std::optional<Models::OutgoingActivity> activity;
    if (shouldQueueUpdate(copy, deviceID)) {
        activity = Models::OutgoingActivity(Models::OutgoingDeviceActivity(
            Workflow::newIdentifier(), deviceID,
            Models::OutgoingDeviceActivity::Type{Models::OutgoingDeviceActivity::UpdateAttachment{
                std::move(remote), notifiesOtherDevices(copy, deviceID), skipNotifications}},
            0, false, Workflow::nextCreationTime()));
    }

    // The writes, as a savepoint inside the running transaction.
    transaction.inTransaction([&](SQLite::DatabaseProtocol& writes) {
        if (linksChanged) Database::AttachmentTable::updateLinks(copy.links, id, uiVersion, writes);
        Database::AttachmentTable::updateMetadata(
            metadataChanged ? std::optional(copy.metadata) : std::nullopt,
            encryptedChanged ? std::optional(copy.encryptedMetadata) : std::nullopt, uiVersion, id, writes);
        Database::AttachmentNeedingProcessingTable::insertSearchIndexingIfNeeded(id, writes);
        if (!hasDefaultName(copy)) Database::AttachmentNeedingProcessingTable::deleteBackgroundSmartRenameWithID(id, writes);
        if (!attachment->lastUpdatedByDeviceID || *attachment->lastUpdatedByDeviceID != deviceID ||
            attachment->lastUpdatedByAccountID != accountID) {
            Database::AttachmentTable::updateLastUpdatedBy(deviceID, accountID, id, writes);
        }
        if (copy.file && filePathChanged) {
            Database::AttachmentFileTable::update(copy.file->relativePath, copy.file->id, writes);
        }
        if (activity) Database::OutgoingActivityTable::insertAndCompact(*activity, writes);
    });
    return true;
}

// Simple changes.

void UpdateAttachmentWorkflow::updateFileName(std::string_view fileName, const Identifier& id,
                                              const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                              bool skipNotifications, SQLite::DatabaseProtocol& database,
                                              const FileSystem& fileSystem) {
    // Where the file went during this update, so that a failed update can put it back.
    std::optional<std::pair<FileURL, FileURL>> moved;
    const auto change = [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
        if (!attachment.file) return;
        const auto type = attachment.encryptedMetadata.type();
        const auto* file = type.as<Models::AttachmentEncryptedMetadataType::File>();
        if (!file) return;
        auto normalized = normalizedFileName(fileName);
        if (normalized.empty() || normalized == "." || normalized == "..") return;
        std::string newName = normalized;
        if (auto extension = quoril::fileExtension(file->name); !extension.empty()) {
            newName = appendingPathExtension(normalized, extension);
        } else if (const auto& stored = attachment.metadata.fileExtension()) {
            newName = appendingPathExtension(normalized, *stored);
        }
        if (newName == file->name) return;
        if (attachment.file->relativePath) {
            const auto& attachmentID = attachment.id.base64URLEncodedString();
            const auto& itemID = attachment.itemID.base64URLEncodedString();
            auto source = fileSystem.urlForAttachment(attachmentID, itemID, file->name);
            auto destination = renameAttachmentFile(fileSystem, attachment, newName);
            moved.emplace(std::move(source), destination);
            attachment.file->relativePath = fileSystem.relativePath(destination);
        }
        attachment.encryptedMetadata = AttachmentEncryptedMetadata::file(newName);
    };
    try {
        run(database, id, change, std::nullopt, deviceID, skipNotifications, accountID);
    } catch (...) {
        if (moved) {
            try {
                fileSystem.moveItem(moved->second, moved->first);
            } catch (const std::exception& error) {
                static const Logger log = Logs::makeLog("update-attachment-workflow");
                log.error("move-back-failed", {logPublic("attachmentID", id.base64URLEncodedString()),
                                               logPublic("error", std::string(error.what()))});
            }
        }
        throw;
    }
}

void UpdateAttachmentWorkflow::updateLinkTitle(std::string_view linkTitle, std::optional<std::int64_t> uiVersion,
                                               const Identifier& id, const Identifier& deviceID,
                                               const std::optional<Identifier>& accountID, bool skipNotifications,
                                               SQLite::DatabaseProtocol& database) {
    const std::string title(linkTitle);
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            const auto type = attachment.encryptedMetadata.type();
            const auto* link = type.as<Models::AttachmentEncryptedMetadataType::Link>();
            if (!link) throw UpdateLinkTitleError(UpdateLinkTitleError::Case::notALink, attachment.id);
            auto og = link->og.value_or(Models::OpenGraphMetadata{});
            og.title = title;
            attachment.encryptedMetadata = AttachmentEncryptedMetadata::link(link->url, link->host, og, link->integration);
        },
        uiVersion, deviceID, skipNotifications, accountID);
}

bool UpdateAttachmentWorkflow::updateNoteNameFromBackground(const std::string& name, const Identifier& id,
                                                            const Identifier& deviceID,
                                                            const std::optional<Identifier>& accountID,
                                                            bool skipNotifications, SQLite::DatabaseProtocol& database) {
    return run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            const auto type = attachment.encryptedMetadata.type();
            const auto* note = type.as<Models::AttachmentEncryptedMetadataType::Note>();
            if (!note) throw UpdateNoteNameError(UpdateNoteNameError::Case::notANote, attachment.id);
            attachment.encryptedMetadata = AttachmentEncryptedMetadata::note(name, note->text);
        },
        std::nullopt, deviceID, skipNotifications, accountID);
}

void UpdateAttachmentWorkflow::updateMediaTimestamp(const std::optional<Models::MediaTimestamp>& mediaTimestamp,
                                                    const Identifier& id, const Identifier& deviceID,
                                                    const std::optional<Identifier>& accountID,
                                                    SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            attachment.encryptedMetadata.setMediaTimestamp(mediaTimestamp, deviceID);
        },
        std::nullopt, deviceID, false, accountID);
}

void UpdateAttachmentWorkflow::updatePageDestination(const std::optional<Models::PageDestination>& pageDestination,
                                                     const Identifier& id, const Identifier& deviceID,
                                                     const std::optional<Identifier>& accountID,
                                                     SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            attachment.encryptedMetadata.setPageDestination(pageDestination, deviceID);
        },
        std::nullopt, deviceID, false, accountID);
}

namespace {

// The stored metadata with the members that `result` changed against `snapshot` (set or removed) applied.
AttachmentEncryptedMetadata mergedChanges(const AttachmentEncryptedMetadata& stored,
                                          const AttachmentEncryptedMetadata& snapshot,
                                          const AttachmentEncryptedMetadata& result) {
    const JSON storedJSON = stored.toJSON();
    const JSON snapshotJSON = snapshot.toJSON();
    const JSON resultJSON = result.toJSON();
    const auto* storedMembers = storedJSON.dictionaryValue();
    const auto* before = snapshotJSON.dictionaryValue();
    const auto* after = resultJSON.dictionaryValue();
    if (!storedMembers || !before || !after) return stored;
    JSON::Dictionary merged = *storedMembers;
    for (const auto& [key, value] : *after) {
        auto previous = before->find(key);
        if (previous == before->end() || !(previous->second == value)) merged.insert_or_assign(key, value);
    }
    for (const auto& [key, value] : *before) {
        if (!after->contains(key)) merged.erase(key);
    }
    return AttachmentEncryptedMetadata::fromJSON(JSON::dictionary(std::move(merged)));
}

}  // namespace

void UpdateAttachmentWorkflow::updateIfNeeded(const AttachmentEncryptedMetadata& snapshot,
                                              const AttachmentEncryptedMetadata& encryptedMetadata,
                                              const std::optional<std::string>& blurHash,
                                              const std::optional<Models::Dimensions>& dimensions,
                                              const Identifier& id, const Identifier& deviceID,
                                              const std::optional<Identifier>& accountID,
                                              SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            if (attachment.encryptedMetadata == snapshot) {
                if (!(attachment.encryptedMetadata == encryptedMetadata)) attachment.encryptedMetadata = encryptedMetadata;
            } else {
                auto merged = mergedChanges(attachment.encryptedMetadata, snapshot, encryptedMetadata);
                if (!(attachment.encryptedMetadata == merged)) attachment.encryptedMetadata = std::move(merged);
            }
            if (attachment.metadata.blurHash() != blurHash) attachment.metadata.setBlurHash(blurHash);
            if (attachment.metadata.dimensions() != dimensions) attachment.metadata.setDimensions(dimensions);
        },
        std::nullopt, deviceID, false, accountID);
}

void UpdateAttachmentWorkflow::update(const std::string& blurHash, const Models::Dimensions& dimensions,
                                      const Identifier& id, const Identifier& deviceID,
                                      const std::optional<Identifier>& accountID, SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            attachment.metadata.setBlurHash(blurHash);
            attachment.metadata.setDimensions(dimensions);
        },
        std::nullopt, deviceID, false, accountID);
}

// Merges.

void UpdateAttachmentWorkflow::mergeNoteText(Attachment& attachment,
                                             const std::optional<Attachment::CompareBase>& editorBase,
                                             const std::string& name, const std::string& text) {
    const auto editorMetadata =
        editorBase ? editorBase->encryptedMetadata : AttachmentEncryptedMetadata::note("", "");
    const auto storedMetadata = attachment.compareBase ? attachment.compareBase->encryptedMetadata : editorMetadata;
    const auto editorType = editorMetadata.type();
    const auto storedType = storedMetadata.type();
    const auto* editorNote = editorType.as<Models::AttachmentEncryptedMetadataType::Note>();
    const auto* storedNote = storedType.as<Models::AttachmentEncryptedMetadataType::Note>();
    if (!editorNote || !storedNote) throw UpdateNoteError(UpdateNoteError::Case::compareBaseIsNotANote, attachment.id);

    const bool automaticName = name == noteName(text);
    const auto merged = storedNote->text == editorNote->text
                            ? text
                            : TextMerge::threeWayMerge(text, storedNote->text, editorNote->text);
    attachment.encryptedMetadata = AttachmentEncryptedMetadata::note(automaticName ? noteName(merged) : name, merged);
}

bool UpdateAttachmentWorkflow::updateNote(const std::string& name, const std::string& text, std::int64_t uiVersion,
                                          const std::optional<Attachment::CompareBase>& compareBase,
                                          const Identifier& id, const Identifier& deviceID,
                                          const std::optional<Identifier>& accountID,
                                          SQLite::DatabaseProtocol& database) {
    return run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) { mergeNoteText(attachment, compareBase, name, text); },
        uiVersion, deviceID, false, accountID);
}

AttachmentEncryptedMetadata UpdateAttachmentWorkflow::rewrapSmartDocument(const Models::SmartDocument& document,
                                                                          const Attachment& attachment) {
    const auto type = attachment.encryptedMetadata.type();
    switch (type.kind()) {
        case Kind::conversation:
            return AttachmentEncryptedMetadata::conversation(
                document, type.as<Models::AttachmentEncryptedMetadataType::Conversation>()->target);
        case Kind::job: return AttachmentEncryptedMetadata::job(document);
        case Kind::smartDocument: return AttachmentEncryptedMetadata::smartDocument(document);
        default:
            throw UpdateAttachmentWorkflowError(UpdateAttachmentWorkflowError::Case::incorrectAttachmentType,
                                                attachment.id);
    }
}

void UpdateAttachmentWorkflow::update(const Models::SmartDocument& smartDocument, const Identifier& id,
                                      const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                      bool skipNotifications, SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol&) {
            mergeMetadata(attachment, rewrapSmartDocument(smartDocument, attachment));
        },
        std::nullopt, deviceID, skipNotifications, accountID);
}

Models::SmartDocument UpdateAttachmentWorkflow::annotateLinkChanges(const Models::SmartDocument& document,
                                                                    const std::vector<AttachmentLink>& oldLinks,
                                                                    const std::vector<AttachmentLink>& newLinks,
                                                                    const Identifier& deviceID,
                                                                    const std::optional<Identifier>& accountID,
                                                                    SQLite::DatabaseProtocol& database) {
    std::set<Identifier> oldItems;
    std::set<Identifier> newItems;
    for (const auto& link : oldLinks) oldItems.insert(link.itemID);
    for (const auto& link : newLinks) newItems.insert(link.itemID);
    std::vector<Identifier> removedItems;
    std::vector<Identifier> addedItems;
    std::set_difference(oldItems.begin(), oldItems.end(), newItems.begin(), newItems.end(),
                        std::back_inserter(removedItems));
    std::set_difference(newItems.begin(), newItems.end(), oldItems.begin(), oldItems.end(),
                        std::back_inserter(addedItems));

    std::set<Identifier> removedAttachments;
    for (const auto& itemID : removedItems) {
        for (auto& attachmentID : Database::AttachmentTable::getAllIDsForItemID(itemID, database)) {
            removedAttachments.insert(std::move(attachmentID));
        }
    }

    auto annotated = document;
    annotated.messages.clear();
    for (const auto& message : document.messages) {
        if ((message.isTextContext() || message.isImageContext()) && message.attachmentID() &&
            removedAttachments.contains(*message.attachmentID())) {
            continue;
        }
        annotated.messages.push_back(message);
    }

    const auto user = accountID ? Models::SmartDocument::User::account(*accountID)
                                : Models::SmartDocument::User::device(deviceID);
    const auto annotate = [&](const std::vector<Identifier>& items, std::string_view key) {
        for (const auto& itemID : items) {
            auto original = Database::AttachmentTable::getOriginalForItemID(itemID, database);
            if (!original) continue;
            const auto itemName = name(original->encryptedMetadata);
            annotated.messages.emplace_back(Models::SmartDocument::UserAnnotation{
                Workflow::newIdentifier(), user, Localization::localized(key, {itemName}), Workflow::now()});
        }
    };
    annotate(removedItems, "smart_document_remove_linked_item_%@");
    annotate(addedItems, "smart_document_add_linked_item_%@");
    return annotated;
}

namespace {

void applyLinks(Attachment& attachment, const std::vector<AttachmentLink>& edited, const Identifier& deviceID,
                const std::optional<Identifier>& accountID, SQLite::DatabaseProtocol& database) {
    const auto document = attachment.smartDocument();
    if (!document) return;
    const auto& base = attachment.compareBase ? attachment.compareBase->links : attachment.links;
    const auto oldLinks = attachment.links;
    attachment.links = Merge::keyedList(base, oldLinks, edited);
    const auto annotated = UpdateAttachmentWorkflow::annotateLinkChanges(*document, oldLinks, attachment.links,
                                                                         deviceID, accountID, database);
    mergeMetadata(attachment, UpdateAttachmentWorkflow::rewrapSmartDocument(annotated, attachment));
}

}  // namespace

void UpdateAttachmentWorkflow::editLinks(Attachment& attachment, const std::vector<AttachmentLink>& links,
                                         LinkEdit edit, const Identifier& deviceID,
                                         const std::optional<Identifier>& accountID,
                                         SQLite::DatabaseProtocol& database) {
    if (!attachment.smartDocument()) return;
    auto edited = attachment.links;
    if (edit == LinkEdit::add) {
        for (const auto& link : links) {
            if (std::find(edited.begin(), edited.end(), link) == edited.end() &&
                std::find(attachment.links.begin(), attachment.links.end(), link) == attachment.links.end()) {
                edited.push_back(link);
            }
        }
    } else {
        std::erase_if(edited, [&](const AttachmentLink& link) {
            return std::find(links.begin(), links.end(), link) != links.end();
        });
    }
    applyLinks(attachment, edited, deviceID, accountID, database);
}

void UpdateAttachmentWorkflow::replaceLinks(Attachment& attachment, const std::vector<AttachmentLink>& links,
                                            const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                            SQLite::DatabaseProtocol& database) {
    applyLinks(attachment, links, deviceID, accountID, database);
}

void UpdateAttachmentWorkflow::add(const std::vector<AttachmentLink>& links, const Identifier& id,
                                   const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                   SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol& transaction) {
            editLinks(attachment, links, LinkEdit::add, deviceID, accountID, transaction);
        },
        std::nullopt, deviceID, false, accountID);
}

void UpdateAttachmentWorkflow::remove(const std::vector<AttachmentLink>& links, const Identifier& id,
                                      const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                      SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol& transaction) {
            editLinks(attachment, links, LinkEdit::remove, deviceID, accountID, transaction);
        },
        std::nullopt, deviceID, false, accountID);
}

void UpdateAttachmentWorkflow::update(const std::vector<AttachmentLink>& links, const Identifier& id,
                                      const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                      SQLite::DatabaseProtocol& database) {
    run(
        database, id,
        [&](Attachment& attachment, SQLite::DatabaseProtocol& transaction) {
            replaceLinks(attachment, links, deviceID, accountID, transaction);
        },
        std::nullopt, deviceID, false, accountID);
}

}  // namespace quoril::ApplicationStore

#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/Spaces/ItemMembership.hpp"
#include "Models/Spaces/ItemWithAttachments.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Items, memberships and attachments as screens read them. Lookups answer nothing, an empty list or 0 on a
// database error; live queries send a fallback and finish, or fall silent, as each says.
namespace quoril::ApplicationStore {

using SharedDatabase = std::shared_ptr<Database::Database>;

std::optional<Models::Item> firstItem(const Identifier& spaceID, Database::DatabaseProtocol& database);
// The existing items among the identifiers, identifier descending, at most limit.
std::vector<Models::Item> items(const std::vector<Identifier>& itemIDs, std::optional<std::int64_t> limit,
                                Database::DatabaseProtocol& database);
std::optional<Models::ItemMembership> itemMembership(const Identifier& itemID, const Identifier& spaceID,
                                                     Database::DatabaseProtocol& database);
std::int64_t countOfItems(const Models::Item& createdSameDayAs, const std::vector<Identifier>& itemIDs,
                          Database::DatabaseProtocol& database);
std::optional<Models::Attachment> attachment(const Identifier& attachmentID, Database::DatabaseProtocol& database);
std::optional<Models::Attachment> originalAttachment(const Identifier& itemID, Database::DatabaseProtocol& database);
// A thumbnail of the item's original whose file is on this device, of the quality asked for when there is one.
std::optional<Models::Attachment> thumbnailAttachment(const Identifier& itemID, Models::ThumbnailQuality desiredQuality,
                                                      Database::DatabaseProtocol& database);

// The space's newest item, again whenever the list changes; none for an empty space or a failure (then the end).
AnyPublisher<std::optional<Models::Item>, Never> firstItemPublisher(const Identifier& spaceID,
                                                                    const SharedDatabase& database);
AnyPublisher<Models::ItemMembership, Never> itemMembershipPublisher(const Identifier& itemID, const Identifier& spaceID,
                                                                    const SharedDatabase& database);
AnyPublisher<Models::Attachments, Never> attachmentsPublisher(const Identifier& itemID, const SharedDatabase& database);
AnyPublisher<std::vector<Models::Attachment>, Never> thumbnailsPublisher(const Identifier& itemID,
                                                                         const SharedDatabase& database);
AnyPublisher<std::optional<Models::Attachment>, Never> attachmentOrNilPublisher(const Identifier& attachmentID,
                                                                                const SharedDatabase& database);
// The newest local thumbnail of the quality asked for, else of low quality, else the first the query gives.
AnyPublisher<std::optional<Models::Attachment>, Never> thumbnailPublisher(const Identifier& itemID,
                                                                          Models::ThumbnailQuality desiredQuality,
                                                                          const SharedDatabase& database);
// One attachment with an answer that is streaming in shown in it: a cloud request's text first, then an
// on-device job's, else the turns another device streams. The throttles run on the given scheduler (the
// process's attachment-publisher queue when none is given). Silent while the attachment has no row.
AnyPublisher<Models::Attachment, Never> attachmentPublisher(const Identifier& attachmentID,
                                                            Scheduler::Stride throttlingInterval,
                                                            const SharedDatabase& database,
                                                            std::shared_ptr<Scheduler> scheduler = nullptr);

}  // namespace quoril::ApplicationStore

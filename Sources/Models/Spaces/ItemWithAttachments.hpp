#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentLink.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Spaces/Item.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quoril::Models {

// An item's attachments grouped by role: the original, the thumbnails, the icon, the extracted text, the
// lists by content, and other items' attachments that link to the item. Lists keep the order the grouping
// met their members in.
struct AttachmentRoles {
    std::optional<Attachment> original;
    std::optional<Attachment> thumbnail;
    std::optional<Attachment> lowQualityThumbnail;
    std::optional<Attachment> icon;
    std::optional<Attachment> extractedText;
    std::vector<Attachment> files;
    std::vector<Attachment> links;
    std::vector<Attachment> notes;
    std::vector<Attachment> brainstorms;
    std::vector<Attachment> conversations;
    std::vector<Attachment> linksToItem;

    // Groups the attachments of the item named itemID in one pass: the first occurrence of an identifier
    // alone counts; another item's attachment that links here goes to linksToItem; otherwise the first role
    // it qualifies for and wins (the latest createdAt wins a single role, the first met on equal times),
    // else its content list; jobs and unknown content are dropped. An original replaced by a later one goes
    // on to its content list, as it would had it come second.
    static AttachmentRoles grouping(const Identifier& itemID, const std::vector<Attachment>& attachments);

    // For default, the thumbnail, else the low-quality one; for low, the other way round.
    std::optional<Attachment> bestThumbnail(ThumbnailQuality quality) const;
    // The first attachment with the identifier: the single roles (original, low-quality thumbnail,
    // thumbnail, icon, extracted text), then the lists in order.
    std::optional<Attachment> attachment(const Identifier& id) const;
    // Brainstorms, and linking smart documents, by createdAt (stable).
    std::vector<Attachment> sortedBrainstorms() const;
    // Conversations, and linking conversations, by createdAt (stable).
    std::vector<Attachment> sortedConversations() const;
    // Those of the conversations that have a target, of any kind, or of one kind.
    std::vector<std::pair<Attachment, AttachmentTarget>> sortedTargetConversations() const;
    std::vector<std::pair<Attachment, AttachmentTarget::Point>> sortedPointConversations() const;
    std::vector<std::pair<Attachment, double>> sortedTimestampConversations() const;

    // ", original: …" for each present role and non-empty list, in field order; keys never appear.
    std::string descriptionOfRoles() const;

    friend bool operator==(const AttachmentRoles&, const AttachmentRoles&) = default;
    std::size_t hash() const noexcept;
};

// The grouping of one item's attachments, knowing only the item's identifier.
struct Attachments : AttachmentRoles {
    Identifier itemID;

    Attachments(Identifier itemID, const std::vector<Attachment>& attachments)
        : AttachmentRoles(grouping(itemID, attachments)), itemID(std::move(itemID)) {}
    // Roles as they are (the member-wise form).
    static Attachments withRoles(Identifier itemID, AttachmentRoles roles) {
        return Attachments(std::move(itemID), std::move(roles), nullptr);
    }

    const Identifier& id() const noexcept { return itemID; }
    // "Attachments(itemID: <id>" and the roles, then ")".
    std::string description() const;

    friend bool operator==(const Attachments&, const Attachments&) = default;
    std::size_t hash() const noexcept { return hashFields(itemID, static_cast<const AttachmentRoles&>(*this)); }

private:
    Attachments(Identifier itemID, AttachmentRoles roles, std::nullptr_t)
        : AttachmentRoles(std::move(roles)), itemID(std::move(itemID)) {}
};

// An item with its attachments grouped by role.
struct ItemWithAttachments : AttachmentRoles {
    Item item;

    ItemWithAttachments(Item item, const std::vector<Attachment>& attachments)
        : AttachmentRoles(grouping(item.id, attachments)), item(std::move(item)) {}
    // Roles as they are (the member-wise form).
    static ItemWithAttachments withRoles(Item item, AttachmentRoles roles) {
        return ItemWithAttachments(std::move(item), std::move(roles), nullptr);
    }
    // Keeps the roles as they are; the grouping's own identifier is not consulted.
    ItemWithAttachments(Item item, const Attachments& attachments)
        : AttachmentRoles(attachments), item(std::move(item)) {}

    const Identifier& id() const noexcept { return item.id; }
    const Identifier& itemID() const noexcept { return item.id; }
    // "ItemWithAttachments(item: <item>" and the roles, then ")"; no key appears.
    std::string description() const;

    friend bool operator==(const ItemWithAttachments&, const ItemWithAttachments&) = default;
    std::size_t hash() const noexcept { return hashFields(item, static_cast<const AttachmentRoles&>(*this)); }

private:
    ItemWithAttachments(Item item, AttachmentRoles roles, std::nullptr_t)
        : AttachmentRoles(std::move(roles)), item(std::move(item)) {}
};

}  // namespace quoril::Models

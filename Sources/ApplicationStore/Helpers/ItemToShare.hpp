#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// The content of the modal that edits the items linked to an attachment.
struct EditLinkedItemsModalContent {
    Identifier spaceID;
    std::vector<Identifier> linkedItemIDs;
    Identifier presentingItemID;
    Identifier presentingAttachmentID;

    friend bool operator==(const EditLinkedItemsModalContent&, const EditLinkedItemsModalContent&) = default;
    std::size_t hash() const noexcept;
};

// One item prepared for the share sheet; its identity in lists is its id.
class ItemToShare {
public:
    ItemToShare(Identifier id, Identifier spaceID, std::optional<Models::DayDate> day, std::optional<URL> attachmentURL,
                std::optional<URL> timelineLinkURL, URL directLinkURL);

    const Identifier& id() const noexcept { return id_; }
    const Identifier& spaceID() const noexcept { return spaceID_; }
    const std::optional<Models::DayDate>& day() const noexcept { return day_; }
    const std::optional<URL>& attachmentURL() const noexcept { return attachmentURL_; }
    const std::optional<URL>& timelineLinkURL() const noexcept { return timelineLinkURL_; }
    const URL& directLinkURL() const noexcept { return directLinkURL_; }

    // "ItemToShare(id: …, spaceID: …, day: …, attachmentURL: …), timelineLinkURL: …), directLinkURL: …)".
    // A timeline link carries its key in the fragment and its share code in the query: every URL is written
    // without query and fragment, so that a log line never holds a key.
    std::string description() const;

    friend bool operator==(const ItemToShare&, const ItemToShare&) = default;
    std::size_t hash() const noexcept;

private:
    Identifier id_;
    Identifier spaceID_;
    std::optional<Models::DayDate> day_;
    std::optional<URL> attachmentURL_;
    std::optional<URL> timelineLinkURL_;
    URL directLinkURL_;
};

// The URL's text up to its query and fragment.
std::string redactedURLText(const URL& url);

}  // namespace quoril::ApplicationStore

#include "ApplicationStore/Helpers/ItemToShare.hpp"

#include "Models/Coding/Hashing.hpp"

namespace quoril::ApplicationStore {

using Models::hashFields;

std::size_t EditLinkedItemsModalContent::hash() const noexcept {
    return hashFields(spaceID, linkedItemIDs, presentingItemID, presentingAttachmentID);
}

ItemToShare::ItemToShare(Identifier id, Identifier spaceID, std::optional<Models::DayDate> day,
                         std::optional<URL> attachmentURL, std::optional<URL> timelineLinkURL, URL directLinkURL)
    : id_(std::move(id)),
      spaceID_(std::move(spaceID)),
      day_(std::move(day)),
      attachmentURL_(std::move(attachmentURL)),
      timelineLinkURL_(std::move(timelineLinkURL)),
      directLinkURL_(std::move(directLinkURL)) {}

std::string redactedURLText(const URL& url) {
    const auto& text = url.absoluteString();
    return text.substr(0, text.find_first_of("?#"));
}

std::string ItemToShare::description() const {
    auto optionalText = [](const std::optional<URL>& url) { return url ? redactedURLText(*url) : std::string("nil"); };
    return "ItemToShare(id: " + id_.description() + ", spaceID: " + spaceID_.description() +
           ", day: " + (day_ ? day_->stringValue() : std::string("nil")) +
           ", attachmentURL: " + optionalText(attachmentURL_) +
           "), timelineLinkURL: " + optionalText(timelineLinkURL_) +
           "), directLinkURL: " + redactedURLText(directLinkURL_) + ")";
}

std::size_t ItemToShare::hash() const noexcept {
    std::size_t day = day_ ? hashFields(1, day_->year, day_->month, day_->day) : hashFields(0);
    return hashFields(id_, spaceID_, day, attachmentURL_, timelineLinkURL_, directLinkURL_);
}

}  // namespace quoril::ApplicationStore

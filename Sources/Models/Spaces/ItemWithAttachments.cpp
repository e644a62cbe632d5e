#include "Models/Spaces/ItemWithAttachments.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"

#include <algorithm>
#include <unordered_set>

namespace quoril::Models {
namespace {

using Content = AttachmentEncryptedMetadataType::Case;

// The content an attachment's sealed metadata describes; metadata that does not read is unknown.
Content contentOf(const Attachment& attachment) {
    return attachment.encryptedMetadata.type().kind();
}

// Whether the candidate takes a single role from its current holder: the latest createdAt wins, and the
// holder stays on equal times.
bool takes(const Attachment& candidate, const std::optional<Attachment>& holder) {
    return !holder || candidate.createdAt > holder->createdAt;
}

bool hasLocalPath(const Attachment& attachment) {
    return attachment.file && attachment.file->relativePath;
}

class Grouping {
public:
    explicit Grouping(const Identifier& itemID) : itemID_(itemID) {}

    void add(const Attachment& attachment) {
        if (!seen_.insert(attachment.id.base64URLEncodedString()).second) return;
        if (attachment.itemID != itemID_ && linksHere(attachment)) {
            roles_.linksToItem.push_back(attachment);
            return;
        }
        if (!attachment.parentID && takes(attachment, roles_.original)) {
            std::optional<Attachment> replaced = std::exchange(roles_.original, attachment);
            // The replaced original goes where it would have gone had it come second, so it is not lost.
            if (replaced) placeDerivedOrByContent(*replaced);
            return;
        }
        placeDerivedOrByContent(attachment);
    }

    AttachmentRoles roles() && { return std::move(roles_); }

private:
    bool linksHere(const Attachment& attachment) const {
        return std::any_of(attachment.links.begin(), attachment.links.end(),
                           [&](const AttachmentLink& link) { return link.itemID == itemID_; });
    }

    void placeDerivedOrByContent(const Attachment& attachment) {
        if (hasLocalPath(attachment)) {
            if (attachment.isDefaultThumbnail() && takes(attachment, roles_.thumbnail)) {
                roles_.thumbnail = attachment;
                return;
            }
            if (attachment.isLowQualityThumbnail() && takes(attachment, roles_.lowQualityThumbnail)) {
                roles_.lowQualityThumbnail = attachment;
                return;
            }
            if (attachment.isIcon() && takes(attachment, roles_.icon)) {
                roles_.icon = attachment;
                return;
            }
        }
        switch (contentOf(attachment)) {
            case Content::extractedText:
                if (takes(attachment, roles_.extractedText)) roles_.extractedText = attachment;
                return;
            case Content::file: roles_.files.push_back(attachment); return;
            case Content::link: roles_.links.push_back(attachment); return;
            case Content::note: roles_.notes.push_back(attachment); return;
            case Content::smartDocument: roles_.brainstorms.push_back(attachment); return;
            case Content::conversation: roles_.conversations.push_back(attachment); return;
            case Content::job:
            case Content::unknown: return;
        }
    }

    const Identifier& itemID_;
    std::unordered_set<std::string> seen_;
    AttachmentRoles roles_;
};

std::vector<Attachment> chronological(std::vector<Attachment> attachments) {
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const Attachment& left, const Attachment& right) { return left.createdAt < right.createdAt; });
    return attachments;
}

std::string describe(const std::optional<Identifier>& identifier) {
    return identifier ? identifier->base64URLEncodedString() : "nil";
}

std::string describe(const std::optional<Date>& date) {
    return date ? sharedPreciseDateFormatter().string(*date) : "nil";
}

std::string describe(const std::optional<AttachmentFile>& file) {
    if (!file) return "nil";
    return "AttachmentFile(id: " + file->id.base64URLEncodedString() + ", kind: " + file->kind.identifier() +
           ", size: " + std::to_string(file->size) + ", state: " + std::string(AttachmentFile::rawValue(file->state)) +
           ", header: " + base64URLEncodedString(file->header) +
           ", maxChunkSize: " + std::to_string(file->maxChunkSize) +
           ", chunkCount: " + std::to_string(file->chunkCount) +
           ", relativePath: " + file->relativePath.value_or("nil") +
           ", updatedAt: " + sharedPreciseDateFormatter().string(file->updatedAt) + ")";
}

// The attachment's fields, labelled, in declaration order; the key only by its length.
std::string describe(const Attachment& attachment) {
    std::string links;
    for (const AttachmentLink& link : attachment.links)
        links += (links.empty() ? "" : ", ") + std::string("AttachmentLink(itemID: ") +
                 link.itemID.base64URLEncodedString() +
                 ", attachmentID: " + link.attachmentID.base64URLEncodedString() + ")";
    return "Attachment(id: " + attachment.id.base64URLEncodedString() +
           ", itemID: " + attachment.itemID.base64URLEncodedString() +
           ", createdByDeviceID: " + attachment.createdByDeviceID.base64URLEncodedString() +
           ", createdByAccountID: " + describe(attachment.createdByAccountID) +
           ", lastUpdatedByDeviceID: " + describe(attachment.lastUpdatedByDeviceID) +
           ", lastUpdatedByAccountID: " + describe(attachment.lastUpdatedByAccountID) +
           ", parentID: " + describe(attachment.parentID) + ", generation: " + std::to_string(attachment.generation) +
           ", key: " + redactedDescription(attachment.key) + ", metadata: " + attachment.metadata.json().description() +
           ", encryptedMetadata: " + attachment.encryptedMetadata.json().description() +
           ", uploadEncodingState: " + std::string(Attachment::rawValue(attachment.uploadEncodingState)) +
           ", createdAt: " + sharedPreciseDateFormatter().string(attachment.createdAt) +
           ", updatedAt: " + sharedPreciseDateFormatter().string(attachment.updatedAt) +
           ", localViewedAt: " + describe(attachment.localViewedAt) +
           ", needsPeriodicUpdate: " + (attachment.needsPeriodicUpdate ? "true" : "false") +
           ", file: " + describe(attachment.file) + ", compareBase: " + (attachment.compareBase ? "present" : "nil") +
           ", uiVersion: " + std::to_string(attachment.uiVersion) + ", links: [" + links + "])";
}

void describeRole(std::string& text, const char* label, const std::optional<Attachment>& attachment) {
    if (attachment) text += std::string(", ") + label + ": " + describe(*attachment);
}

void describeList(std::string& text, const char* label, const std::vector<Attachment>& attachments) {
    if (attachments.empty()) return;
    text += std::string(", ") + label + ": [";
    for (std::size_t index = 0; index < attachments.size(); ++index)
        text += (index == 0 ? "" : ", ") + describe(attachments[index]);
    text += "]";
}

}  // namespace

AttachmentRoles AttachmentRoles::grouping(const Identifier& itemID, const std::vector<Attachment>& attachments) {
    Grouping grouping(itemID);
    for (const Attachment& attachment : attachments) grouping.add(attachment);
    return std::move(grouping).roles();
}

std::optional<Attachment> AttachmentRoles::bestThumbnail(ThumbnailQuality quality) const {
    if (quality == ThumbnailQuality::low) return lowQualityThumbnail ? lowQualityThumbnail : thumbnail;
    return thumbnail ? thumbnail : lowQualityThumbnail;
}

std::optional<Attachment> AttachmentRoles::attachment(const Identifier& id) const {
    for (const std::optional<Attachment>* role : {&original, &lowQualityThumbnail, &thumbnail, &icon, &extractedText})
        if (*role && (*role)->id == id) return *role;
    for (const std::vector<Attachment>* list : {&files, &links, &notes, &brainstorms, &conversations, &linksToItem})
        for (const Attachment& attachment : *list)
            if (attachment.id == id) return attachment;
    return std::nullopt;
}

std::vector<Attachment> AttachmentRoles::sortedBrainstorms() const {
    std::vector<Attachment> gathered = brainstorms;
    for (const Attachment& attachment : linksToItem)
        if (contentOf(attachment) == Content::smartDocument) gathered.push_back(attachment);
    return chronological(std::move(gathered));
}

std::vector<Attachment> AttachmentRoles::sortedConversations() const {
    std::vector<Attachment> gathered = conversations;
    for (const Attachment& attachment : linksToItem)
        if (contentOf(attachment) == Content::conversation) gathered.push_back(attachment);
    return chronological(std::move(gathered));
}

std::vector<std::pair<Attachment, AttachmentTarget>> AttachmentRoles::sortedTargetConversations() const {
    std::vector<std::pair<Attachment, AttachmentTarget>> pairs;
    for (Attachment& attachment : sortedConversations())
        if (auto target = attachment.conversationTarget())
            pairs.emplace_back(std::move(attachment), std::move(*target));
    return pairs;
}

std::vector<std::pair<Attachment, AttachmentTarget::Point>> AttachmentRoles::sortedPointConversations() const {
    std::vector<std::pair<Attachment, AttachmentTarget::Point>> pairs;
    for (auto& [attachment, target] : sortedTargetConversations())
        if (const AttachmentTarget::Point* point = target.pointValue())
            pairs.emplace_back(std::move(attachment), *point);
    return pairs;
}

std::vector<std::pair<Attachment, double>> AttachmentRoles::sortedTimestampConversations() const {
    std::vector<std::pair<Attachment, double>> pairs;
    for (auto& [attachment, target] : sortedTargetConversations())
        if (auto timestamp = target.timestampValue()) pairs.emplace_back(std::move(attachment), *timestamp);
    return pairs;
}

std::string AttachmentRoles::descriptionOfRoles() const {
    std::string text;
    describeRole(text, "original", original);
    describeRole(text, "thumbnail", thumbnail);
    describeRole(text, "lowQualityThumbnail", lowQualityThumbnail);
    describeRole(text, "icon", icon);
    describeRole(text, "extractedText", extractedText);
    describeList(text, "files", files);
    describeList(text, "links", links);
    describeList(text, "notes", notes);
    describeList(text, "brainstorms", brainstorms);
    describeList(text, "conversations", conversations);
    describeList(text, "linksToItem", linksToItem);
    return text;
}

std::size_t AttachmentRoles::hash() const noexcept {
    return hashFields(original, thumbnail, lowQualityThumbnail, icon, extractedText, files, links, notes, brainstorms,
                      conversations, linksToItem);
}

std::string Attachments::description() const {
    return "Attachments(itemID: " + itemID.base64URLEncodedString() + descriptionOfRoles() + ")";
}

std::string ItemWithAttachments::description() const {
    return "ItemWithAttachments(item: " + item.description() + descriptionOfRoles() + ")";
}

}  // namespace quoril::Models

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Platform/Foundation/UTF8.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_set>

namespace quoril::Database {

namespace {

using Models::Attachment;
using Type = Models::AttachmentEncryptedMetadataType;
using UTTypeExtensions::UTType;

// The whole file as text; none when it cannot be read or is not UTF-8.
std::optional<std::string> utf8FileText(const URL& url) {
    std::ifstream file(url.path(), std::ios::binary);
    if (!file) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || !isValidUTF8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> extractedText(const Identifier& id, DatabaseProtocol& database) {
    const auto child = AttachmentTable::getExtractedTextForAttachmentWithID(id, database);
    if (!child) return std::nullopt;
    const auto type = child->encryptedMetadata.type();
    const auto* extracted = type.as<Type::ExtractedText>();
    return extracted ? std::optional(extracted->text) : std::nullopt;
}

// Names of message authors for one rendering: found names are kept; a missing one is asked for again.
class AuthorNames {
public:
    explicit AuthorNames(DatabaseProtocol& database) : database_(database) {}

    std::optional<std::string> operator()(const Models::SmartDocument::User& user) {
        const auto key = std::pair(user.kind, user.id.base64URLEncodedString());
        if (const auto found = names_.find(key); found != names_.end()) return found->second;
        std::optional<std::string> name;
        try {
            if (user.kind == Models::SmartDocument::User::Kind::device) {
                if (auto device = DeviceTable::getForID(user.id, database_)) name = device->name;
            } else if (auto account = AccountTable::getForID(user.id, database_)) {
                name = account->name;
            }
        } catch (const std::exception&) {
            return std::nullopt;  // a name is optional: the text renders without it
        }
        if (name) names_.emplace(key, *name);
        return name;
    }

private:
    DatabaseProtocol& database_;
    std::map<std::pair<Models::SmartDocument::User::Kind, std::string>, std::string> names_;
};

std::optional<std::string> linkText(const Type::Link& link, const Identifier& id, DatabaseProtocol& database) {
    if (link.integration) return link.integration->plainText();
    if (auto text = extractedText(id, database)) return text;
    if (!link.og) return link.url.absoluteString();
    std::string joined;
    for (const auto& part : {link.og->title, link.og->description}) {
        if (!part || part->empty()) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += *part;
    }
    return joined.empty() ? link.url.absoluteString() : joined;
}

int rank(const Attachment& attachment, const Identifier& baseID) {
    int rank = attachment.file->relativePath ? 2 : 6;
    if (attachment.isDefaultThumbnail()) {
        rank -= 2;
    } else if (attachment.isLowQualityThumbnail()) {
        rank -= 1;
    } else if (attachment.id != baseID) {
        rank += 1;
    }
    return rank;
}

}  // namespace

std::optional<std::string> AttachmentTable::getPlainTextForID(const Identifier& id,
                                                              const Models::RelativePathResolver& expandPath,
                                                              DatabaseProtocol& database) {
    return database.inTransaction([&](DatabaseProtocol& transaction) -> std::optional<std::string> {
        const auto attachment = getForID(id, transaction);
        if (!attachment) return std::nullopt;
        const auto type = attachment->encryptedMetadata.type();
        switch (type.kind()) {
            case Type::Case::conversation:
            case Type::Case::smartDocument: {
                AuthorNames names(transaction);
                return type.smartDocument()->renderedAsPlainText(
                    std::ref(names),
                    [](const Models::SmartDocument::ToolCall&) { return std::optional<std::string>(); });
            }
            case Type::Case::note: return type.as<Type::Note>()->text;
            case Type::Case::file: {
                const auto& file = attachment->file;
                if (file && file->relativePath && file->kind.conforms(UTType::text())) {
                    if (auto text = utf8FileText(expandPath(*file->relativePath))) return text;
                }
                return extractedText(id, transaction);
            }
            case Type::Case::link: return linkText(*type.as<Type::Link>(), id, transaction);
            case Type::Case::extractedText:
            case Type::Case::job:
            case Type::Case::unknown: return std::nullopt;
        }
        return std::nullopt;
    });
}

std::vector<Attachment> AttachmentTable::getAttachmentsForSmartDocumentImageContext(
    const Identifier& forAttachmentWithID, DatabaseProtocol& database) {
    return database.inTransaction([&](DatabaseProtocol& transaction) -> std::vector<Attachment> {
        auto attachment = getForID(forAttachmentWithID, transaction);
        if (!attachment) return {};
        auto base = std::move(*attachment);
        if (base.parentID) {
            if (auto parent = getForID(*base.parentID, transaction)) base = std::move(*parent);
        }
        auto candidates = getAllThumbnailsForAttachmentWithID(base.id, transaction);
        candidates.push_back(base);

        std::vector<Attachment> taken;
        std::unordered_set<std::string> takenIDs;
        for (auto& candidate : candidates) {
            if (takenIDs.contains(candidate.id.base64URLEncodedString()) || !candidate.file) continue;
            const auto& kind = candidate.file->kind;
            if (!kind.conforms(UTType::image()) && kind != UTType::livePhoto()) continue;
            takenIDs.insert(candidate.id.base64URLEncodedString());
            taken.push_back(std::move(candidate));
        }
        std::stable_sort(taken.begin(), taken.end(), [&](const Attachment& left, const Attachment& right) {
            const int leftRank = rank(left, base.id);
            const int rightRank = rank(right, base.id);
            if (leftRank != rightRank) return leftRank < rightRank;
            if (left.createdAt != right.createdAt) return left.createdAt > right.createdAt;
            return left.id.base64URLEncodedString() < right.id.base64URLEncodedString();
        });
        return taken;
    });
}

}  // namespace quoril::Database

#include "ApplicationStore/Helpers/AttachmentNames.hpp"

#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Helpers/URLAndTypeHelpers.hpp"
#include "FileSystem/PathExtension.hpp"
#include "Localization/Localization.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace quoril::ApplicationStore {

using Models::AttachmentEncryptedMetadataType;
using UTTypeExtensions::UTType;
using Case = AttachmentEncryptedMetadataType::Case;

namespace {

std::string documentName(const Models::SmartDocument& document, std::string_view defaultKey) {
    if (document.name) return *document.name;
    return Localization::localized(defaultKey);
}

// The URL's host as written (percent-encoded), or nothing when it has none.
std::optional<std::string> encodedHost(const URL& url) {
    auto parsed = boost::urls::parse_uri_reference(url.absoluteString());
    if (!parsed || !parsed->has_authority()) return std::nullopt;
    return std::string(parsed->encoded_host());
}

std::string linkName(const AttachmentEncryptedMetadataType::Link& link) {
    if (link.og && link.og->title && !link.og->title->empty()) return *link.og->title;
    if (link.host && !link.host->empty()) return *link.host;
    auto host = encodedHost(link.url);
    std::string fallback = host ? *host : link.url.absoluteString();
    return fallback;
}

// The name equals the key's text in any shipped language.
bool isDefaultText(const std::string& name, std::string_view key) {
    auto texts = Localization::allLocalized(key);
    return std::find(texts.begin(), texts.end(), name) != texts.end();
}

bool hasCompletedTurn(const Models::SmartDocument& document) {
    return std::any_of(document.messages.begin(), document.messages.end(), [](const auto& message) {
        const auto* turn = message.turn();
        return turn && turn->state.stateCase() == Models::SmartDocument::TurnState::Case::completed;
    });
}

}  // namespace

std::string name(const Models::AttachmentEncryptedMetadata& metadata) {
    auto type = metadata.type();
    switch (type.kind()) {
        case Case::conversation:
            return documentName(type.as<AttachmentEncryptedMetadataType::Conversation>()->document,
                                "conversation_default_name");
        case Case::job:
            return documentName(type.as<AttachmentEncryptedMetadataType::Job>()->document, "job_default_name");
        case Case::smartDocument:
            return documentName(type.as<AttachmentEncryptedMetadataType::Brainstorm>()->document,
                                "smart_document_default_name");
        case Case::extractedText: return Localization::localized("extracted_text_name");
        case Case::file: return deletingFileExtension(type.as<AttachmentEncryptedMetadataType::File>()->name);
        case Case::note: return type.as<AttachmentEncryptedMetadataType::Note>()->name;
        case Case::link: return linkName(*type.as<AttachmentEncryptedMetadataType::Link>());
        case Case::unknown: return {};
    }
    return {};
}

std::string name(const Models::Attachment& attachment) {
    return name(attachment.encryptedMetadata);
}

UTType kind(const Models::Attachment& attachment) {
    switch (attachment.encryptedMetadata.type().kind()) {
        case Case::extractedText:
        case Case::note: return UTType::plainText();
        case Case::link: {
            static const UTType url("public.url");
            return url;
        }
        default: return attachment.file ? attachment.file->kind : UTType::data();
    }
}

std::optional<std::string> fileExtension(const Models::Attachment& attachment) {
    if (!attachment.file) return std::nullopt;
    if (const auto& extension = attachment.metadata.fileExtension()) return *extension;
    return cachedFilenameExtension(attachment.file->kind);
}

std::string fileOrKindExtension(const Models::Attachment& attachment) {
    if (auto extension = fileExtension(attachment)) return *extension;
    return cachedFilenameExtension(kind(attachment));
}

bool hasDefaultName(const Models::Attachment& attachment) {
    auto type = attachment.encryptedMetadata.type();
    switch (type.kind()) {
        case Case::conversation: {
            const auto& document = type.as<AttachmentEncryptedMetadataType::Conversation>()->document;
            return !document.name || isDefaultText(*document.name, "conversation_default_name");
        }
        case Case::smartDocument: {
            const auto& document = type.as<AttachmentEncryptedMetadataType::Brainstorm>()->document;
            return !document.name || isDefaultText(*document.name, "smart_document_default_name");
        }
        case Case::note: {
            const auto& note = *type.as<AttachmentEncryptedMetadataType::Note>();
            return note.name == noteName(note.text) || isDefaultText(note.name, "note_default_name");
        }
        default: return false;
    }
}

bool isSmartRenameCandidate(const Models::Attachment& attachment) {
    if (attachment.parentID) return false;
    auto type = attachment.encryptedMetadata.type();
    switch (type.kind()) {
        case Case::conversation:
        case Case::note: return true;
        case Case::smartDocument:
            return hasCompletedTurn(type.as<AttachmentEncryptedMetadataType::Brainstorm>()->document);
        default: return false;
    }
}

Models::AttachmentFile attachmentFile(const Models::RemoteAttachmentFile& remote,
                                      const Models::AttachmentMetadata& metadata) {
    std::optional<UTType> fileKind;
    if (const auto& extension = metadata.fileExtension()) {
        auto byExtension = UTType::fromFilenameExtension(*extension);
        if (byExtension && byExtension->conforms(UTType::data()) && !byExtension->isDynamic()) fileKind = byExtension;
    }
    if (!fileKind) {
        auto byMIME = UTType::fromMIMEType(remote.mime);
        fileKind = byMIME && byMIME->conforms(UTType::data()) ? *byMIME : UTType::data();
    }
    Models::AttachmentFile file{.id = remote.attachmentID,
                                .kind = *fileKind,
                                .size = remote.size,
                                .state = Models::AttachmentFile::decodeState(remote.state),
                                .header = remote.streamHeader,
                                .maxChunkSize = remote.maxChunkSize,
                                .chunkCount = remote.chunkCount,
                                .relativePath = std::nullopt,
                                .updatedAt = remote.updatedAt};
    return file;
}

}  // namespace quoril::ApplicationStore

#include "ApplicationStore/Sync/Merge.hpp"

#include "ApplicationStore/Helpers/AttachmentNames.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Encryption/Symmetric.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"
#include "Models/SmartDocuments/SmartDocumentTurnState.hpp"
#include "TextMerge/TextMerge.hpp"

#include <cassert>
#include <string_view>

namespace quoril::ApplicationStore::Merge {

using Models::Attachment;
using Models::AttachmentEncryptedMetadata;
using Models::AttachmentLink;
using Models::SmartDocument;
using Kind = Models::AttachmentEncryptedMetadataType::Case;

namespace {

const JSON* find(const JSON::Dictionary& dictionary, const std::string& key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

// One key of a dictionary merge; absent when the key is to be left out.
std::optional<JSON> mergeValue(const JSON* base, const JSON* local, const JSON* remote) {
    bool baseIsValue = base && !base->isNull();
    if (!local && !remote) return std::nullopt;
    if (!local) {
        if (baseIsValue && *base == *remote) return std::nullopt;
        return *remote;
    }
    if (!remote) {
        if (baseIsValue) return std::nullopt;
        return *local;
    }
    if (local->isObject() && remote->isObject())
        return json(base ? std::optional<JSON>(*base) : std::nullopt, *local, *remote);
    if (!base) return remote->isNull() ? *local : *remote;
    return *local != *base && *remote == *base ? *local : *remote;
}

// The date a message is ordered by; contexts have none and count as the earliest.
std::optional<Date> messageDate(const SmartDocument::Message& message) {
    if (const auto* turn = message.turn()) return turn->date;
    if (const auto* annotation = message.annotation()) return annotation->date;
    return std::nullopt;
}

// The automatic name of a note's text: its first non-empty line, or the localized default.
std::string automaticNoteName(const std::string& text) {
    return noteName(text);
}

Merged<AttachmentEncryptedMetadata> mergeNotes(const std::optional<AttachmentEncryptedMetadata>& base,
                                               const Models::AttachmentEncryptedMetadataType::Note& local,
                                               const Models::AttachmentEncryptedMetadataType::Note& remote) {
    std::string text = noteText(base, local.text, remote.text);
    std::optional<Models::AttachmentEncryptedMetadataType> baseType;
    if (base) baseType = base->type();
    const auto* baseNote = baseType ? baseType->as<Models::AttachmentEncryptedMetadataType::Note>() : nullptr;
    std::string name;
    // A rename made only on this device survives a text change from elsewhere.
    if (baseNote && remote.name == baseNote->name && local.name != baseNote->name)
        name = local.name;
    else if (remote.name == automaticNoteName(remote.text))
        name = automaticNoteName(text);
    else
        name = remote.name;
    bool changed = text != remote.text || name != remote.name;
    return {AttachmentEncryptedMetadata::note(std::move(name), std::move(text)), changed};
}

Merged<AttachmentEncryptedMetadata> mergeConversations(
    const std::optional<AttachmentEncryptedMetadata>& base,
    const Models::AttachmentEncryptedMetadataType::Conversation& local,
    const Models::AttachmentEncryptedMetadataType::Conversation& remote) {
    std::optional<Models::AttachmentEncryptedMetadataType> baseType;
    if (base) baseType = base->type();
    const auto* baseConversation =
        baseType ? baseType->as<Models::AttachmentEncryptedMetadataType::Conversation>() : nullptr;
    const SmartDocument& baseDocument = baseConversation ? baseConversation->document : remote.document;
    const auto& baseTarget = baseConversation ? baseConversation->target : remote.target;
    SmartDocument document = smartDocument(baseDocument, local.document, remote.document);
    auto target = optionalField(baseTarget, local.target, remote.target);
    bool changed = !(document == remote.document) || !(target == remote.target);
    return {AttachmentEncryptedMetadata::conversation(document, target), changed};
}

}  // namespace

JSON json(const std::optional<JSON>& base, const JSON& local, const JSON& remote) {
    const auto* localDictionary = local.dictionaryValue();
    const auto* remoteDictionary = remote.dictionaryValue();
    if (!localDictionary || !remoteDictionary) {
        if (!base) return remote;
        return remote == *base ? local : remote;
    }
    static const JSON::Dictionary empty;
    const auto* baseDictionary = base ? base->dictionaryValue() : nullptr;
    if (!baseDictionary) baseDictionary = &empty;

    JSON::Dictionary result;
    auto decide = [&](const std::string& key) {
        if (result.contains(key)) return;
        auto value = mergeValue(find(*baseDictionary, key), find(*localDictionary, key), find(*remoteDictionary, key));
        if (value) result.emplace(key, std::move(*value));
    };
    for (const auto& [key, value] : *baseDictionary) decide(key);
    for (const auto& [key, value] : *localDictionary) decide(key);
    for (const auto& [key, value] : *remoteDictionary) decide(key);
    return JSON::dictionary(std::move(result));
}

std::vector<AttachmentLink> keyedList(const std::vector<AttachmentLink>& base, const std::vector<AttachmentLink>& local,
                                      const std::vector<AttachmentLink>& remote) {
    return keyedList(
        base, local, remote, [](const AttachmentLink& link) { return link; },
        [](const AttachmentLink&, const AttachmentLink& remoteLink) { return remoteLink; });
}

SmartDocument::Message resolveMessageConflict(const SmartDocument::Message& local,
                                              const SmartDocument::Message& remote) {
    const auto* localTurn = local.turn();
    const auto* remoteTurn = remote.turn();
    if (localTurn && remoteTurn) {
        bool localTerminal = localTurn->state.isTerminal();
        bool remoteTerminal = remoteTurn->state.isTerminal();
        if (localTerminal != remoteTerminal) return localTerminal ? local : remote;
        bool localHasOutputs = !localTurn->outputs.empty();
        bool remoteHasOutputs = !remoteTurn->outputs.empty();
        if (localHasOutputs != remoteHasOutputs) return localHasOutputs ? local : remote;
        return remoteTurn->date < localTurn->date ? local : remote;
    }
    // An absent date is the earliest; std::optional orders absent first.
    return messageDate(remote) < messageDate(local) ? local : remote;
}

SmartDocument smartDocument(const SmartDocument& base, const SmartDocument& local, const SmartDocument& remote) {
    SmartDocument merged;
    merged.messages = keyedList(
        base.messages, local.messages, remote.messages,
        [](const SmartDocument::Message& message) { return message.id(); }, resolveMessageConflict);
    merged.name = optionalField(base.name, local.name, remote.name);
    return merged;
}

std::string noteText(const std::optional<AttachmentEncryptedMetadata>& base, const std::string& local,
                     const std::string& remote) {
    if (local == remote) return remote;
    if (base) {
        auto baseType = base->type();
        if (const auto* baseNote = baseType.as<Models::AttachmentEncryptedMetadataType::Note>())
            return TextMerge::threeWayMerge(local, remote, baseNote->text);
    }
    return TextMerge::additiveUnionText(remote, local);
}

Merged<AttachmentEncryptedMetadata> attachmentMetadata(const std::optional<AttachmentEncryptedMetadata>& base,
                                                       const AttachmentEncryptedMetadata& local,
                                                       const AttachmentEncryptedMetadata& remote) {
    auto localType = local.type();
    auto remoteType = remote.type();
    if (localType.kind() != remoteType.kind()) return {remote, false};
    switch (localType.kind()) {
        case Kind::note:
            return mergeNotes(base, *localType.as<Models::AttachmentEncryptedMetadataType::Note>(),
                              *remoteType.as<Models::AttachmentEncryptedMetadataType::Note>());
        case Kind::smartDocument: {
            const auto& localDocument = localType.as<Models::AttachmentEncryptedMetadataType::Brainstorm>()->document;
            const auto& remoteDocument = remoteType.as<Models::AttachmentEncryptedMetadataType::Brainstorm>()->document;
            std::optional<Models::AttachmentEncryptedMetadataType> baseType;
            if (base) baseType = base->type();
            const auto* baseBrainstorm =
                baseType ? baseType->as<Models::AttachmentEncryptedMetadataType::Brainstorm>() : nullptr;
            SmartDocument document = smartDocument(baseBrainstorm ? baseBrainstorm->document : remoteDocument,
                                                   localDocument, remoteDocument);
            bool changed = !(document == remoteDocument);
            return {AttachmentEncryptedMetadata::smartDocument(document), changed};
        }
        case Kind::conversation:
            return mergeConversations(base, *localType.as<Models::AttachmentEncryptedMetadataType::Conversation>(),
                                      *remoteType.as<Models::AttachmentEncryptedMetadataType::Conversation>());
        case Kind::extractedText:
        case Kind::file:
        case Kind::job:
        case Kind::link:
        case Kind::unknown: return {remote, false};
    }
    return {remote, false};
}

Merged<Attachment> attachments(const Attachment& local, const Models::RemoteAttachment& remote,
                               const std::optional<Identifier>& updatedByDeviceID,
                               const std::optional<Identifier>& updatedByAccountID) {
    assert(local.id == remote.id);
    if (local.generation >= remote.generation) return {local, false};

    Models::AttachmentMetadata remoteMetadata(remote.metadata);
    Data plaintext = Encryption::Symmetric::decrypt(remote.encryptedMetadata, local.key);
    AttachmentEncryptedMetadata remoteEncrypted(
        JSON::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size())));

    const auto& base = local.compareBase;
    std::optional<JSON> baseMetadata;
    std::optional<AttachmentEncryptedMetadata> baseEncrypted;
    if (base) {
        baseMetadata = base->metadata.json();
        baseEncrypted = base->encryptedMetadata;
    }
    Models::AttachmentMetadata metadata(json(baseMetadata, local.metadata.json(), remoteMetadata.json()));
    auto encrypted = attachmentMetadata(baseEncrypted, local.encryptedMetadata, remoteEncrypted);
    auto links = keyedList(base ? base->links : local.links, local.links, remote.links);
    bool changed = encrypted.hasLocalChanges || links != remote.links || metadata.json() != remoteMetadata.json();

    std::optional<Models::AttachmentFile> file;
    if (remote.file) file = attachmentFile(*remote.file, metadata);

    Attachment merged = local;
    merged.id = remote.id;
    merged.itemID = remote.itemID;
    merged.createdByDeviceID = remote.createdByDeviceID;
    merged.createdByAccountID = remote.createdByAccountID;
    merged.parentID = remote.parentID;
    merged.generation = remote.generation;
    merged.lastUpdatedByDeviceID = updatedByDeviceID;
    merged.lastUpdatedByAccountID = updatedByAccountID;
    merged.needsPeriodicUpdate = local.needsPeriodicUpdate || encrypted.value.isSupportedIntegration();
    merged.metadata = metadata;
    merged.encryptedMetadata = std::move(encrypted.value);
    merged.createdAt = remote.insertedAt;
    merged.file = std::move(file);
    merged.compareBase = Attachment::CompareBase{std::move(remoteMetadata), std::move(remoteEncrypted), remote.links};
    merged.links = std::move(links);
    return {std::move(merged), changed};
}

}  // namespace quoril::ApplicationStore::Merge

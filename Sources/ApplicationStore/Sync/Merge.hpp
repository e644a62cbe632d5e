#pragma once

#include "JSON/JSON.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Three-way reconciliation of the server's version of a record with the one stored on this device. The base is
// the server's state as of the last merge; a side changed a value when it differs from the base. Pure: no
// storage, no state, run inside the caller's transaction.
namespace quoril::ApplicationStore::Merge {

// The field rule: local when remote equals the base, remote otherwise. No base equals nothing present, so a
// present remote then wins.
template <typename T, typename Equal = std::equal_to<>>
T field(const std::optional<T>& base, const T& local, const T& remote, Equal equal = {}) {
    return base && equal(remote, *base) ? local : remote;
}

// The field rule for an optional value: absent is a value of its own that equals only absent.
template <typename T, typename Equal = std::equal_to<>>
std::optional<T> optionalField(const std::optional<T>& base, const std::optional<T>& local,
                               const std::optional<T>& remote, Equal equal = {}) {
    bool remoteIsBase = base.has_value() == remote.has_value() && (!base || equal(*remote, *base));
    return remoteIsBase ? local : remote;
}

// The set rule: (remote ∪ (local − base)) − (base − local). Lists are taken as sets; the result keeps remote's
// order, then local's additions in local's order.
template <typename T>
std::vector<T> set(const std::vector<T>& base, const std::vector<T>& local, const std::vector<T>& remote) {
    std::unordered_set<T> baseSet(base.begin(), base.end());
    std::unordered_set<T> localSet(local.begin(), local.end());
    std::unordered_set<T> emitted;
    std::vector<T> result;
    auto emit = [&](const T& element) {
        if (emitted.insert(element).second) result.push_back(element);
    };
    for (const auto& element : remote)
        if (!baseSet.contains(element) || localSet.contains(element)) emit(element);
    for (const auto& element : local)
        if (!baseSet.contains(element)) emit(element);
    return result;
}

// JSON values: dictionaries key by key (a removal on either side against an unchanged other side stays, a remote
// removal beats a local change, a remote change beats a local removal), everything else by the field rule with
// JSON null on the remote side never replacing a value the base lacked. Arrays are single values.
JSON json(const std::optional<JSON>& base, const JSON& local, const JSON& remote);

// Ordered lists of keyed elements. A removal on either side removes the key; base keys follow the remote order;
// where both sides added at one place the remote's additions come first. Both sides changed one element (or
// both added one key): conflict(local, remote) picks. Repeated keys count once, at their first occurrence.
template <typename Element, typename KeyOf, typename Conflict>
std::vector<Element> keyedList(const std::vector<Element>& base, const std::vector<Element>& local,
                               const std::vector<Element>& remote, KeyOf keyOf, Conflict conflict) {
    using Key = std::decay_t<decltype(keyOf(std::declval<const Element&>()))>;
    struct Keyed {
        std::vector<Key> order;
        std::unordered_map<Key, const Element*> elements;
        bool contains(const Key& key) const { return elements.contains(key); }
        const Element* find(const Key& key) const {
            auto found = elements.find(key);
            return found == elements.end() ? nullptr : found->second;
        }
    };
    auto index = [&](const std::vector<Element>& list) {
        Keyed keyed;
        for (const auto& element : list) {
            auto key = keyOf(element);
            if (keyed.elements.emplace(key, &element).second) keyed.order.push_back(std::move(key));
        }
        return keyed;
    };
    Keyed b = index(base), l = index(local), r = index(remote);

    // The keys each side keeps: its own, minus what the other side removed from the base.
    auto keep = [&](const Keyed& side, const Keyed& other) {
        std::vector<Key> kept;
        for (const auto& key : side.order)
            if (!b.contains(key) || other.contains(key)) kept.push_back(key);
        return kept;
    };
    std::vector<Key> localKept = keep(l, r), remoteKept = keep(r, l);
    std::unordered_set<Key> target(localKept.begin(), localKept.end());
    target.insert(remoteKept.begin(), remoteKept.end());

    std::vector<Key> order;
    std::unordered_set<Key> emitted;
    auto emit = [&](const Key& key) {
        if (emitted.insert(key).second) order.push_back(key);
    };
    std::size_t i = 0, j = 0;
    while (order.size() < target.size()) {
        if (i == localKept.size()) {
            for (; j < remoteKept.size(); ++j) emit(remoteKept[j]);
            break;
        }
        if (j == remoteKept.size()) {
            for (; i < localKept.size(); ++i) emit(localKept[i]);
            break;
        }
        const Key& localKey = localKept[i];
        const Key& remoteKey = remoteKept[j];
        if (localKey == remoteKey) {
            emit(localKey);
            ++i;
            ++j;
        } else if (!b.contains(localKey) && b.contains(remoteKey)) {
            emit(localKey);
            ++i;
        } else {
            emit(remoteKey);
            ++j;
        }
    }

    std::vector<Element> result;
    result.reserve(order.size());
    for (const auto& key : order) {
        const Element* fromLocal = l.find(key);
        const Element* fromRemote = r.find(key);
        const Element* fromBase = b.find(key);
        if (fromLocal && fromRemote) {
            if (fromBase && *fromLocal == *fromBase)
                result.push_back(*fromRemote);
            else if (fromBase && *fromRemote == *fromBase)
                result.push_back(*fromLocal);
            else
                result.push_back(conflict(*fromLocal, *fromRemote));
        } else {
            result.push_back(fromLocal ? *fromLocal : *fromRemote);
        }
    }
    return result;
}

// Attachment links, keyed by the link itself.
std::vector<Models::AttachmentLink> keyedList(const std::vector<Models::AttachmentLink>& base,
                                              const std::vector<Models::AttachmentLink>& local,
                                              const std::vector<Models::AttachmentLink>& remote);

// A merged value and whether it differs from the server's, so that local changes must be sent again.
template <typename Value>
struct Merged {
    Value value;
    bool hasLocalChanges = false;
};

// Of two versions of one message that both sides changed: a terminal turn over a running one, then the one with
// outputs, then the later one (equal dates keep the remote).
Models::SmartDocument::Message resolveMessageConflict(const Models::SmartDocument::Message& local,
                                                      const Models::SmartDocument::Message& remote);
Models::SmartDocument smartDocument(const Models::SmartDocument& base, const Models::SmartDocument& local,
                                    const Models::SmartDocument& remote);
// Equal texts give the remote; with a base note the three-way text merge (its error propagates); otherwise
// the additive union, which loses nothing either side wrote.
std::string noteText(const std::optional<Models::AttachmentEncryptedMetadata>& base, const std::string& local,
                     const std::string& remote);
// Notes, smart documents and conversations are merged; any other kind, or two kinds, take the remote.
Merged<Models::AttachmentEncryptedMetadata> attachmentMetadata(
    const std::optional<Models::AttachmentEncryptedMetadata>& base, const Models::AttachmentEncryptedMetadata& local,
    const Models::AttachmentEncryptedMetadata& remote);

// The server's version of a stored attachment (same id). A generation not above the stored one keeps the stored
// attachment untouched; otherwise the merged attachment, with the server's state as its new compare base.
// Throws when the remote metadata does not read or decrypt with the stored key, or the file state is unknown.
Merged<Models::Attachment> attachments(const Models::Attachment& local, const Models::RemoteAttachment& remote,
                                       const std::optional<Identifier>& updatedByDeviceID,
                                       const std::optional<Identifier>& updatedByAccountID);

}  // namespace quoril::ApplicationStore::Merge

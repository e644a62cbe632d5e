#include "Models/Spaces/TimelineLink.hpp"

#include "Models/Coding/SharedPreciseDateFormatter.hpp"

namespace quoril::Models {

TimelineLink TimelineLink::fromRemote(const RemoteTimelineLink& remote, Data symmetricKey, KeyPair keyPair,
                                      TimelineLinkMetadata metadata, TimelineLinkEncryptedMetadata encryptedMetadata) {
    CompareBase snapshot{metadata, encryptedMetadata, remote.expiresAt};
    return TimelineLink{remote.id,
                        remote.timelineID(),
                        remote.generation,
                        std::move(symmetricKey),
                        std::move(keyPair),
                        std::move(metadata),
                        std::move(encryptedMetadata),
                        false,
                        true,
                        remote.expiresAt,
                        std::move(snapshot),
                        1};
}

RemoteTimelineLink TimelineLink::remoteTimelineLink(RemoteKeyPair encryptedKeyPair, Data sealedMetadata) const {
    return RemoteTimelineLink{id,
                              generation,
                              std::move(encryptedKeyPair),
                              RemoteTimelineLink::Partial{timelineID},
                              metadata.json(),
                              std::move(sealedMetadata),
                              expiresAt,
                              std::nullopt};
}

bool TimelineLink::hasLocalChanges() const {
    if (!compareBase) return true;
    return metadata.json() != compareBase->metadata.json() ||
           encryptedMetadata.json() != compareBase->encryptedMetadata.json() || expiresAt != compareBase->expiresAt;
}

std::string TimelineLink::description() const {
    return "TimelineLink(id: " + id.base64URLEncodedString() + ", timelineID: " + timelineID.base64URLEncodedString() +
           ", generation: " + std::to_string(generation) + ", symmetricKey: " + redactedDescription(symmetricKey) +
           ", keyPair: " + keyPair.description() + ", metadata: " + metadata.json().description() +
           ", encryptedMetadata: " + encryptedMetadata.json().description() +
           ", isLocalOnly: " + (isLocalOnly ? "true" : "false") + ", isJoined: " + (isJoined ? "true" : "false") +
           ", expiresAt: " + (expiresAt ? sharedPreciseDateFormatter().string(*expiresAt) : "nil") +
           ", compareBase: " + (compareBase ? "present" : "nil") + ", uiVersion: " + std::to_string(uiVersion) + ")";
}

std::size_t TimelineLink::hash() const noexcept {
    return hashFields(id, timelineID, generation, symmetricKey, keyPair, metadata, encryptedMetadata, isLocalOnly,
                      isJoined, expiresAt, compareBase, uiVersion);
}

}  // namespace quoril::Models

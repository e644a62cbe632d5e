#include "ApplicationStore/Sync/SpaceMerge.hpp"

#include "Encryption/PublicBox.hpp"

#include <string_view>

namespace quoril::ApplicationStore::Merge {

using Models::Space;
using Models::SpaceMetadata;
using Models::TimelineLink;

namespace {

SpaceMetadata readableMetadata(const std::optional<JSON>& metadata) {
    if (!metadata) return SpaceMetadata::empty();
    try {
        return SpaceMetadata(*metadata);
    } catch (const std::exception&) {
        return SpaceMetadata::empty();
    }
}

}  // namespace

Merged<Space> spaces(const std::optional<Space>& local, const Models::RemoteSpace& remote,
                     const Models::SpaceEncryptedMetadata& remoteEncryptedMetadata, bool isAccountSpace) {
    if (!local) return {Space::fromRemote(remote, remoteEncryptedMetadata, isAccountSpace), false};
    if (remote.generation <= local->generation) return {*local, false};

    SpaceMetadata remoteMetadata = readableMetadata(remote.metadata);
    auto remoteTheme = Space::Theme::fromRawValue(remote.theme);
    Space::CompareBase base = local->compareBase.value_or(
        Space::CompareBase{local->name, local->theme, local->metadata, local->encryptedMetadata, local->emailAddress});

    auto sameTheme = [](Space::Theme left, Space::Theme right) { return left.rawValue() == right.rawValue(); };
    Space merged = *local;
    merged.id = remote.id;
    merged.parentID = remote.parentID;
    merged.generation = remote.generation;
    merged.name = field<std::string>(base.name, local->name, remote.name);
    merged.theme = field<Space::Theme>(base.theme, local->theme, remoteTheme, sameTheme);
    merged.metadata = field<SpaceMetadata>(base.metadata, local->metadata, remoteMetadata);
    merged.encryptedMetadata = field<Models::SpaceEncryptedMetadata>(base.encryptedMetadata, local->encryptedMetadata,
                                                                     remoteEncryptedMetadata);
    merged.emailAddress = optionalField(base.emailAddress, local->emailAddress, remote.emailAddress);
    merged.compareBase = Space::CompareBase::fromRemote(remote, std::move(remoteMetadata), remoteEncryptedMetadata);
    bool changed = merged.hasLocalChanges();
    return {std::move(merged), changed};
}

TimelineLink timelineLinks(const std::optional<TimelineLink>& local, const Models::RemoteTimelineLink& remote,
                           const Data& symmetricKey, const Models::KeyPair& keyPair) {
    auto metadata = remote.metadata ? Models::TimelineLinkMetadata::fromJSON(*remote.metadata)
                                    : Models::TimelineLinkMetadata::empty();
    auto encryptedMetadata = Models::TimelineLinkEncryptedMetadata::empty();
    if (remote.encryptedMetadata) {
        Data opened = Encryption::PublicBox::open(*remote.encryptedMetadata, keyPair.publicKey, keyPair.privateKey);
        encryptedMetadata = Models::TimelineLinkEncryptedMetadata::fromJSON(
            JSON::decode(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size())));
    }
    if (local && remote.generation <= local->generation) return *local;
    auto link =
        TimelineLink::fromRemote(remote, symmetricKey, keyPair, std::move(metadata), std::move(encryptedMetadata));
    if (local) link.uiVersion = local->uiVersion;
    return link;
}

}  // namespace quoril::ApplicationStore::Merge

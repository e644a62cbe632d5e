#include "ApplicationStore/Helpers/EncryptedFields.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicBox.hpp"

#include <string_view>

namespace quoril::ApplicationStore {

namespace {

constexpr std::string_view encryptedPrefix = "encrypted_";

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

JSON sealingEncryptedFields(const JSON& payload, const Models::SpaceKeyPair& keyPair) {
    const auto* members = payload.dictionaryValue();
    if (!members) return payload;
    auto sealed = payload;
    for (const auto& [key, value] : *members) {
        if (!key.starts_with(encryptedPrefix)) continue;
        auto text = value.encode();
        auto box = Encryption::PublicBox::seal(bytes(text), keyPair.publicKey);
        sealed.set(key, JSON(base64URLEncodedString(box)));
    }
    return sealed;
}

Models::SpaceEncryptedMetadata decryptedMetadata(const Models::RemoteSpace& space,
                                                 const Models::SpaceKeyPair& keyPair) {
    if (!space.encryptedMetadata) return Models::SpaceEncryptedMetadata::empty();
    auto opened = Encryption::PublicBox::open(*space.encryptedMetadata, keyPair.publicKey, keyPair.privateKey);
    return Models::SpaceEncryptedMetadata::fromJSON(JSON::decode(std::string(opened.begin(), opened.end())));
}

}  // namespace quoril::ApplicationStore

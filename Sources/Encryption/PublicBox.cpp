#include "Encryption/PublicBox.hpp"

#include "Encryption/DiscreteOperation.hpp"
#include "Encryption/Encryption.hpp"
#include "Encryption/WorkingSetCopies.hpp"
#include "Shared/PublicBoxTracker.hpp"

namespace quoril::Encryption::PublicBox {

using Shared::EncryptionErrorCase;

KeyPair makeKeyPair() {
    initialize();
    Shared::PublicBoxKeyPairTracker tracker;
    return {detail::copyOut(tracker.publicKey(), publicKeySize), detail::copyOut(tracker.privateKey(), privateKeySize)};
}

Data seal(std::span<const std::uint8_t> message, std::span<const std::uint8_t> publicKey) {
    detail::requireNonEmpty({message, publicKey});
    initialize();
    detail::requireSize(publicKey, publicKeySize, EncryptionErrorCase::incorrectKeySize);

    Shared::PublicBoxTracker tracker(static_cast<std::int64_t>(message.size()));
    detail::copyIn(tracker.publicKey(), publicKey);
    detail::copyIn(tracker.message(), message);
    *tracker.messageSize() = message.size();
    tracker.seal();
    return detail::copyOut(tracker.cipher(), *tracker.cipherSize());
}

Data open(std::span<const std::uint8_t> sealedBox, std::span<const std::uint8_t> publicKey,
          std::span<const std::uint8_t> privateKey) {
    detail::requireNonEmpty({sealedBox, publicKey, privateKey});
    initialize();
    detail::requireSize(publicKey, publicKeySize, EncryptionErrorCase::incorrectKeySize);
    detail::requireSize(privateKey, privateKeySize, EncryptionErrorCase::incorrectKeySize);

    Shared::PublicBoxTracker tracker(static_cast<std::int64_t>(sealedBox.size()));
    detail::copyIn(tracker.publicKey(), publicKey);
    detail::copyIn(tracker.privateKey(), privateKey);
    detail::copyIn(tracker.cipher(), sealedBox);
    *tracker.cipherSize() = sealedBox.size();
    tracker.open();
    return detail::copyOut(tracker.message(), *tracker.messageSize());
}

Data open(std::span<const std::uint8_t> sealedBox, const KeyPair& keyPair) {
    return open(sealedBox, keyPair.publicKey, keyPair.privateKey);
}

Task<KeyPair> makeKeyPairAsync() {
    return detail::onDiscreteQueue([] { return makeKeyPair(); });
}

Task<Data> sealAsync(Data message, Data publicKey) {
    return detail::onDiscreteQueue(
        [message = std::move(message), publicKey = std::move(publicKey)] { return seal(message, publicKey); });
}

Task<Data> openAsync(Data sealedBox, Data publicKey, Data privateKey) {
    return openAsync(std::move(sealedBox), KeyPair{std::move(publicKey), std::move(privateKey)});
}

Task<Data> openAsync(Data sealedBox, KeyPair keyPair) {
    return detail::onDiscreteQueue(
        [sealedBox = std::move(sealedBox), keyPair = std::move(keyPair)] { return open(sealedBox, keyPair); });
}

}  // namespace quoril::Encryption::PublicBox

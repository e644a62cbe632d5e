#include "Encryption/PublicSignature.hpp"

#include "Encryption/DiscreteOperation.hpp"
#include "Encryption/Encryption.hpp"
#include "Encryption/WorkingSetCopies.hpp"
#include "Shared/PublicSignatureTracker.hpp"

namespace quoril::Encryption::PublicSignature {

using Shared::EncryptionErrorCase;

KeyPair makeKeyPair() {
    initialize();
    Shared::PublicSignatureKeyPairTracker tracker;
    return {detail::copyOut(tracker.publicKey(), publicKeySize), detail::copyOut(tracker.privateKey(), privateKeySize)};
}

Data sign(std::span<const std::uint8_t> message, std::span<const std::uint8_t> privateKey) {
    detail::requireNonEmpty({message, privateKey});
    initialize();
    detail::requireSize(privateKey, privateKeySize, EncryptionErrorCase::incorrectKeySize);

    Shared::PublicSignatureTracker tracker(static_cast<std::int64_t>(message.size()));
    detail::copyIn(tracker.privateKey(), privateKey);
    detail::copyIn(tracker.message(), message);
    *tracker.messageSize() = message.size();
    tracker.sign();
    return detail::copyOut(tracker.signature(), signatureSize);
}

bool verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
            std::span<const std::uint8_t> publicKey) {
    detail::requireNonEmpty({message, signature, publicKey});
    initialize();
    detail::requireSize(signature, signatureSize, EncryptionErrorCase::invalidArguments);
    detail::requireSize(publicKey, publicKeySize, EncryptionErrorCase::incorrectKeySize);

    Shared::PublicSignatureTracker tracker(static_cast<std::int64_t>(message.size()));
    detail::copyIn(tracker.publicKey(), publicKey);
    detail::copyIn(tracker.message(), message);
    *tracker.messageSize() = message.size();
    detail::copyIn(tracker.signature(), signature);
    return tracker.verify();
}

Task<KeyPair> makeKeyPairAsync() {
    return detail::onDiscreteQueue([] { return makeKeyPair(); });
}

Task<Data> signAsync(Data message, Data privateKey) {
    return detail::onDiscreteQueue(
        [message = std::move(message), privateKey = std::move(privateKey)] { return sign(message, privateKey); });
}

Task<bool> verifyAsync(Data message, Data signature, Data publicKey) {
    return detail::onDiscreteQueue(
        [message = std::move(message), signature = std::move(signature), publicKey = std::move(publicKey)] {
            return verify(message, signature, publicKey);
        });
}

}  // namespace quoril::Encryption::PublicSignature

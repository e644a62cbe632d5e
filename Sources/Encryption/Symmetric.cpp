#include "Encryption/Symmetric.hpp"

#include "Encryption/DiscreteOperation.hpp"
#include "Encryption/Encryption.hpp"
#include "Encryption/WorkingSetCopies.hpp"
#include "Shared/SymmetricTracker.hpp"

namespace quoril::Encryption::Symmetric {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

Data makeKey() {
    initialize();
    return randomBytes(keySize);
}

Data encrypt(std::span<const std::uint8_t> message, std::span<const std::uint8_t> key) {
    detail::requireNonEmpty({message, key});
    initialize();
    detail::requireSize(key, keySize, EncryptionErrorCase::incorrectKeySize);

    Shared::SymmetricTracker tracker(static_cast<std::int64_t>(message.size()));
    const auto nonce = randomBytes(nonceSize);
    detail::copyIn(tracker.key(), key);
    detail::copyIn(tracker.nonce(), nonce);
    detail::copyIn(tracker.message(), message);
    *tracker.messageSize() = message.size();
    tracker.encrypt();

    Data box;
    box.reserve(nonceSize + *tracker.cipherSize());
    box.insert(box.end(), nonce.begin(), nonce.end());
    box.insert(box.end(), tracker.cipher(), tracker.cipher() + *tracker.cipherSize());
    return box;
}

Data decrypt(std::span<const std::uint8_t> box, std::span<const std::uint8_t> key) {
    detail::requireNonEmpty({box, key});
    initialize();
    detail::requireSize(key, keySize, EncryptionErrorCase::incorrectKeySize);
    if (box.size() <= nonceSize) throw EncryptionError(EncryptionErrorCase::incorrectCipherSize);

    const auto cipher = box.subspan(nonceSize);
    Shared::SymmetricTracker tracker(static_cast<std::int64_t>(cipher.size()));
    detail::copyIn(tracker.key(), key);
    detail::copyIn(tracker.nonce(), box.first(nonceSize));
    detail::copyIn(tracker.cipher(), cipher);
    *tracker.cipherSize() = cipher.size();
    tracker.decrypt();
    return detail::copyOut(tracker.message(), *tracker.messageSize());
}

Task<Data> makeKeyAsync() {
    return detail::onDiscreteQueue([] { return makeKey(); });
}

Task<Data> encryptAsync(Data message, Data key) {
    return detail::onDiscreteQueue(
        [message = std::move(message), key = std::move(key)] { return encrypt(message, key); });
}

Task<Data> decryptAsync(Data box, Data key) {
    return detail::onDiscreteQueue([box = std::move(box), key = std::move(key)] { return decrypt(box, key); });
}

}  // namespace quoril::Encryption::Symmetric

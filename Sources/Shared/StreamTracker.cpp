#include "Shared/StreamTracker.hpp"

#include <algorithm>

namespace quoril::Shared {

namespace P = EncryptionPrimitives;

namespace {

P::StreamWorkingSet* allocate(std::int64_t maxMessageSize) {
    detail::checkCapacity(maxMessageSize);
    return P::stream_allocate(static_cast<std::uint64_t>(maxMessageSize));
}

[[noreturn]] void fail(int status, EncryptionErrorCase lengthCase, EncryptionErrorCase otherCase) {
    if (status == -3) throw EncryptionError(lengthCase);
    if (status == -2) throw EncryptionError(EncryptionErrorCase::invalidStreamTag);
    throw EncryptionError(otherCase);
}

}  // namespace

StreamTracker::StreamTracker(std::int64_t maxMessageSize) : Tracker(allocate(maxMessageSize)) {}

void StreamTracker::initializeStreamEncrypter() {
    if (P::stream_encrypter_initialize(allocatedSet()) != 0) {
        throw EncryptionError(EncryptionErrorCase::couldNotInitializeStreamEncrypter);
    }
}

void StreamTracker::initializeStreamDecrypter() {
    if (P::stream_decrypter_initialize(allocatedSet()) != 0) {
        throw EncryptionError(EncryptionErrorCase::couldNotInitializeStreamDecrypter);
    }
}

void StreamTracker::encrypt() {
    const int status = P::stream_encrypter_encrypt(allocatedSet());
    if (status != 0) {
        fail(status, EncryptionErrorCase::messageExceedsMaxSize, EncryptionErrorCase::couldNotEncryptMessage);
    }
}

void StreamTracker::decrypt() {
    const int status = P::stream_decrypter_decrypt(allocatedSet());
    if (status != 0) {
        fail(status, EncryptionErrorCase::cipherExceedsMaxSize, EncryptionErrorCase::couldNotDecryptMessage);
    }
}

std::uint64_t StreamTracker::encrypt(std::span<const std::uint8_t> message, std::uint64_t tag, std::uint8_t* cipher) {
    std::uint64_t length = 0;
    const int status =
        P::stream_encrypter_encrypt_into(allocatedSet(), message.data(), message.size(), tag, cipher, &length);
    if (status != 0) {
        fail(status, EncryptionErrorCase::messageExceedsMaxSize, EncryptionErrorCase::couldNotEncryptMessage);
    }
    return length;
}

std::uint64_t StreamTracker::decrypt(std::span<const std::uint8_t> cipher, std::uint64_t tag, std::uint8_t* message) {
    std::uint64_t length = 0;
    const int status =
        P::stream_decrypter_decrypt_into(allocatedSet(), cipher.data(), cipher.size(), tag, message, &length);
    if (status != 0) {
        fail(status, EncryptionErrorCase::cipherExceedsMaxSize, EncryptionErrorCase::couldNotDecryptMessage);
    }
    return length;
}

void StreamTracker::noteMessageWritten(std::uint64_t size) noexcept {
    if (trackerState() != TrackerState::allocated) return;
    WorkingSet* const set = allocatedSet();  // cannot throw: the set is allocated
    set->messageWritten = std::max(set->messageWritten, std::min(size, *set->maxMessageSize));
}

}  // namespace quoril::Shared

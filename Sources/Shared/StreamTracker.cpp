#include "Shared/StreamTracker.hpp"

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

}  // namespace quoril::Shared

#include "Shared/EncryptionError.hpp"

namespace quoril::Shared {

namespace {

const char* nameOf(EncryptionErrorCase errorCase) {
    using enum EncryptionErrorCase;
    switch (errorCase) {
        case chunksExceedChunkCount: return "chunksExceedChunkCount";
        case invalidTagForChunkAtIndex: return "invalidTagForChunkAtIndex";
        case cipherExceedsMaxSize: return "cipherExceedsMaxSize";
        case couldNotDecryptMessage: return "couldNotDecryptMessage";
        case couldNotDecryptStream: return "couldNotDecryptStream";
        case couldNotEncryptMessage: return "couldNotEncryptMessage";
        case couldNotExpandPassword: return "couldNotExpandPassword";
        case couldNotEncryptStream: return "couldNotEncryptStream";
        case couldNotGenerateRandomBytes: return "couldNotGenerateRandomBytes";
        case couldNotInitializeLibsodium: return "couldNotInitializeLibsodium";
        case couldNotInitializeStreamDecrypter: return "couldNotInitializeStreamDecrypter";
        case couldNotInitializeStreamEncrypter: return "couldNotInitializeStreamEncrypter";
        case couldNotOpenBox: return "couldNotOpenBox";
        case couldNotSealMessage: return "couldNotSealMessage";
        case couldNotSignMessage: return "couldNotSignMessage";
        case incorrectCipherSize: return "incorrectCipherSize";
        case incorrectKeySize: return "incorrectKeySize";
        case invalidArguments: return "invalidArguments";
        case invalidPointerValue: return "invalidPointerValue";
        case invalidStreamTag: return "invalidStreamTag";
        case messageExceedsMaxSize: return "messageExceedsMaxSize";
        case trackerAlreadyDeallocated: return "trackerAlreadyDeallocated";
    }
    return "unknown";
}

}  // namespace

EncryptionError::EncryptionError(Case errorCase) : EncryptionError(errorCase, 0, 0) {}

EncryptionError::EncryptionError(Case errorCase, std::int64_t index, std::int64_t count)
    : CaseError(domain, errorCase, nameOf(errorCase)), index_(index), count_(count) {}

EncryptionError EncryptionError::chunksExceedChunkCount(std::int64_t index, std::int64_t count) {
    return EncryptionError(Case::chunksExceedChunkCount, index, count);
}

EncryptionError EncryptionError::invalidTagForChunkAtIndex(std::int64_t index) {
    return EncryptionError(Case::invalidTagForChunkAtIndex, index, 0);
}

}  // namespace quoril::Shared

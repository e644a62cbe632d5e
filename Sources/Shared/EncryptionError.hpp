#pragma once

#include "Platform/Error/Error.hpp"

#include <cstdint>

namespace quoril::Shared {

// The cases of the encryption library's one error type; the value is the error code.
enum class EncryptionErrorCase : std::int64_t {
    chunksExceedChunkCount,
    invalidTagForChunkAtIndex,
    cipherExceedsMaxSize,
    couldNotDecryptMessage,
    couldNotDecryptStream,
    couldNotEncryptMessage,
    couldNotExpandPassword,
    couldNotEncryptStream,
    couldNotGenerateRandomBytes,
    couldNotInitializeLibsodium,
    couldNotInitializeStreamDecrypter,
    couldNotInitializeStreamEncrypter,
    couldNotOpenBox,
    couldNotSealMessage,
    couldNotSignMessage,
    incorrectCipherSize,
    incorrectKeySize,
    invalidArguments,
    invalidPointerValue,
    invalidStreamTag,
    messageExceedsMaxSize,
    trackerAlreadyDeallocated,
};

// Every failure of the encryption library. Equal when case and payload are equal; its text names the case
// only, never key material or input bytes.
class EncryptionError : public CaseError<EncryptionErrorCase> {
public:
    static constexpr const char* domain = "Shared.EncryptionError";

    // A case without payload.
    explicit EncryptionError(Case errorCase);
    static EncryptionError chunksExceedChunkCount(std::int64_t index, std::int64_t count);
    static EncryptionError invalidTagForChunkAtIndex(std::int64_t index);

    // The payload of the two cases that carry one; 0 for the others.
    std::int64_t index() const noexcept { return index_; }
    std::int64_t count() const noexcept { return count_; }

    friend bool operator==(const EncryptionError& a, const EncryptionError& b) noexcept {
        return a.errorCase() == b.errorCase() && a.index_ == b.index_ && a.count_ == b.count_;
    }

private:
    EncryptionError(Case errorCase, std::int64_t index, std::int64_t count);

    std::int64_t index_ = 0;
    std::int64_t count_ = 0;
};

}  // namespace quoril::Shared

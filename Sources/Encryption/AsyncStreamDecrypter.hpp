#pragma once

#include "Encryption/Chunk.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Shared/StreamTracker.hpp"
#include "Synchronized/Locked.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <variant>

namespace quoril::Encryption {

// Decrypts the chunks of one stream, one call per chunk, in order, on the process's one
// "app.velmora.encryption.stream-decrypter" queue. It closes after a final chunk; a run that ends without one
// is its caller's to judge by the chunk count it knows.
class AsyncStreamDecrypter : public std::enable_shared_from_this<AsyncStreamDecrypter> {
public:
    // The key must be 32 bytes (else incorrectKeySize), the header 24 (else invalidArguments), the maximum
    // chunk size within [18, 64 MiB] (else couldNotDecryptStream).
    static std::shared_ptr<AsyncStreamDecrypter> make(Data key, Data header, std::int64_t maxChunkSize);

    const Data& key() const noexcept { return key_; }
    const Data& header() const noexcept { return header_; }
    std::int64_t maxChunkSize() const noexcept { return maxChunkSize_; }

    // The plaintext of the chunk, with the same tag. A failure (cancellation included) leaves the decrypter
    // failed: every later call throws the same error. After the final chunk: trackerAlreadyDeallocated.
    Task<Chunk> decrypt(Chunk chunk);

private:
    struct Open {
        Shared::StreamTracker tracker;
        // The storage of the chunk decrypted last (its cipher, nothing secret): the next plaintext is
        // written into it, which spares zero-filling a new chunk-sized buffer for each chunk.
        Data spare;
    };
    struct Closed {};
    struct Failed {
        std::exception_ptr error;
    };
    using State = std::variant<Open, Closed, Failed>;

    AsyncStreamDecrypter(Data key, Data header, std::int64_t maxChunkSize, Shared::StreamTracker tracker);
    Chunk decryptChunk(Chunk& chunk, bool cancelled);

    Data key_;
    Data header_;
    std::int64_t maxChunkSize_;
    Locked<State> state_;
};

}  // namespace quoril::Encryption

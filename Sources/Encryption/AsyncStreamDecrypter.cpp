#include "Encryption/AsyncStreamDecrypter.hpp"

#include "Encryption/Encryption.hpp"
#include "Encryption/StreamQueues.hpp"
#include "Encryption/StreamWorkingSet.hpp"
#include "Platform/Error/Error.hpp"

namespace quoril::Encryption {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

const std::shared_ptr<Executor>& detail::streamDecrypterQueue() {
    static auto* const queue =
        new std::shared_ptr<Executor>(makeSerialQueue("app.velmora.encryption.stream-decrypter"));
    return *queue;
}

AsyncStreamDecrypter::AsyncStreamDecrypter(Data key, Data header, std::int64_t maxChunkSize,
                                           Shared::StreamTracker tracker)
    : key_(std::move(key)),
      header_(std::move(header)),
      maxChunkSize_(maxChunkSize),
      state_(State(Open{std::move(tracker), Data()})) {}

std::shared_ptr<AsyncStreamDecrypter> AsyncStreamDecrypter::make(Data key, Data header, std::int64_t maxChunkSize) {
    initialize();
    detail::requireServableChunkSize(maxChunkSize, EncryptionErrorCase::couldNotDecryptStream);
    auto tracker = detail::startDecrypting(key, header, maxChunkSize);
    return std::shared_ptr<AsyncStreamDecrypter>(
        new AsyncStreamDecrypter(std::move(key), std::move(header), maxChunkSize, std::move(tracker)));
}

Task<Chunk> AsyncStreamDecrypter::decrypt(Chunk chunk) {
    auto decryptOne = [chunk = std::move(chunk)](AsyncStreamDecrypter& self, bool cancelled) mutable {
        return self.decryptChunk(chunk, cancelled);
    };
    return detail::queuedCall<Chunk>(detail::streamDecrypterQueue(), weak_from_this(), std::move(decryptOne));
}

Chunk AsyncStreamDecrypter::decryptChunk(Chunk& chunk, bool cancelled) {
    return state_.access([&](State& state) -> Chunk {
        auto* open = std::get_if<Open>(&state);
        // Cancellation first: a failed stream keeps its error, yet this call throws the cancellation.
        if (cancelled) {
            if (open != nullptr) state = Failed{std::make_exception_ptr(CancellationError())};
            throw CancellationError();
        }
        if (auto* failed = std::get_if<Failed>(&state)) std::rethrow_exception(failed->error);
        if (open == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
        try {
            if (static_cast<std::int64_t>(chunk.data.size()) > maxChunkSize_) {
                throw EncryptionError(EncryptionErrorCase::couldNotDecryptStream);
            }
            Chunk plain{detail::decryptChunk(open->tracker, chunk.data, chunk.tag, std::move(open->spare)), chunk.tag};
            if (chunk.tag == Chunk::Tag::final) {
                state = Closed{};
            } else {
                open->spare = std::move(chunk.data);
            }
            return plain;
        } catch (...) {
            state = Failed{std::current_exception()};
            throw;
        }
    });
}

}  // namespace quoril::Encryption

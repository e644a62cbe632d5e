// The secret-stream decrypter on arbitrary chunks under a fixed key and header. The input is a run of
// chunks, each a tag byte (its low bit: final), a two-byte big-endian length and that many cipher bytes (the
// last one takes what is left). Refusals are only the decryption errors; nothing follows a completion; and
// only the genuine chunks of the stream, in their order, ever decrypt.
#include "Bytes/Bytes.hpp"
#include "Encryption/StreamDecrypter.hpp"
#include "FuzzSupport.hpp"
#include "Shared/EncryptionError.hpp"

#include <vector>

using namespace quoril;
using namespace quoril::Encryption;
using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

namespace {

// The secret stream of the encryption tests' fixtures.
const Data key = Bytes::fromHexEncoded("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f").rawValue();
const Data header = Bytes::fromHexEncoded("28736b72b37e1fbcd1ff016e363d3d3ae7803cb7c7fa33a2").rawValue();
const Chunk genuineCipher[] = {
    {Bytes::fromHexEncoded("08e061f31a75cf70dbb115eb7c7bf3d50a95f76cc9ce7729a3c5cdaa6c80aa34bce5a2a9f3542e").rawValue(),
     Chunk::Tag::message},
    {Bytes::fromHexEncoded("50a008c7dab1bfeaae9a3f8d07db8b1fcc518024a3").rawValue(), Chunk::Tag::final},
};
const Data genuinePlain[] = {
    Bytes::fromHexEncoded("666972737420736c696365206f66207369787465656e").rawValue(),
    Bytes::fromHexEncoded("6c617374").rawValue(),
};
constexpr std::int64_t maxChunkSize = 64;

class Recorder final : public Subscriber<Chunk, std::exception_ptr> {
public:
    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        subscription->request(Demand::unlimited());
    }
    Demand receive(Chunk chunk) override {
        FUZZ_REQUIRE(completions == 0);
        chunks.push_back(std::move(chunk));
        return Demand::none();
    }
    void receiveCompletion(Completion<std::exception_ptr> completion) override {
        FUZZ_REQUIRE(++completions == 1);
        finished = completion.isFinished();
        if (finished) return;
        try {
            std::rethrow_exception(*completion.error);
        } catch (const EncryptionError& error) {
            failure = error.errorCase();
        }
    }

    std::vector<Chunk> chunks;
    int completions = 0;
    bool finished = false;
    std::optional<EncryptionErrorCase> failure;
};

std::vector<Chunk> parseChunks(const std::uint8_t* data, std::size_t size) {
    std::vector<Chunk> chunks;
    std::size_t position = 0;
    while (position < size) {
        Chunk::Tag tag = data[position++] & 1 ? Chunk::Tag::final : Chunk::Tag::message;
        std::size_t length = size - position;
        if (length >= 2) {
            length = std::min<std::size_t>(std::size_t(data[position]) << 8 | data[position + 1], length - 2);
            position += 2;
        }
        chunks.push_back({Data(data + position, data + position + length), tag});
        position += length;
    }
    return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Chunk> sent = parseChunks(data, size);
    auto decrypter = StreamDecrypter::make(key, header, maxChunkSize);
    auto recorder = std::make_shared<Recorder>();
    decrypter->receive(recorder);
    for (const Chunk& chunk : sent) decrypter->send(chunk);
    decrypter->send(Completion<std::exception_ptr>::finished());

    FUZZ_REQUIRE(recorder->completions == 1);
    if (!recorder->finished) {
        FUZZ_REQUIRE(recorder->failure.has_value());
        FUZZ_REQUIRE(*recorder->failure == EncryptionErrorCase::couldNotDecryptMessage ||
                     *recorder->failure == EncryptionErrorCase::cipherExceedsMaxSize ||
                     *recorder->failure == EncryptionErrorCase::invalidStreamTag);
        FUZZ_REQUIRE(recorder->chunks.size() < sent.size());
    } else {
        FUZZ_REQUIRE(recorder->chunks.size() == sent.size());
    }
    for (std::size_t index = 0; index < recorder->chunks.size(); ++index) {
        FUZZ_REQUIRE(index < std::size(genuineCipher));
        FUZZ_REQUIRE(sent[index] == genuineCipher[index]);
        FUZZ_REQUIRE(recorder->chunks[index] == (Chunk{genuinePlain[index], genuineCipher[index].tag}));
    }
    return 0;
}

#pragma once

#include "Encryption/Chunk.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"

#include <cstdint>
#include <exception>
#include <memory>

namespace quoril::Encryption {

struct DecryptOperator {
    Data key;
    Data header;
    std::int64_t maxChunkSize;

    AnyPublisher<Chunk, std::exception_ptr> operator()(AnyPublisher<Chunk, std::exception_ptr> upstream) const;
};

// `chunks | decrypt(key, header, maxChunkSize)`: the plaintext of each encrypted chunk, with its tag. Every
// subscription decrypts with a working set of its own, from the stream's first chunk on; one that cannot be
// set up (a key, header or chunk size that does not fit) fails its subscribers at once. A final chunk ends
// nothing: the working set is kept until the upstream completes.
DecryptOperator decrypt(Data key, Data header, std::int64_t maxChunkSize);

// A subject of encrypted chunks whose subscribers receive their plaintext. Each subscriber decrypts on its
// own from the next chunk sent, so one attached after the stream's first chunk fails with
// couldNotDecryptMessage.
class StreamDecrypter final : public Subject<Chunk, std::exception_ptr> {
public:
    // Touches neither libsodium nor the arguments' lengths: a subscription does.
    static std::shared_ptr<StreamDecrypter> make(Data key, Data header, std::int64_t maxChunkSize);

    void receive(std::shared_ptr<Subscriber<Chunk, std::exception_ptr>> subscriber) override;
    void send(Chunk chunk) override;
    void send(Completion<std::exception_ptr> completion) override;
    void send(std::shared_ptr<Subscription> subscription) override;

private:
    StreamDecrypter(Data key, Data header, std::int64_t maxChunkSize);

    Data key_;
    Data header_;
    std::int64_t maxChunkSize_;
    std::shared_ptr<PassthroughSubject<Chunk>> subject_ = PassthroughSubject<Chunk>::make();
};

}  // namespace quoril::Encryption

#include "Encryption/OperationQueue.hpp"

namespace quoril::Encryption {

std::shared_ptr<Executor> discreteEncryptionQueue() {
    static auto* const queue =
        new std::shared_ptr<Executor>(OperationQueue::make("app.velmora.encryption.discrete", 2, globalPool()));
    return *queue;
}

}  // namespace quoril::Encryption

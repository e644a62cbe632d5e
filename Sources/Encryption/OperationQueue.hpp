#pragma once

#include "Platform/Async/OperationQueue.hpp"

#include <memory>

namespace quoril::Encryption {

// The process-wide queue of the asynchronous twins, "app.velmora.encryption.discrete": two operations at
// once on the global pool. Made on first use, never torn down.
std::shared_ptr<Executor> discreteEncryptionQueue();

}  // namespace quoril::Encryption

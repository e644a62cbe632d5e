#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace quoril {

// A value guarded by its own lock, reachable only inside access(). Copies are handles to the same value
// and lock, not snapshots. Not recursive: calling access() from inside its own body deadlocks.
template <typename Value>
class Locked {
public:
    explicit Locked(Value value) : block_(std::make_shared<Block>(std::move(value))) {}

    // Runs the body on the guarded value in place. Changes the body made before it threw stay made.
    template <typename Body>
    decltype(auto) access(Body&& body) const {
        std::lock_guard guard(block_->mutex);
        return std::forward<Body>(body)(block_->value);
    }

private:
    // Value and lock in one allocation; they live and die together.
    struct Block {
        explicit Block(Value initial) : value(std::move(initial)) {}
        Value value;
        std::mutex mutex;
    };

    std::shared_ptr<Block> block_;
};

}  // namespace quoril

#pragma once

#include "Synchronized/Lock.hpp"

#include <functional>
#include <memory>

namespace quoril {

// Stops a coordinated copy that waits for its lock. Holds at most one handler: cancel() runs it (under the
// canceller's lock) and clears it, so it runs at most once; a canceller without a handler does nothing.
// Releasing the last reference does what cancel() does. A handler must not call back into its canceller.
class Canceller {
    struct Passkey {};

public:
    static std::shared_ptr<Canceller> create();
    explicit Canceller(Passkey) {}
    ~Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    void cancel();
    // Replaces any handler that is there.
    void setOnCancel(std::function<void()> handler);

private:
    Lock lock_;
    std::function<void()> onCancel_;
};

}  // namespace quoril

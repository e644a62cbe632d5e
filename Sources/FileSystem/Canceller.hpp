#pragma once

#include "Platform/Reactive/Publisher.hpp"
#include "Synchronized/Lock.hpp"

#include <functional>
#include <memory>

namespace quoril {

// Stops a coordinated copy that waits for its lock. Holds at most one handler: cancel() runs it (under the
// canceller's lock) and clears it, so it runs at most once; a canceller without a handler does nothing.
// Releasing the last reference does what cancel() does. A handler must not call back into its canceller.
// A Cancellable, so it can be kept and cancelled together with subscriptions.
class Canceller final : public Cancellable {
    struct Passkey {};

public:
    static std::shared_ptr<Canceller> create();
    explicit Canceller(Passkey) {}
    ~Canceller() override;
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    void cancel() override;
    // Replaces any handler that is there.
    void setOnCancel(std::function<void()> handler);

private:
    Lock lock_;
    std::function<void()> onCancel_;
};

}  // namespace quoril

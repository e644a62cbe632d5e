#include "Platform/Reactive/AnyCancellable.hpp"

#include <atomic>

namespace quoril {

class AnyCancellable::State {
public:
    explicit State(std::function<void()> action) : action_(std::move(action)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { cancel(); }

    void cancel() {
        if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
        auto action = std::move(action_);
        if (action) action();
    }

private:
    std::atomic<bool> cancelled_{false};
    std::function<void()> action_;
};

AnyCancellable::AnyCancellable(std::function<void()> cancel) : state_(std::make_shared<State>(std::move(cancel))) {}

AnyCancellable::AnyCancellable(std::shared_ptr<Cancellable> cancellable)
    : AnyCancellable(std::function<void()>([cancellable = std::move(cancellable)] {
          if (cancellable) cancellable->cancel();
      })) {}

void AnyCancellable::cancel() const {
    if (state_) state_->cancel();
}

}  // namespace quoril

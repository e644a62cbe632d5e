#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <optional>

namespace quoril {

namespace detail {

template <class Input, class Failure>
class RemoveDuplicatesSubscriber final : public ForwardingSubscriber<Input, Failure, Input> {
public:
    using IsDuplicate = std::function<bool(const Input& previous, const Input& current)>;
    RemoveDuplicatesSubscriber(std::shared_ptr<Subscriber<Input, Failure>> downstream, IsDuplicate isDuplicate)
        : ForwardingSubscriber<Input, Failure, Input>(std::move(downstream)), isDuplicate_(std::move(isDuplicate)) {}
    // Calls into one subscriber never overlap, so `previous_` needs no lock.
    Demand receive(Input value) override {
        if (previous_ && isDuplicate_(*previous_, value)) return Demand::max(1);
        previous_ = value;
        return this->downstream_->receive(std::move(value));
    }

private:
    IsDuplicate isDuplicate_;
    std::optional<Input> previous_;
};

}  // namespace detail

template <class IsDuplicate>
struct RemoveDuplicatesOperator {
    IsDuplicate isDuplicate;

    template <class Input, class Failure>
    AnyPublisher<Input, Failure> operator()(AnyPublisher<Input, Failure> upstream) const {
        using Subscriber = detail::RemoveDuplicatesSubscriber<Input, Failure>;
        typename Subscriber::IsDuplicate test;
        if constexpr (std::is_same_v<IsDuplicate, std::nullptr_t>) {
            test = [](const Input& previous, const Input& current) { return previous == current; };
        } else {
            test = isDuplicate;
        }
        return makeOperator<Input, Failure>(std::move(upstream), [test = std::move(test)](auto downstream) {
            return std::make_shared<Subscriber>(std::move(downstream), test);
        });
    }
};

// Drops a value equal to the one sent before it.
inline RemoveDuplicatesOperator<std::nullptr_t> removeDuplicates() {
    return {nullptr};
}
// Drops a value for which isDuplicate(previous sent value, value) holds.
template <class IsDuplicate>
RemoveDuplicatesOperator<std::decay_t<IsDuplicate>> removeDuplicates(IsDuplicate&& isDuplicate) {
    return {std::forward<IsDuplicate>(isDuplicate)};
}

}  // namespace quoril

#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace quoril::CombineExtensions {

namespace detail {

template <class Value, class Failure, class Key, class KeyOf>
class DistinctSubscriber final : public ForwardingSubscriber<std::vector<Value>, Failure, std::vector<Value>> {
public:
    DistinctSubscriber(std::shared_ptr<Subscriber<std::vector<Value>, Failure>> downstream, KeyOf keyOf,
                       std::shared_ptr<std::unordered_set<Key>> seen)
        : ForwardingSubscriber<std::vector<Value>, Failure, std::vector<Value>>(std::move(downstream)),
          keyOf_(std::move(keyOf)),
          seen_(std::move(seen)) {}

    Demand receive(std::vector<Value> values) override {
        std::vector<Value> unseen;
        for (auto& value : values) {
            if (seen_->insert(keyOf_(value)).second) unseen.push_back(std::move(value));
        }
        // Nothing new: the demand stays, and the upstream is asked for one more in its place.
        if (unseen.empty()) return Demand::max(1);
        return this->downstream_->receive(std::move(unseen));
    }

private:
    KeyOf keyOf_;
    const std::shared_ptr<std::unordered_set<Key>> seen_;
};

}  // namespace detail

template <class KeyOf>
struct DistinctOperator {
    KeyOf keyOf;

    template <class Value, class Failure>
    AnyPublisher<std::vector<Value>, Failure> operator()(AnyPublisher<std::vector<Value>, Failure> upstream) const {
        using Key = std::decay_t<std::invoke_result_t<const KeyOf&, const Value&>>;
        using Inner = detail::DistinctSubscriber<Value, Failure, Key, KeyOf>;
        // One seen-set for the publisher made here, shared by all its subscriptions.
        auto seen = std::make_shared<std::unordered_set<Key>>();
        return makeOperator<std::vector<Value>, Failure>(std::move(upstream), [keyOf = keyOf, seen](auto downstream) {
            return std::make_shared<Inner>(std::move(downstream), keyOf, seen);
        });
    }
};

// On a publisher of arrays: lets each element through once over the whole life of the publisher it makes,
// across all its subscriptions (duplicates inside one array included); an array with nothing new is not
// sent. The seen-set is not locked: the publisher must not serve two subscriptions whose values arrive
// concurrently (make one per stream).
inline DistinctOperator<std::identity> distinct() {
    return {};
}

// The same, with each element known by the key the transform gives it: the first element of each key wins.
template <class Transform>
DistinctOperator<std::decay_t<Transform>> distinct(Transform&& transform) {
    return {std::forward<Transform>(transform)};
}

}  // namespace quoril::CombineExtensions

#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quoril::CombineExtensions {

namespace detail {

// Keeps the newest value of every input and, whenever the downstream's demand rises from none and then
// for every new input value while demand lasts, sends the transform of the newest values, absent for an
// input that has said nothing yet. Finishes when every input has finished; fails as soon as one fails.
// The downstream is called with the lock held, so it may request or cancel from inside its receive.
template <class Output, class Failure, class Transform, class... Inputs>
class ReduceLatestSubscription final
    : public Subscription,
      public std::enable_shared_from_this<ReduceLatestSubscription<Output, Failure, Transform, Inputs...>> {
public:
    using Downstream = std::shared_ptr<Subscriber<Output, Failure>>;
    static constexpr std::size_t count = sizeof...(Inputs);

    ReduceLatestSubscription(Downstream subscriber, Transform transform)
        : downstream_(subscriber), subscriber_(std::move(subscriber)), transform_(std::move(transform)) {}

    // Attaches to every input, in order, and then hands the subscription to the downstream. An input that
    // ends the stream while they are being attached leaves its completion to follow the subscription.
    void start(const std::tuple<AnyPublisher<Inputs, Failure>...>& inputs) {
        std::array<AnyCancellable, count> tokens;
        attachAll(inputs, tokens, std::index_sequence_for<Inputs...>{});
        auto pending = lock_.locked([&] {
            attached_ = true;
            if (!ended_) tokens_ = std::move(tokens);
            return std::move(pending_);
        });
        tokens = {};
        const auto downstream = std::move(downstream_);
        downstream->receiveSubscription(this->shared_from_this());
        if (pending) downstream->receiveCompletion(std::move(*pending));
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        const bool wasNone = lock_.locked([&] {
            const bool none = demand_.isNone();
            demand_ += demand;
            return none;
        });
        if (wasNone) lock_.locked([&] { emit(); });
    }

    void cancel() override {
        lock_.locked([&] { subscriber_ = nullptr; });
        lock_.locked([&] { finish(Completion<Failure>::finished()); });
    }

private:
    template <std::size_t... Indexes>
    void attachAll(const std::tuple<AnyPublisher<Inputs, Failure>...>& inputs,
                   std::array<AnyCancellable, count>& tokens, std::index_sequence<Indexes...>) {
        // Stops at the first input that ends the stream.
        ((lock_.locked([&] { return ended_; }) ? void() : void(tokens[Indexes] = attach<Indexes>(inputs))), ...);
    }

    template <std::size_t Index>
    AnyCancellable attach(const std::tuple<AnyPublisher<Inputs, Failure>...>& inputs) {
        using Input = std::tuple_element_t<Index, std::tuple<Inputs...>>;
        const auto self = this->shared_from_this();
        return std::get<Index>(inputs) |
               sink(
                   [self](Completion<Failure> completion) {
                       self->lock_.locked([&] { self->template completed<Index>(std::move(completion)); });
                   },
                   [self](Input value) {
                       self->lock_.locked([&] { std::get<Index>(self->latest_) = std::move(value); });
                       self->lock_.locked([&] { self->emit(); });
                   });
    }

    // Under the lock.
    template <std::size_t Index>
    void completed(Completion<Failure> completion) {
        if (!completion.isFinished()) {
            finish(std::move(completion));
            return;
        }
        completions_[Index] = true;
        for (const bool done : completions_) {
            if (!done) return;
        }
        finish(std::move(completion));
    }

    // Under the lock.
    void emit() {
        if (demand_.isNone() || !subscriber_) return;
        demand_.consumeOne();
        auto output = std::apply([&](const auto&... latest) { return transform_(latest...); }, latest_);
        // Held for the call: a cancel from inside receive must not destroy the subscriber under it.
        const auto subscriber = subscriber_;
        demand_ += subscriber->receive(std::move(output));
    }

    // Under the lock: ends the stream once; dropping the tokens cancels the inputs still attached.
    void finish(Completion<Failure> completion) {
        if (ended_) return;
        ended_ = true;
        auto subscriber = std::move(subscriber_);
        subscriber_ = nullptr;
        auto tokens = std::move(tokens_);
        tokens_ = {};
        tokens = {};
        if (!attached_) {
            // The downstream has no subscription yet: start() delivers this after handing it over.
            if (subscriber) pending_ = std::move(completion);
            return;
        }
        if (subscriber) subscriber->receiveCompletion(std::move(completion));
    }

    RecursiveLock lock_;
    Downstream downstream_;
    std::array<AnyCancellable, count> tokens_;
    std::array<bool, count> completions_{};
    Demand demand_ = Demand::none();
    Downstream subscriber_;
    const Transform transform_;
    std::tuple<std::optional<Inputs>...> latest_;
    bool attached_ = false;
    bool ended_ = false;
    std::optional<Completion<Failure>> pending_;
};

}  // namespace detail

namespace Publishers {

// Joins two to four inputs of one failure type: see reduceLatest().
template <class Output, class Failure, class Transform, class... Inputs>
class ReduceLatest final : public Publisher<Output, Failure> {
public:
    ReduceLatest(std::tuple<AnyPublisher<Inputs, Failure>...> inputs, Transform transform)
        : inputs_(std::move(inputs)), transform_(std::move(transform)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        auto subscription = std::make_shared<detail::ReduceLatestSubscription<Output, Failure, Transform, Inputs...>>(
            std::move(subscriber), transform_);
        subscription->start(inputs_);
    }

private:
    std::tuple<AnyPublisher<Inputs, Failure>...> inputs_;
    Transform transform_;
};

}  // namespace Publishers

template <class Transform, class... Others>
struct ReduceLatestOperator {
    std::tuple<Others...> others;
    Transform transform;

    template <class A, class Failure>
    requires(std::same_as<typename Others::Failure, Failure>&&...) auto operator()(AnyPublisher<A, Failure> a) const {
        using Output = std::decay_t<std::invoke_result_t<const Transform&, const std::optional<A>&,
                                                         const std::optional<typename Others::Output>&...>>;
        return std::apply(
            [&](const auto&... rest) {
                return AnyPublisher<Output, Failure>(
                    std::make_shared<
                        Publishers::ReduceLatest<Output, Failure, Transform, A, typename Others::Output...>>(
                        std::make_tuple(a, rest...), transform));
            },
            others);
    }
};

// `a | reduceLatest(b, transform)`: sends transform(newest a, newest b), each optional and absent until that
// input has sent a value, at once on the downstream's first request and then for every new value of either
// input while the downstream has demand. Every input has a's failure type.
template <PublisherSource B, class Transform>
ReduceLatestOperator<std::decay_t<Transform>, ErasedPublisherOf<B>> reduceLatest(B&& b, Transform&& transform) {
    return {std::make_tuple(eraseToAnyPublisher(std::forward<B>(b))), std::forward<Transform>(transform)};
}
template <PublisherSource B, PublisherSource C, class Transform>
ReduceLatestOperator<std::decay_t<Transform>, ErasedPublisherOf<B>, ErasedPublisherOf<C>> reduceLatest(
    B&& b, C&& c, Transform&& transform) {
    return {std::make_tuple(eraseToAnyPublisher(std::forward<B>(b)), eraseToAnyPublisher(std::forward<C>(c))),
            std::forward<Transform>(transform)};
}
template <PublisherSource B, PublisherSource C, PublisherSource D, class Transform>
ReduceLatestOperator<std::decay_t<Transform>, ErasedPublisherOf<B>, ErasedPublisherOf<C>, ErasedPublisherOf<D>>
reduceLatest(B&& b, C&& c, D&& d, Transform&& transform) {
    return {std::make_tuple(eraseToAnyPublisher(std::forward<B>(b)), eraseToAnyPublisher(std::forward<C>(c)),
                            eraseToAnyPublisher(std::forward<D>(d))),
            std::forward<Transform>(transform)};
}

}  // namespace quoril::CombineExtensions

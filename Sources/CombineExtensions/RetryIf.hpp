#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace quoril::CombineExtensions {

namespace detail {

// At once the subscriber of every upstream subscription and the one subscription the downstream sees.
// The lock guards only the bookkeeping; every call out (downstream, upstream, predicate, delay function,
// scheduler) is made after leaving it.
template <class Output, class Failure>
class RetryIfSubscription final : public Subscriber<Output, Failure>,
                                  public Subscription,
                                  public std::enable_shared_from_this<RetryIfSubscription<Output, Failure>> {
public:
    using Downstream = std::shared_ptr<Subscriber<Output, Failure>>;
    using Predicate = std::function<bool(const Failure&)>;
    using Interval = std::function<Scheduler::Stride(std::int64_t)>;

    RetryIfSubscription(AnyPublisher<Output, Failure> upstream, Predicate predicate, Interval interval,
                        Scheduler::Stride tolerance, std::shared_ptr<Scheduler> scheduler, Downstream downstream)
        : upstream_(std::move(upstream)),
          predicate_(std::move(predicate)),
          interval_(std::move(interval)),
          tolerance_(tolerance),
          scheduler_(std::move(scheduler)),
          state_(WaitingForSubscription{std::move(downstream)}) {}
    ~RetryIfSubscription() override { cancel(); }

    void start() { upstream_.subscribe(this->shared_from_this()); }

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        struct Taken {
            Downstream downstream;
            Demand demand;
        };
        auto taken = lock_.locked([&]() -> std::optional<Taken> {
            if (auto* waiting = std::get_if<WaitingForSubscription>(&state_)) {
                auto downstream = waiting->downstream;
                state_ = Ready{downstream, subscription};
                return Taken{std::move(downstream), demand_};
            }
            if (auto* retrying = std::get_if<Retrying>(&state_)) {
                state_ = Ready{retrying->downstream, subscription};
                return Taken{nullptr, demand_};
            }
            return std::nullopt;
        });
        if (!taken) {
            subscription->cancel();
            return;
        }
        if (taken->downstream) taken->downstream->receiveSubscription(this->shared_from_this());
        if (!taken->demand.isNone()) subscription->request(taken->demand);
    }

    Demand receive(Output value) override {
        auto ready = lock_.locked([&]() -> std::optional<Ready> {
            auto* state = std::get_if<Ready>(&state_);
            if (!state || demand_.isNone()) return std::nullopt;
            demand_.consumeOne();
            retries_ = 0;
            return *state;
        });
        if (!ready) return Demand::none();
        const auto more = ready->downstream->receive(std::move(value));
        if (!more.isNone()) {
            lock_.locked([&] { demand_ += more; });
            ready->upstream->request(more);
        }
        return Demand::none();
    }

    void receiveCompletion(Completion<Failure> completion) override {
        if (completion.isFinished() || !predicate_(*completion.error)) {
            end(std::move(completion));
            return;
        }
        const auto count = lock_.locked([&]() -> std::optional<std::int64_t> {
            auto* ready = std::get_if<Ready>(&state_);
            if (!ready) return std::nullopt;
            state_ = Retrying{ready->downstream};
            return ++retries_;
        });
        if (!count) {
            end(std::move(completion));
            return;
        }
        // A negative delay is none; a huge one is held at the end of time rather than overflowing.
        const auto deadline =
            Scheduler::advanced(scheduler_->now(), std::max(interval_(*count), Scheduler::Stride::zero()));
        scheduler_->schedule(deadline, tolerance_, [weak = this->weak_from_this()] {
            if (auto self = weak.lock()) self->resubscribe();
        });
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        auto upstream = lock_.locked([&]() -> std::shared_ptr<Subscription> {
            demand_ += demand;
            auto* ready = std::get_if<Ready>(&state_);
            return ready ? ready->upstream : nullptr;
        });
        if (upstream) upstream->request(demand);
    }

    void cancel() override {
        auto state = lock_.locked([&] { return std::exchange(state_, Completed{}); });
        if (auto* ready = std::get_if<Ready>(&state)) ready->upstream->cancel();
    }

private:
    struct WaitingForSubscription {
        Downstream downstream;
    };
    struct Retrying {
        Downstream downstream;
    };
    struct Ready {
        Downstream downstream;
        std::shared_ptr<Subscription> upstream;
    };
    struct Completed {};

    // A stream cancelled during the delay stays ended: subscribing again would start the upstream's work
    // for nobody. The scheduled action holds the subscription weakly (the downstream holds it meanwhile),
    // so a delay that never ends keeps neither it nor the scheduler alive.
    void resubscribe() {
        const bool retrying = lock_.locked([&] { return std::holds_alternative<Retrying>(state_); });
        if (retrying) start();
    }

    void end(Completion<Failure> completion) {
        auto state = lock_.locked([&] { return std::exchange(state_, Completed{}); });
        Downstream downstream;
        std::visit(
            [&](auto& current) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(current)>, Completed>) {
                    downstream = current.downstream;
                }
            },
            state);
        if (auto* ready = std::get_if<Ready>(&state)) ready->upstream->cancel();
        if (downstream) downstream->receiveCompletion(std::move(completion));
    }

    const AnyPublisher<Output, Failure> upstream_;
    const Predicate predicate_;
    const Interval interval_;
    const Scheduler::Stride tolerance_;
    const std::shared_ptr<Scheduler> scheduler_;
    RecursiveLock lock_;
    std::int64_t retries_ = 0;
    Demand demand_ = Demand::none();
    std::variant<WaitingForSubscription, Retrying, Ready, Completed> state_;
};

}  // namespace detail

namespace Publishers {

template <class Output, class Failure>
class RetryIf final : public Publisher<Output, Failure> {
public:
    using Subscription = detail::RetryIfSubscription<Output, Failure>;

    RetryIf(AnyPublisher<Output, Failure> upstream, typename Subscription::Predicate retryIf,
            typename Subscription::Interval after, Scheduler::Stride tolerance, std::shared_ptr<Scheduler> scheduler)
        : upstream_(std::move(upstream)),
          predicate_(std::move(retryIf)),
          interval_(std::move(after)),
          tolerance_(tolerance),
          scheduler_(std::move(scheduler)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        std::make_shared<Subscription>(upstream_, predicate_, interval_, tolerance_, scheduler_, std::move(subscriber))
            ->start();
    }

private:
    AnyPublisher<Output, Failure> upstream_;
    typename Subscription::Predicate predicate_;
    typename Subscription::Interval interval_;
    Scheduler::Stride tolerance_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace Publishers

template <class Predicate, class After>
struct RetryIfOperator {
    Predicate predicate;
    After after;
    std::shared_ptr<Scheduler> scheduler;
    std::optional<Scheduler::Stride> tolerance;

    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        std::function<Scheduler::Stride(std::int64_t)> interval;
        if constexpr (std::is_convertible_v<After, Scheduler::Stride>) {
            interval = [stride = Scheduler::Stride(after)](std::int64_t) { return stride; };
        } else {
            interval = after;
        }
        return std::make_shared<Publishers::RetryIf<Output, Failure>>(
            std::move(upstream), predicate, std::move(interval), tolerance.value_or(scheduler->minimumTolerance()),
            scheduler);
    }
};

// `publisher | retryIf(predicate, after, scheduler)`: after a failure the predicate accepts, subscribes to
// the upstream again once the delay has passed on the scheduler; the delay is one stride, or a function of
// the retry number (1, 2, ... counted since the last value passed on). Other failures and the finish end
// the stream at once. The downstream sees one subscription throughout. Without a tolerance, the
// scheduler's minimum tolerance is used.
template <class Predicate, class After>
RetryIfOperator<std::decay_t<Predicate>, std::decay_t<After>> retryIf(
    Predicate&& predicate, After&& after, std::shared_ptr<Scheduler> scheduler,
    std::optional<Scheduler::Stride> tolerance = std::nullopt) {
    return {std::forward<Predicate>(predicate), std::forward<After>(after), std::move(scheduler), tolerance};
}

// retryIf() with a predicate that accepts every failure.
template <class After>
auto retry(After&& after, std::shared_ptr<Scheduler> scheduler,
           std::optional<Scheduler::Stride> tolerance = std::nullopt) {
    return retryIf([](const auto&) { return true; }, std::forward<After>(after), std::move(scheduler), tolerance);
}

}  // namespace quoril::CombineExtensions

#pragma once

#include "CombineExtensions/AgainAtTimer.hpp"
#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Synchronized/Locked.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace quoril::CombineExtensions {

namespace detail {

// At once the upstream's subscriber (re-delivered on the scheduler), the downstream's subscription and a
// cancellable. It takes the upstream without limit and holds back at most one value, the newest, while the
// downstream has no demand; the latest value is kept for republishing. All state sits in one Locked, and
// no call to the downstream, the upstream or the scheduler is made while it is held, so the downstream may
// request, cancel and republish from inside its receive calls. At most one drain runs at a time; it reads
// the state again at every step. Timers and scheduled actions hold the subscription weakly.
template <class Output, class Failure>
class AgainAtSubscription final : public Subscriber<Output, Failure>,
                                  public Subscription,
                                  public std::enable_shared_from_this<AgainAtSubscription<Output, Failure>> {
public:
    using Timed = std::pair<Output, std::shared_ptr<const AgainAtTimer>>;
    using Downstream = std::shared_ptr<Subscriber<Timed, Failure>>;

    AgainAtSubscription(std::shared_ptr<Scheduler> scheduler, Downstream downstream)
        : scheduler_(std::move(scheduler)), state_(State{.downstream = std::move(downstream)}) {}
    AgainAtSubscription(const AgainAtSubscription&) = delete;
    AgainAtSubscription& operator=(const AgainAtSubscription&) = delete;
    ~AgainAtSubscription() override { cancel(); }

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        auto downstream = state_.access([&](State& state) -> Downstream {
            if (!state.downstream || state.upstream) return nullptr;
            state.upstream = subscription;
            return state.downstream;
        });
        if (!downstream) {
            subscription->cancel();
            return;
        }
        downstream->receiveSubscription(this->shared_from_this());
        // The downstream may have cancelled while receiving its subscription.
        const bool active = state_.access([](State& state) { return state.downstream && state.upstream; });
        if (active) subscription->request(Demand::unlimited());
    }

    Demand receive(Output value) override {
        state_.access([&](State& state) {
            if (!state.downstream || state.pendingCompletion) return;
            state.latestOutput = value;
            state.pendingOutput = std::move(value);
        });
        drain();
        return Demand::none();
    }

    void receiveCompletion(Completion<Failure> completion) override {
        state_.access([&](State& state) {
            if (!state.downstream || state.pendingCompletion) return;
            state.pendingCompletion = std::move(completion);
            state.activeRepublish = nullptr;
            state.latestOutput.reset();
        });
        drain();
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        state_.access([&](State& state) {
            if (state.downstream) state.demand += demand;
        });
        scheduleDrainIfNeeded();
    }

    void cancel() override {
        auto [upstream, downstream] = state_.access([](State& state) {
            auto taken = std::make_pair(std::move(state.upstream), std::move(state.downstream));
            state.upstream = nullptr;
            state.downstream = nullptr;
            state.latestOutput.reset();
            state.pendingOutput.reset();
            state.activeRepublish = nullptr;
            state.pendingCompletion.reset();
            state.isDraining = false;
            state.isDrainScheduled = false;
            return taken;
        });
        if (upstream) upstream->cancel();
    }

private:
    struct RepublishToken {};

    struct State {
        Downstream downstream;
        std::shared_ptr<Subscription> upstream = {};
        Demand demand = Demand::none();
        std::optional<Output> latestOutput = {};
        std::optional<Output> pendingOutput = {};
        std::shared_ptr<const RepublishToken> activeRepublish = {};
        std::optional<Completion<Failure>> pendingCompletion = {};
        bool isDraining = false;
        bool isDrainScheduled = false;

        bool hasWork() const { return (pendingOutput && !demand.isNone()) || pendingCompletion; }
    };

    struct Stop {};
    struct DeliverValue {
        Downstream downstream;
        Output output;
    };
    // Also carries the upstream subscription let go of, so that it is released outside the lock.
    struct DeliverCompletion {
        Downstream downstream;
        Completion<Failure> completion;
        std::shared_ptr<Subscription> upstream;
    };
    using DrainAction = std::variant<Stop, DeliverValue, DeliverCompletion>;

    void scheduleDrainIfNeeded() {
        const bool schedule = state_.access([](State& state) {
            if (!state.downstream || state.isDraining || state.isDrainScheduled || !state.hasWork()) return false;
            state.isDrainScheduled = true;
            return true;
        });
        if (!schedule) return;
        scheduler_->schedule([weak = this->weak_from_this()] {
            if (auto self = weak.lock()) self->drain();
        });
    }

    void drain() {
        const bool start = state_.access([](State& state) {
            state.isDrainScheduled = false;
            if (!state.downstream || state.isDraining || !state.hasWork()) return false;
            state.isDraining = true;
            return true;
        });
        if (!start) return;
        for (;;) {
            auto action = state_.access([](State& state) { return nextDrainAction(state); });
            if (auto* value = std::get_if<DeliverValue>(&action)) {
                deliver(std::move(*value));
            } else if (auto* completion = std::get_if<DeliverCompletion>(&action)) {
                completion->downstream->receiveCompletion(std::move(completion->completion));
                return;
            } else {
                return;
            }
        }
    }

    static DrainAction nextDrainAction(State& state) {
        if (!state.downstream) {
            state.isDraining = false;
            return Stop{};
        }
        if (state.pendingOutput && !state.demand.isNone()) {
            DeliverValue value{state.downstream, std::move(*state.pendingOutput)};
            state.pendingOutput.reset();
            state.demand.consumeOne();
            return value;
        }
        if (state.pendingCompletion) {
            // A value still held for lack of demand is dropped.
            DeliverCompletion completion{std::move(state.downstream), *state.pendingCompletion,
                                         std::move(state.upstream)};
            state.downstream = nullptr;
            state.upstream = nullptr;
            state.latestOutput.reset();
            state.pendingOutput.reset();
            state.activeRepublish = nullptr;
            state.isDraining = false;
            state.isDrainScheduled = false;
            return completion;
        }
        state.isDraining = false;
        return Stop{};
    }

    void deliver(DeliverValue value) {
        auto timer = std::make_shared<const AgainAtTimer>(scheduler_->now(), scheduler_,
                                                          [weak = this->weak_from_this()](Scheduler::Time time) {
                                                              if (auto self = weak.lock())
                                                                  self->scheduleRepublish(time);
                                                          });
        const auto more = value.downstream->receive(Timed(std::move(value.output), std::move(timer)));
        if (more.isNone()) return;
        state_.access([&](State& state) {
            if (state.downstream) state.demand += more;
        });
    }

    void scheduleRepublish(Scheduler::Time time) {
        auto token = std::make_shared<const RepublishToken>();
        const bool schedule = state_.access([&](State& state) {
            if (!state.downstream || state.pendingCompletion || !state.latestOutput) return false;
            state.activeRepublish = token;
            return true;
        });
        if (!schedule) return;
        scheduler_->schedule(time, scheduler_->minimumTolerance(), [weak = this->weak_from_this(), token] {
            if (auto self = weak.lock()) self->republishIfCurrent(token);
        });
    }

    void republishIfCurrent(const std::shared_ptr<const RepublishToken>& token) {
        state_.access([&](State& state) {
            if (!state.downstream || state.pendingCompletion || state.activeRepublish != token || !state.latestOutput)
                return;
            state.activeRepublish = nullptr;
            state.pendingOutput = state.latestOutput;
        });
        drain();
    }

    const std::shared_ptr<Scheduler> scheduler_;
    const Locked<State> state_;
};

}  // namespace detail

template <class Output>
using AgainAtOutput = std::pair<Output, std::shared_ptr<const AgainAtTimer>>;

struct AgainAtOperator {
    std::shared_ptr<Scheduler> scheduler;

    template <class Output, class Failure>
    AnyPublisher<AgainAtOutput<Output>, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return makeOperator<AgainAtOutput<Output>, Failure>(
            std::move(upstream) | receiveOn(scheduler), [scheduler = scheduler](auto downstream) {
                return std::make_shared<detail::AgainAtSubscription<Output, Failure>>(scheduler, std::move(downstream));
            });
    }
};

// Pairs every value with a timer through which the subscriber can have the latest value delivered again
// later. Everything is delivered on the scheduler; the upstream runs without limit, and while the
// subscriber has no demand only the newest value is held (a re-delivery too is the newest value).
inline AgainAtOperator againAt(std::shared_ptr<Scheduler> scheduler) {
    return {std::move(scheduler)};
}

}  // namespace quoril::CombineExtensions

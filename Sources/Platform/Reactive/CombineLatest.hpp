#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Outlet.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace quoril {

namespace detail {

// Asks every input for unlimited demand and keeps the newest value of each; once every input has sent
// one, each new value of any input yields the tuple of the newest values. While the downstream has no
// demand only the newest tuple waits. Finishes when every input has finished; fails as soon as one fails.
template <class Failure, class... Inputs>
class CombineLatestSubscription final
    : public Subscription,
      public std::enable_shared_from_this<CombineLatestSubscription<Failure, Inputs...>> {
public:
    using Output = std::tuple<Inputs...>;
    static constexpr std::size_t count = sizeof...(Inputs);

    explicit CombineLatestSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream)
        : outlet_(*this, std::move(downstream), true) {}

    void start(const std::tuple<AnyPublisher<Inputs, Failure>...>& inputs) {
        startInputs(inputs, std::index_sequence_for<Inputs...>{});
    }

    void request(Demand demand) override { outlet_.request(demand); }
    void cancel() override {
        outlet_.cancel();
        end();
    }

private:
    template <std::size_t Index>
    using InputType = std::tuple_element_t<Index, Output>;

    template <std::size_t Index>
    class Side final : public Subscriber<InputType<Index>, Failure> {
    public:
        explicit Side(std::shared_ptr<CombineLatestSubscription> parent) : parent_(std::move(parent)) {}
        void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
            parent_->attach(Index, std::move(subscription));
        }
        Demand receive(InputType<Index> value) override {
            parent_->template receiveValue<Index>(std::move(value));
            return Demand::none();
        }
        void receiveCompletion(Completion<Failure> completion) override {
            parent_->receiveCompletion(std::move(completion));
        }

    private:
        const std::shared_ptr<CombineLatestSubscription> parent_;
    };

    template <std::size_t... Indexes>
    void startInputs(const std::tuple<AnyPublisher<Inputs, Failure>...>& inputs, std::index_sequence<Indexes...>) {
        (std::get<Indexes>(inputs).subscribe(std::make_shared<Side<Indexes>>(this->shared_from_this())), ...);
    }

    void attach(std::size_t index, std::shared_ptr<Subscription> subscription) {
        {
            std::lock_guard lock(mutex_);
            if (!ended_ && !upstreams_[index]) {
                upstreams_[index] = subscription;
                subscription = nullptr;
            }
        }
        if (subscription) {
            subscription->cancel();
            return;
        }
        std::shared_ptr<Subscription> upstream;
        {
            std::lock_guard lock(mutex_);
            upstream = upstreams_[index];
        }
        if (upstream) upstream->request(Demand::unlimited());
    }

    template <std::size_t Index>
    void receiveValue(InputType<Index> value) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            std::get<Index>(latest_) = std::move(value);
            if (!allPresent(std::index_sequence_for<Inputs...>{})) return;
            // Queued inside the section, so tuples wait in the order their values arrived.
            outlet_.enqueue(current(std::index_sequence_for<Inputs...>{}));
        }
        outlet_.drain();
    }

    void receiveCompletion(Completion<Failure> completion) {
        const bool failed = !completion.isFinished();
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            if (!failed && ++finished_ < count) return;
        }
        end();
        outlet_.complete(std::move(completion));
    }

    // Lets go of the inputs; those still running are cancelled.
    void end() {
        std::array<std::shared_ptr<Subscription>, count> upstreams;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            upstreams = std::move(upstreams_);
        }
        for (const auto& upstream : upstreams) {
            if (upstream) upstream->cancel();
        }
    }

    template <std::size_t... Indexes>
    bool allPresent(std::index_sequence<Indexes...>) const {
        return (std::get<Indexes>(latest_).has_value() && ...);
    }
    template <std::size_t... Indexes>
    Output current(std::index_sequence<Indexes...>) const {
        return Output(*std::get<Indexes>(latest_)...);
    }

    Outlet<Output, Failure> outlet_;
    std::mutex mutex_;
    std::tuple<std::optional<Inputs>...> latest_;
    std::array<std::shared_ptr<Subscription>, count> upstreams_;
    std::size_t finished_ = 0;
    bool ended_ = false;
};

template <class Failure, class... Inputs>
class CombineLatestPublisher final : public Publisher<std::tuple<Inputs...>, Failure> {
public:
    explicit CombineLatestPublisher(std::tuple<AnyPublisher<Inputs, Failure>...> inputs) : inputs_(std::move(inputs)) {}

    void receive(std::shared_ptr<Subscriber<std::tuple<Inputs...>, Failure>> subscriber) override {
        auto subscription = std::make_shared<CombineLatestSubscription<Failure, Inputs...>>(subscriber);
        subscriber->receiveSubscription(subscription);
        subscription->start(inputs_);
    }

private:
    std::tuple<AnyPublisher<Inputs, Failure>...> inputs_;
};

}  // namespace detail

template <class... Others>
struct CombineLatestOperator {
    std::tuple<Others...> others;

    template <class Output, class Failure>
    requires(std::same_as<typename Others::Failure, Failure>&&...)
        AnyPublisher<std::tuple<Output, typename Others::Output...>, Failure>
    operator()(AnyPublisher<Output, Failure> upstream) const {
        return std::apply(
            [&](const auto&... rest) {
                return std::make_shared<detail::CombineLatestPublisher<Failure, Output, typename Others::Output...>>(
                    std::make_tuple(upstream, rest...));
            },
            others);
    }
};

// `a | combineLatest(b)`, with up to three other inputs of a's failure type; sends tuples.
template <PublisherSource... Others>
requires(sizeof...(Others) >= 1 &&
         sizeof...(Others) <= 3) CombineLatestOperator<ErasedPublisherOf<Others>...> combineLatest(Others&&... others) {
    return {std::make_tuple(eraseToAnyPublisher(std::forward<Others>(others))...)};
}

}  // namespace quoril

#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Just.hpp"

#include <functional>
#include <mutex>
#include <type_traits>

namespace quoril {

namespace detail {

// Passes the upstream through; on its failure, subscribes to the publisher the handler makes of the
// error and goes on with it under the demand still outstanding. The downstream sees one subscription.
template <class Output, class Failure, class NewFailure>
class CatchSubscription final : public Subscription,
                                public std::enable_shared_from_this<CatchSubscription<Output, Failure, NewFailure>> {
public:
    using Handler = std::function<AnyPublisher<Output, NewFailure>(Failure)>;

    CatchSubscription(std::shared_ptr<Subscriber<Output, NewFailure>> downstream, Handler handler)
        : handler_(std::move(handler)), downstream_(std::move(downstream)) {}

    void start(const AnyPublisher<Output, Failure>& upstream) {
        upstream.subscribe(std::make_shared<Side<Failure>>(this->shared_from_this(), false));
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        std::shared_ptr<Subscription> upstream;
        {
            std::lock_guard lock(mutex_);
            demand_ += demand;
            upstream = upstream_;
        }
        if (upstream) upstream->request(demand);
    }
    void cancel() override {
        std::shared_ptr<Subscription> upstream;
        std::shared_ptr<Subscriber<Output, NewFailure>> downstream;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            upstream = std::move(upstream_);
            downstream = std::move(downstream_);
        }
        if (upstream) upstream->cancel();
    }

private:
    template <class SideFailure>
    class Side final : public Subscriber<Output, SideFailure> {
    public:
        Side(std::shared_ptr<CatchSubscription> parent, bool replacement)
            : parent_(std::move(parent)), replacement_(replacement) {}
        void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
            parent_->attach(std::move(subscription));
        }
        Demand receive(Output value) override { return parent_->deliver(std::move(value)); }
        void receiveCompletion(Completion<SideFailure> completion) override {
            if (completion.isFinished()) {
                parent_->complete(Completion<NewFailure>::finished());
                return;
            }
            if constexpr (std::is_same_v<SideFailure, NewFailure>) {
                if (replacement_) {
                    parent_->complete(std::move(completion));
                    return;
                }
            }
            if constexpr (std::is_same_v<SideFailure, Failure>) {
                if (!replacement_) parent_->recover(std::move(*completion.error));
            }
        }

    private:
        const std::shared_ptr<CatchSubscription> parent_;
        const bool replacement_;
    };

    void attach(std::shared_ptr<Subscription> subscription) {
        Demand demand = Demand::none();
        {
            std::lock_guard lock(mutex_);
            if (!cancelled_ && !upstream_) {
                upstream_ = subscription;
                demand = demand_;
                subscription = nullptr;
            }
        }
        if (subscription) {
            subscription->cancel();
            return;
        }
        if (demand.isNone()) return;
        std::shared_ptr<Subscription> upstream;
        {
            std::lock_guard lock(mutex_);
            upstream = upstream_;
        }
        if (upstream) upstream->request(demand);
    }

    Demand deliver(Output value) {
        std::shared_ptr<Subscriber<Output, NewFailure>> downstream;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || done_) return Demand::none();
            demand_.consumeOne();
            downstream = downstream_;
        }
        const auto more = downstream->receive(std::move(value));
        std::lock_guard lock(mutex_);
        demand_ += more;
        return more;
    }

    void recover(Failure error) {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || done_) return;
            upstream_ = nullptr;
        }
        const auto replacement = handler_(std::move(error));
        replacement.subscribe(std::make_shared<Side<NewFailure>>(this->shared_from_this(), true));
    }

    void complete(Completion<NewFailure> completion) {
        std::shared_ptr<Subscriber<Output, NewFailure>> downstream;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || done_) return;
            done_ = true;
            upstream_ = nullptr;
            downstream = std::move(downstream_);
        }
        downstream->receiveCompletion(std::move(completion));
    }

    const Handler handler_;
    std::mutex mutex_;
    std::shared_ptr<Subscriber<Output, NewFailure>> downstream_;  // let go on cancel and at the completion
    std::shared_ptr<Subscription> upstream_;
    Demand demand_ = Demand::none();
    bool cancelled_ = false;
    bool done_ = false;
};

template <class Output, class Failure, class NewFailure>
class CatchPublisher final : public Publisher<Output, NewFailure> {
public:
    using Handler = typename CatchSubscription<Output, Failure, NewFailure>::Handler;
    CatchPublisher(AnyPublisher<Output, Failure> upstream, Handler handler)
        : upstream_(std::move(upstream)), handler_(std::move(handler)) {}

    void receive(std::shared_ptr<Subscriber<Output, NewFailure>> subscriber) override {
        auto subscription = std::make_shared<CatchSubscription<Output, Failure, NewFailure>>(subscriber, handler_);
        subscriber->receiveSubscription(subscription);
        subscription->start(upstream_);
    }

private:
    AnyPublisher<Output, Failure> upstream_;
    Handler handler_;
};

}  // namespace detail

template <class Handler>
struct CatchOperator {
    Handler handler;

    template <class Output, class Failure>
    auto operator()(AnyPublisher<Output, Failure> upstream) const {
        using Replacement = ErasedPublisherOf<std::invoke_result_t<const Handler&, Failure>>;
        using NewFailure = typename Replacement::Failure;
        static_assert(std::is_same_v<typename Replacement::Output, Output>, "catchError: the outputs must match");
        auto erased = erasingResult<Failure>(handler);
        return AnyPublisher<Output, NewFailure>(std::make_shared<detail::CatchPublisher<Output, Failure, NewFailure>>(
            std::move(upstream), std::move(erased)));
    }
};

// The platform's catch: on failure, goes on with the publisher handler(error) returns.
template <class Handler>
CatchOperator<std::decay_t<Handler>> catchError(Handler&& handler) {
    return {std::forward<Handler>(handler)};
}

template <class Output>
struct ReplaceErrorOperator {
    Output replacement;

    template <class Failure>
    AnyPublisher<Output, Never> operator()(AnyPublisher<Output, Failure> upstream) const {
        return upstream | catchError([replacement = replacement](const Failure&) { return Just(replacement); });
    }
};

// On failure, sends the replacement (when there is demand for it) and finishes.
template <class Output>
ReplaceErrorOperator<std::decay_t<Output>> replaceError(Output&& replacement) {
    return {std::forward<Output>(replacement)};
}

}  // namespace quoril

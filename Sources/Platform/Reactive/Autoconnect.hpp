#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/ConnectablePublisher.hpp"

#include <mutex>

namespace quoril {

namespace detail {

// Connects when the first subscriber attaches and disconnects when every subscriber has cancelled; the
// next subscriber connects again. Completions do not disconnect: once the upstream has completed, later
// subscribers receive the completion and the upstream is not subscribed again.
template <class Output, class Failure>
class AutoconnectPublisher final : public Publisher<Output, Failure>,
                                   public std::enable_shared_from_this<AutoconnectPublisher<Output, Failure>> {
public:
    explicit AutoconnectPublisher(std::shared_ptr<ConnectablePublisher<Output, Failure>> upstream)
        : upstream_(std::move(upstream)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = count_++ == 0;
        }
        upstream_->receive(std::make_shared<Member>(this->shared_from_this(), std::move(subscriber)));
        if (!first) return;
        auto connection = upstream_->connect();
        AnyCancellable unused;
        {
            std::lock_guard lock(mutex_);
            // Everyone may have left while connecting. A subscriber that came back meanwhile may have got an
            // empty token (the upstream was still connected), which must not replace the live connection.
            bool keep = count_ > 0 && (connection != AnyCancellable() || connection_ == AnyCancellable());
            (keep ? connection_ : unused) = std::move(connection);
        }
    }

private:
    // Passes everything through and tells the publisher when its subscriber leaves.
    class Member final : public Subscriber<Output, Failure>,
                         public Subscription,
                         public std::enable_shared_from_this<Member> {
    public:
        Member(std::shared_ptr<AutoconnectPublisher> parent, std::shared_ptr<Subscriber<Output, Failure>> downstream)
            : parent_(std::move(parent)), downstream_(std::move(downstream)) {}

        void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
            std::shared_ptr<Subscriber<Output, Failure>> downstream;
            {
                std::lock_guard lock(mutex_);
                upstream_ = std::move(subscription);
                downstream = downstream_;
            }
            if (downstream) downstream->receiveSubscription(this->shared_from_this());
        }
        Demand receive(Output value) override {
            auto downstream = currentDownstream();
            return downstream ? downstream->receive(std::move(value)) : Demand::none();
        }
        // A completed upstream stays connected: a later subscriber gets the completion from the subject
        // instead of subscribing the upstream again.
        void receiveCompletion(Completion<Failure> completion) override {
            std::shared_ptr<Subscriber<Output, Failure>> downstream;
            {
                std::lock_guard lock(mutex_);
                upstream_ = nullptr;
                downstream = std::move(downstream_);
            }
            if (downstream) downstream->receiveCompletion(std::move(completion));
        }
        void request(Demand demand) override {
            std::shared_ptr<Subscription> upstream;
            {
                std::lock_guard lock(mutex_);
                upstream = upstream_;
            }
            if (upstream) upstream->request(demand);
        }
        void cancel() override {
            std::shared_ptr<Subscription> upstream;
            std::shared_ptr<Subscriber<Output, Failure>> downstream;
            {
                std::lock_guard lock(mutex_);
                upstream = std::move(upstream_);
                downstream = std::move(downstream_);
            }
            if (!upstream) return;
            upstream->cancel();
            parent_->release();
        }

    private:
        std::shared_ptr<Subscriber<Output, Failure>> currentDownstream() {
            std::lock_guard lock(mutex_);
            return downstream_;
        }

        const std::shared_ptr<AutoconnectPublisher> parent_;
        std::mutex mutex_;
        std::shared_ptr<Subscriber<Output, Failure>> downstream_;  // let go on cancel and at the completion
        std::shared_ptr<Subscription> upstream_;
    };

    void release() {
        AnyCancellable connection;
        {
            std::lock_guard lock(mutex_);
            if (--count_ > 0) return;
            connection = std::move(connection_);
            connection_ = AnyCancellable();
        }
        connection.cancel();
    }

    const std::shared_ptr<ConnectablePublisher<Output, Failure>> upstream_;
    std::mutex mutex_;
    std::size_t count_ = 0;
    AnyCancellable connection_;
};

}  // namespace detail

struct AutoconnectOperator {};

// `publisher | multicast(subject) | autoconnect()`
inline AutoconnectOperator autoconnect() {
    return {};
}

template <class P>
requires std::derived_from<P, ConnectablePublisher<typename P::Output, typename P::Failure>>
    AnyPublisher<typename P::Output, typename P::Failure>
operator|(std::shared_ptr<P> connectable, AutoconnectOperator) {
    using Connectable = ConnectablePublisher<typename P::Output, typename P::Failure>;
    return std::make_shared<detail::AutoconnectPublisher<typename P::Output, typename P::Failure>>(
        std::shared_ptr<Connectable>(std::move(connectable)));
}

}  // namespace quoril

#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/Publisher.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quoril::SQLite {

// Runs the work once per subscription, on a blocking thread at the first positive demand, and delivers its
// value and the end (or its error) on the delivery queue. A cancelled subscription delivers nothing.
template <typename OutputType>
class OneShotPublisher final : public Publisher<OutputType, std::exception_ptr> {
public:
    using Output = OutputType;
    using Work = std::function<Output()>;

    OneShotPublisher(Work work, std::shared_ptr<Executor> deliveryQueue)
        : work_(std::move(work)), deliveryQueue_(std::move(deliveryQueue)) {}

    void receive(std::shared_ptr<Subscriber<Output, std::exception_ptr>> subscriber) override {
        auto run = std::make_shared<Run>(work_, deliveryQueue_, subscriber);
        subscriber->receiveSubscription(std::move(run));
    }

private:
    class Run final : public Subscription, public std::enable_shared_from_this<Run> {
    public:
        Run(Work work, std::shared_ptr<Executor> deliveryQueue,
            std::shared_ptr<Subscriber<Output, std::exception_ptr>> downstream)
            : work_(std::move(work)), deliveryQueue_(std::move(deliveryQueue)), downstream_(std::move(downstream)) {}

        void request(Demand demand) override {
            if (demand.isNone()) return;
            {
                std::lock_guard lock(mutex_);
                if (started_ || !downstream_) return;
                started_ = true;
            }
            globalPool()->post([self = this->shared_from_this()] { self->perform(); });
        }
        void cancel() override {
            std::lock_guard lock(mutex_);
            downstream_ = nullptr;
        }

    private:
        void perform() {
            std::optional<Output> value;
            std::exception_ptr error;
            try {
                value.emplace(work_());
            } catch (...) {
                error = std::current_exception();
            }
            deliveryQueue_->post([self = this->shared_from_this(), value = std::move(value), error]() mutable {
                self->deliver(std::move(value), error);
            });
        }
        void deliver(std::optional<Output> value, std::exception_ptr error) {
            std::shared_ptr<Subscriber<Output, std::exception_ptr>> downstream;
            {
                std::lock_guard lock(mutex_);
                downstream = std::move(downstream_);
            }
            if (!downstream) return;
            if (error) {
                downstream->receiveCompletion(Completion<std::exception_ptr>::failure(error));
                return;
            }
            downstream->receive(std::move(*value));
            downstream->receiveCompletion(Completion<std::exception_ptr>::finished());
        }

        const Work work_;
        const std::shared_ptr<Executor> deliveryQueue_;
        std::mutex mutex_;
        std::shared_ptr<Subscriber<Output, std::exception_ptr>> downstream_;
        bool started_ = false;
    };

    Work work_;
    std::shared_ptr<Executor> deliveryQueue_;
};

}  // namespace quoril::SQLite

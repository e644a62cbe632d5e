#pragma once

#include "Platform/Reactive/Publisher.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quoril::testing {

// A subscriber that records what it receives, with demand under the test's control. It asks for
// `initial` demand on subscription and returns `perValue` from every receive; onValue lets a test act
// from inside a receive (re-entrant requests, cancels, sends).
template <class T, class F = std::exception_ptr>
class Recorder final : public Subscriber<T, F> {
public:
    explicit Recorder(Demand initial = Demand::unlimited(), Demand perValue = Demand::none())
        : initial_(initial), perValue_(perValue) {}

    static std::shared_ptr<Recorder> make(Demand initial = Demand::unlimited(), Demand perValue = Demand::none()) {
        return std::make_shared<Recorder>(initial, perValue);
    }

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        {
            std::lock_guard lock(mutex_);
            ++subscriptions;
            if (!values.empty() || completion) misordered = true;
            subscription_ = subscription;
        }
        if (!initial_.isNone()) subscription->request(initial_);
    }
    Demand receive(T value) override {
        {
            std::lock_guard lock(mutex_);
            if (subscriptions == 0 || completion) misordered = true;
            values.push_back(value);
        }
        if (onValue) onValue(value);
        return perValue_;
    }
    void receiveCompletion(Completion<F> received) override {
        std::lock_guard lock(mutex_);
        if (completion) misordered = true;
        completion = std::move(received);
        subscription_ = nullptr;
    }

    void request(Demand demand) { subscription()->request(demand); }
    void cancel() {
        if (auto s = subscription()) s->cancel();
        std::lock_guard lock(mutex_);
        subscription_ = nullptr;
    }
    std::shared_ptr<Subscription> subscription() {
        std::lock_guard lock(mutex_);
        return subscription_;
    }
    std::vector<T> received() {
        std::lock_guard lock(mutex_);
        return values;
    }
    bool finished() {
        std::lock_guard lock(mutex_);
        return completion && completion->isFinished();
    }

    std::function<void(const T&)> onValue;
    std::vector<T> values;
    std::optional<Completion<F>> completion;
    int subscriptions = 0;
    bool misordered = false;

private:
    std::mutex mutex_;
    Demand initial_;
    Demand perValue_;
    std::shared_ptr<Subscription> subscription_;
};

// The message of a failure completion's exception.
template <class F>
std::string errorMessage(const std::optional<Completion<F>>& completion) {
    if (!completion || !completion->error) return {};
    try {
        std::rethrow_exception(*completion->error);
    } catch (const std::exception& error) {
        return error.what();
    }
}

inline std::exception_ptr makeError(const std::string& message) {
    return std::make_exception_ptr(std::runtime_error(message));
}

}  // namespace quoril::testing

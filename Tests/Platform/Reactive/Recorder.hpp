#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quoril::testing {

// A recorder holds its subscription, and a subscription its subscriber, until one of them ends: what a
// test leaves running is cancelled when the test ends, so that the leak checker sees only real leaks.
inline std::vector<std::function<void()>>& endOfTestCancels() {
    static std::vector<std::function<void()>> cancels;
    return cancels;
}

class CancelAtEndOfTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        auto cancels = std::move(endOfTestCancels());
        endOfTestCancels().clear();
        for (const auto& cancel : cancels) cancel();
    }
};

inline const bool cancelAtEndOfTestInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CancelAtEndOfTest);
    return true;
}();

// A subscriber that records what it receives, with demand under the test's control. It asks for
// `initial` demand on subscription and returns `perValue` from every receive; onValue lets a test act
// from inside a receive (re-entrant requests, cancels, sends).
template <class T, class F = std::exception_ptr>
class Recorder final : public Subscriber<T, F> {
public:
    explicit Recorder(Demand initial = Demand::unlimited(), Demand perValue = Demand::none())
        : initial_(initial), perValue_(perValue) {}

    static std::shared_ptr<Recorder> make(Demand initial = Demand::unlimited(), Demand perValue = Demand::none()) {
        auto recorder = std::make_shared<Recorder>(initial, perValue);
        endOfTestCancels().push_back([weak = std::weak_ptr(recorder)] {
            if (auto recorder = weak.lock()) recorder->cancel();
        });
        return recorder;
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

// Subscribes a new recorder asking for `initial` demand.
template <class T, class F>
std::shared_ptr<Recorder<T, F>> record(AnyPublisher<T, F> publisher, Demand initial = Demand::unlimited()) {
    auto recorder = Recorder<T, F>::make(initial);
    publisher.subscribe(recorder);
    return recorder;
}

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

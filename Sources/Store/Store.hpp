#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Synchronized/Locked.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quoril::Store {

namespace detail {
// Logs what a reducer threw and ends the process: a store whose reduction failed half-way would hold its
// queue for ever and silently stop changing.
[[noreturn]] void reducerThrew(std::exception_ptr error) noexcept;
}  // namespace detail

// The action that was reduced, with the states before and after it. States are shared and immutable, so a
// snapshot costs two reference counts however large the state is.
template <class State, class Action>
struct Snapshot {
    Action action;
    std::shared_ptr<const State> oldState;
    std::shared_ptr<const State> newState;
};

// What side effects receive for each reduced action: its snapshot, and a perform function that holds the
// store weakly (it does nothing once the store is gone).
template <class State, class Action>
struct SideEffect {
    Snapshot<State, Action> snapshot;
    std::function<void(Action)> perform;
};

// The state of a process and the one queue through which it changes. perform() from any thread appends;
// the thread that found the store idle drains, reducing one action at a time with no lock held, publishing
// every new state and then its snapshot before taking the next action. A perform made during a drain (from
// the reducer, a subscriber or another thread) only appends, so actions never nest and are reduced in the
// order they were appended. Subscribing yields the current state at once, then every published state.
template <class State, class Action>
class Store final : public Publisher<std::shared_ptr<const State>, Never>,
                    public std::enable_shared_from_this<Store<State, Action>> {
public:
    using StatePtr = std::shared_ptr<const State>;
    // Must not throw: a reducer that throws is a programming error and ends the process, rather than leaving
    // a store that silently stops reducing.
    using Reducer = std::function<void(State&, const Action&)>;

    static std::shared_ptr<Store> make(State initialState, Reducer reducer) {
        return std::shared_ptr<Store>(new Store(std::move(initialState), std::move(reducer)));
    }

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The last state published; safe from any thread.
    StatePtr state() const { return stateSubject_->value(); }

    void perform(Action action) {
        queue_.access([&](std::deque<Entry>& queue) { queue.push_back(Entry{std::move(action), false}); });
        drain();
    }

    AnyPublisher<SideEffect<State, Action>, Never> sideEffectPublisher() const { return sideEffectSubject_; }
    AnyPublisher<StatePtr, Never> publisher() const { return stateSubject_; }

    void receive(std::shared_ptr<Subscriber<StatePtr, Never>> subscriber) override {
        stateSubject_->receive(std::move(subscriber));
    }

private:
    struct Entry {
        std::optional<Action> action;
        bool taken = false;
    };

    Store(State initialState, Reducer reducer)
        : stateSubject_(CurrentValueSubject<StatePtr, Never>::make(std::make_shared<const State>(std::move(initialState)))),
          sideEffectSubject_(PassthroughSubject<SideEffect<State, Action>, Never>::make()),
          reducer_(std::move(reducer)),
          queue_(std::deque<Entry>{}) {}

    void drain() {
        while (auto action = takeHead()) process(std::move(*action));
    }

    // The head's taken flag is the one marker that some thread is draining; the entry stays until its
    // action has been fully processed.
    std::optional<Action> takeHead() {
        return queue_.access([](std::deque<Entry>& queue) -> std::optional<Action> {
            if (queue.empty() || queue.front().taken) return std::nullopt;
            queue.front().taken = true;
            return std::move(queue.front().action);
        });
    }

    void process(Action action) noexcept {
        StatePtr oldState = stateSubject_->value();
        auto next = std::make_shared<State>(*oldState);
        try {
            reducer_(*next, action);
        } catch (...) {
            detail::reducerThrew(std::current_exception());
        }
        StatePtr newState = std::move(next);
        stateSubject_->send(newState);
        std::weak_ptr<Store> weakStore = this->weak_from_this();
        auto performLater = [weakStore](Action later) {
            if (auto store = weakStore.lock()) store->perform(std::move(later));
        };
        sideEffectSubject_->send(SideEffect<State, Action>{
            Snapshot<State, Action>{std::move(action), std::move(oldState), std::move(newState)},
            std::move(performLater)});
        queue_.access([](std::deque<Entry>& queue) {
            if (!queue.empty()) queue.pop_front();
        });
    }

    std::shared_ptr<CurrentValueSubject<StatePtr, Never>> stateSubject_;
    std::shared_ptr<PassthroughSubject<SideEffect<State, Action>, Never>> sideEffectSubject_;
    Reducer reducer_;
    Locked<std::deque<Entry>> queue_;
};

}  // namespace quoril::Store

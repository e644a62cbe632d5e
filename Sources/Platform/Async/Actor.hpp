#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <string>

namespace quoril {

// Base of a class whose state only its own serial queue touches. Its asynchronous methods begin with
// `co_await hopTo(executor());` and take the caller back to its executor when they return. Like any
// task, a method may be interleaved with others at its suspension points.
class Actor {
public:
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    const std::shared_ptr<Executor>& executor() const noexcept { return executor_; }

protected:
    explicit Actor(std::string label) : executor_(makeSerialQueue(std::move(label))) {}
    ~Actor() = default;

private:
    std::shared_ptr<Executor> executor_;
};

}  // namespace quoril

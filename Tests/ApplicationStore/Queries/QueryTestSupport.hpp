#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <mutex>
#include <vector>

namespace quoril::ApplicationStore::Testing {

// Every value a publisher that cannot fail sends, from whichever thread, and whether it finished.
template <typename Output>
class Values {
public:
    explicit Values(AnyPublisher<Output, Never> publisher) {
        subscription_ = std::move(publisher) | sink(
                                                  [this](const Completion<Never>&) {
                                                      std::lock_guard lock(mutex_);
                                                      finished_ = true;
                                                  },
                                                  [this](Output value) {
                                                      std::lock_guard lock(mutex_);
                                                      values_.push_back(std::move(value));
                                                  });
    }
    std::vector<Output> all() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    bool finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Output> values_;
    bool finished_ = false;
    AnyCancellable subscription_;
};

}  // namespace quoril::ApplicationStore::Testing

#pragma once

#include <memory>

namespace quoril::ApplicationStore {

// An immutable value shared between states: copying it costs a reference count, and a change replaces it.
// Equal values are equal whether or not they are the same object.
template <typename T>
class Shared {
public:
    Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}

    const T& operator*() const noexcept { return *value_; }
    const T* operator->() const noexcept { return value_.get(); }

    friend bool operator==(const Shared& left, const Shared& right) {
        return left.value_ == right.value_ || *left.value_ == *right.value_;
    }

private:
    std::shared_ptr<const T> value_;
};

}  // namespace quoril::ApplicationStore

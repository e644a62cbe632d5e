#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace quoril {

// The outcome of a task or operation: a value, or the error it failed with.
template <typename T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value), nullptr); }
    static Result failure(std::exception_ptr error) { return Result(std::nullopt, std::move(error)); }

    bool isSuccess() const noexcept { return !error_; }
    const std::exception_ptr& error() const noexcept { return error_; }
    // The value, or the error rethrown.
    const T& get() const& {
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }
    T get() && {
        if (error_) std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    Result(std::optional<T> value, std::exception_ptr error) : value_(std::move(value)), error_(std::move(error)) {}

    std::optional<T> value_;
    std::exception_ptr error_;
};

template <>
class Result<void> {
public:
    static Result success() { return Result(nullptr); }
    static Result failure(std::exception_ptr error) { return Result(std::move(error)); }

    bool isSuccess() const noexcept { return !error_; }
    const std::exception_ptr& error() const noexcept { return error_; }
    void get() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    explicit Result(std::exception_ptr error) : error_(std::move(error)) {}

    std::exception_ptr error_;
};

}  // namespace quoril

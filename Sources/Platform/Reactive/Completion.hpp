#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace quoril {

// The failure type of publishers that cannot fail: it has no values.
struct Never {
    Never() = delete;
};

// How a publisher ended: finished, or failed with an error of its failure type.
template <class Failure>
struct Completion {
    std::optional<Failure> error;

    static Completion finished() { return Completion{}; }
    static Completion failure(Failure failure) { return Completion{std::move(failure)}; }
    bool isFinished() const { return !error.has_value(); }
};

// A completion of a publisher that cannot fail, seen as one of another failure type.
template <class Failure>
Completion<Failure> withFailureType(const Completion<Never>&) {
    return Completion<Failure>::finished();
}
template <class Failure>
Completion<Failure> withFailureType(Completion<Failure> completion) {
    return completion;
}

}  // namespace quoril

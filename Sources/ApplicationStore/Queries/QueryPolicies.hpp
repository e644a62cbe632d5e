#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/Empty.hpp"

#include <exception>
#include <memory>
#include <type_traits>

// What a database error turns into for the store's queries, beside a publisher's own fallback value
// (replaceError): an empty answer for a lookup, or silence for a publisher whose screen keeps what it shows.
namespace quoril::ApplicationStore::QueryPolicies {

// The read's answer, or the empty (value-initialised) answer when it throws.
template <typename Read, typename Result = std::invoke_result_t<Read>>
Result orEmpty(Read&& read) {
    try {
        return read();
    } catch (...) {
        return Result{};
    }
}

// On failure: nothing more, and no end either.
template <typename Output>
AnyPublisher<Output, Never> silently(AnyPublisher<Output> publisher) {
    return eraseToAnyPublisher(std::move(publisher) | catchError([](const std::exception_ptr&) {
                                   return AnyPublisher<Output, Never>(std::make_shared<Empty<Output, Never>>(false));
                               }));
}

}  // namespace quoril::ApplicationStore::QueryPolicies

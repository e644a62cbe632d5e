#pragma once

#include "Platform/Reactive/SubjectCore.hpp"

namespace quoril {

// Holds a current value. A subscriber receives the current value on its first positive demand; a value
// sent while a subscriber had no demand reaches it as the latest value on its next request.
template <class Output, class Failure = std::exception_ptr>
class CurrentValueSubject final : public detail::SubjectCore<Output, Failure> {
public:
    static std::shared_ptr<CurrentValueSubject> make(Output value) {
        return std::shared_ptr<CurrentValueSubject>(new CurrentValueSubject(std::move(value)));
    }

    Output value() const { return this->latestValue(); }
    // Same as send(value).
    void setValue(Output value) { this->send(std::move(value)); }

private:
    explicit CurrentValueSubject(Output value) : detail::SubjectCore<Output, Failure>(true, std::move(value)) {}
};

}  // namespace quoril

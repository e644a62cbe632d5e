#pragma once

#include "Platform/Reactive/SubjectCore.hpp"

namespace quoril {

// Sends each value to the subscribers that have demand for it at that moment and drops it for the
// others; nothing is kept. A subscriber that attaches after the completion receives the completion.
template <class Output, class Failure = std::exception_ptr>
class PassthroughSubject final : public detail::SubjectCore<Output, Failure> {
public:
    static std::shared_ptr<PassthroughSubject> make() {
        return std::shared_ptr<PassthroughSubject>(new PassthroughSubject());
    }

private:
    PassthroughSubject() : detail::SubjectCore<Output, Failure>(false, std::nullopt) {}
};

}  // namespace quoril

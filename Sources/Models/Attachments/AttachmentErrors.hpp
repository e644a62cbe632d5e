#pragma once

#include "Platform/Error/Error.hpp"

#include <cstddef>
#include <string>

namespace quoril::Models {

// An error enumeration whose cases carry nothing. Traits gives the enumeration `Case`, `errorDomain`
// ("AttachmentMetadata.DecodingError") and `caseNames`, the cases' names in declaration order.
template <typename Traits>
class EnumeratedError : public CaseError<typename Traits::Case> {
public:
    using Case = typename Traits::Case;

    explicit EnumeratedError(Case errorCase)
        : CaseError<Case>(Traits::errorDomain, errorCase,
                          std::string(Traits::caseNames[static_cast<std::size_t>(errorCase)])) {}
    friend bool operator==(const EnumeratedError& left, const EnumeratedError& right) noexcept {
        return left.errorCase() == right.errorCase();
    }
};

}  // namespace quoril::Models

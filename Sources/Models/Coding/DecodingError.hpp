#pragma once

#include "Platform/Error/Error.hpp"

#include <string>
#include <vector>

namespace quoril::Models {

// The keys (and array positions, in decimal) from the top of a JSON document to a value.
using CodingPath = std::vector<std::string>;

// Why a record could not be read from its JSON form, and where.
class DecodingError : public Error {
public:
    enum class Case {
        typeMismatch,   // the value is of another kind than the field needs
        valueNotFound,  // null where a value is needed
        keyNotFound,    // a required key is missing
        dataCorrupted,  // the value is of the right kind but cannot be read (a fraction for an integer, ...)
    };

    DecodingError(Case errorCase, CodingPath codingPath, std::string debugDescription);
    Case errorCase() const noexcept { return errorCase_; }
    const CodingPath& codingPath() const noexcept { return codingPath_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }

private:
    Case errorCase_;
    CodingPath codingPath_;
    std::string debugDescription_;
};

}  // namespace quoril::Models

#pragma once

#include "Platform/Error/Error.hpp"

#include <string>

namespace quoril {

// Why an archive could not be unpacked. The archive reader's own message is in the user info under "reason".
enum class UnzipErrorCode { cannotOpenArchive = 1, cannotReadEntry = 2, symbolicLinkEntry = 3 };

class UnzipError : public CaseError<UnzipErrorCode> {
public:
    UnzipError(UnzipErrorCode errorCase, const std::string& path, const std::string& reason);
};

}  // namespace quoril

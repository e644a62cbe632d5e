#pragma once

#include "Platform/Error/Error.hpp"

#include <string>

namespace quoril::TextMerge {

enum class TextMergeErrorCode { couldNotCreatePatch = 0, couldNotApplyPatch = 1 };

class TextMergeError : public CaseError<TextMergeErrorCode> {
public:
    explicit TextMergeError(TextMergeErrorCode errorCase, std::exception_ptr underlying = nullptr);
};

// Merges two independent edits of base: the edits of each side are replayed onto the other, and the candidate
// that keeps more of the lines either side added wins (ties go to the one built on newText). Texts are UTF-8;
// invalid sequences read as U+FFFD. Throws TextMergeError (couldNotCreatePatch).
std::string threeWayMerge(const std::string& oldText, const std::string& newText, const std::string& base);

// Every character of both texts once, without a common ancestor: shared runs once, and where they differ
// remote's run followed by local's. Never fails.
std::string additiveUnionText(const std::string& remote, const std::string& local);

}  // namespace quoril::TextMerge

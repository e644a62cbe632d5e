#include "TextMerge/TextMerge.hpp"

#include "TextMerge/DiffMatchPatch.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <unordered_set>
#include <vector>

namespace quoril::TextMerge {

namespace {

const char* errorCaseName(TextMergeErrorCode errorCase) {
    switch (errorCase) {
        case TextMergeErrorCode::couldNotCreatePatch: return "couldNotCreatePatch";
        case TextMergeErrorCode::couldNotApplyPatch: return "couldNotApplyPatch";
    }
    return "unknown";
}

// UTF-8 to UTF-16 and back; ill-formed sequences and lone surrogates become U+FFFD.
Text toUTF16(const std::string& text) {
    if (text.empty()) return {};
    int32_t needed = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    Text result(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(result.data(), needed, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    return result;
}

std::string toUTF8(const Text& text) {
    if (text.empty()) return {};
    int32_t needed = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    std::string result(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), needed, &needed, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
    return result;
}

// The pieces between line feeds; a carriage return stays part of its line.
std::vector<Text> lines(const Text& text) {
    std::vector<Text> result;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(u'\n', start);
        if (end == Text::npos) {
            result.push_back(text.substr(start));
            return result;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isBlank(const Text& line) {
    for (char16_t unit : line) {
        if (!u_isUWhiteSpace(unit)) return false;
    }
    return true;
}

// The changes from `from` to `to` replayed onto target; patches that find no place are skipped.
Text apply(const Text& from, const Text& to, const Text& target) {
    DiffMatchPatch engine;
    std::vector<Patch> patches;
    try {
        patches = engine.patchMake(from, to);
    } catch (const std::exception&) {
        throw TextMergeError(TextMergeErrorCode::couldNotCreatePatch, std::current_exception());
    }
    return engine.patchApply(std::move(patches), target).first;
}

}  // namespace

TextMergeError::TextMergeError(TextMergeErrorCode errorCase, std::exception_ptr underlying)
    : CaseError("TextMergeError", errorCase, errorCaseName(errorCase), {}, std::move(underlying)) {}

std::string threeWayMerge(const std::string& oldText, const std::string& newText, const std::string& base) {
    if (oldText == base || oldText == newText) return newText;
    Text old16 = toUTF16(oldText);
    Text new16 = toUTF16(newText);
    Text base16 = toUTF16(base);

    Text candidateA = apply(base16, old16, new16);
    Text candidateB = apply(base16, new16, old16);

    std::unordered_set<Text> baseLines;
    for (auto& line : lines(base16)) baseLines.insert(std::move(line));
    std::unordered_set<Text> addedLines;
    for (const Text* side : {&old16, &new16}) {
        for (auto& line : lines(*side)) {
            if (!isBlank(line) && !baseLines.contains(line)) addedLines.insert(std::move(line));
        }
    }
    auto score = [&](const Text& candidate) {
        std::vector<Text> candidateLines = lines(candidate);
        std::unordered_set<Text> present(candidateLines.begin(), candidateLines.end());
        std::size_t count = 0;
        for (const auto& line : addedLines) count += present.contains(line) ? 1 : 0;
        return count;
    };
    return toUTF8(score(candidateB) > score(candidateA) ? candidateB : candidateA);
}

std::string additiveUnionText(const std::string& remote, const std::string& local) {
    if (remote == local) return remote;
    DiffMatchPatch engine;
    Diffs diffs = engine.diffMain(toUTF16(remote), toUTF16(local));
    if (diffs.empty()) return remote;
    engine.diffCleanupSemantic(diffs);
    engine.diffCleanupSplitSurrogates(diffs);
    Text result;
    for (const auto& diff : diffs) result += diff.text;
    return toUTF8(result);
}

}  // namespace quoril::TextMerge

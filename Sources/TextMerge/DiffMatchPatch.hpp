#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quoril::TextMerge {

// Texts are UTF-16 code units, so positions and lengths count code units as the algorithms expect.
using Text = std::u16string;

enum class Operation { deletion, insertion, equal };

struct Diff {
    Operation operation;
    Text text;
    bool operator==(const Diff&) const = default;
};

using Diffs = std::vector<Diff>;

// One hunk: its diffs with context, where it starts and how long it is before (1) and after (2).
struct Patch {
    Diffs diffs;
    std::ptrdiff_t start1 = 0;
    std::ptrdiff_t start2 = 0;
    std::ptrdiff_t length1 = 0;
    std::ptrdiff_t length2 = 0;
    bool operator==(const Patch&) const = default;
};

// Character diff (Myers bisection with line-mode speed-up), semantic clean-up, patch making and fuzzy
// patch application (bitap matching). Stateless apart from its settings; one engine per call site.
class DiffMatchPatch {
public:
    struct Settings {
        double diffTimeout = 1.0;  // seconds; 0 means no limit
        int diffEditCost = 4;
        double matchThreshold = 0.5;
        int matchDistance = 1000;
        double patchDeleteThreshold = 0.5;
        int patchMargin = 4;
        int matchMaxBits = 32;
    };

    DiffMatchPatch() = default;
    explicit DiffMatchPatch(Settings settings) : settings_(settings) {}

    const Settings& settings() const { return settings_; }

    Diffs diffMain(const Text& text1, const Text& text2, bool checkLines = true) const;
    void diffCleanupSemantic(Diffs& diffs) const;
    void diffCleanupSemanticLossless(Diffs& diffs) const;
    void diffCleanupEfficiency(Diffs& diffs) const;
    void diffCleanupMerge(Diffs& diffs) const;
    // Moves the halves of a surrogate pair that an equality shares with the change beside it into that change,
    // so that no diff begins or ends inside a character (a text built from them never holds a lone half).
    void diffCleanupSplitSurrogates(Diffs& diffs) const;

    // The best position of pattern near loc, or -1.
    std::ptrdiff_t matchMain(const Text& text, const Text& pattern, std::ptrdiff_t loc) const;

    std::vector<Patch> patchMake(const Text& text1, const Text& text2) const;
    std::vector<Patch> patchMake(const Text& text1, const Diffs& diffs) const;
    // The patched text and, per patch, whether it applied.
    std::pair<Text, std::vector<bool>> patchApply(std::vector<Patch> patches, Text text) const;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    Deadline deadline() const;
    Diffs diffMain(const Text& text1, const Text& text2, bool checkLines, Deadline deadline) const;
    Diffs diffCompute(const Text& text1, const Text& text2, bool checkLines, Deadline deadline) const;
    Diffs diffLineMode(const Text& text1, const Text& text2, Deadline deadline) const;
    Diffs diffBisect(const Text& text1, const Text& text2, Deadline deadline) const;
    Diffs diffBisectSplit(const Text& text1, const Text& text2, std::ptrdiff_t x, std::ptrdiff_t y,
                          Deadline deadline) const;
    bool diffHalfMatch(const Text& text1, const Text& text2, std::vector<Text>& result) const;
    std::ptrdiff_t matchBitap(const Text& text, const Text& pattern, std::ptrdiff_t loc) const;
    void patchAddContext(Patch& patch, const Text& text) const;
    Text patchAddPadding(std::vector<Patch>& patches) const;
    void patchSplitMax(std::vector<Patch>& patches) const;

    Settings settings_;
};

}  // namespace quoril::TextMerge

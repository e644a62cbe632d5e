#include "TextMerge/DiffMatchPatch.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

namespace quoril::TextMerge {

namespace {

using Index = std::ptrdiff_t;

Index length(const Text& text) {
    return static_cast<Index>(text.size());
}

// Python-style slice [from, to) with both ends clamped into the text.
Text slice(const Text& text, Index from, Index to) {
    from = std::clamp<Index>(from, 0, length(text));
    to = std::clamp<Index>(to, from, length(text));
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

Text sliceFrom(const Text& text, Index from) {
    return slice(text, from, length(text));
}

// The last n code units (all of them when n exceeds the length).
Text lastUnits(const Text& text, Index n) {
    return sliceFrom(text, length(text) - n);
}

Index find(const Text& text, const Text& pattern, Index from = 0) {
    auto position = text.find(pattern, static_cast<std::size_t>(from));
    return position == Text::npos ? -1 : static_cast<Index>(position);
}

// The last occurrence starting at or before `from`.
Index rfind(const Text& text, const Text& pattern, Index from) {
    auto position = text.rfind(pattern, static_cast<std::size_t>(from));
    return position == Text::npos ? -1 : static_cast<Index>(position);
}

bool startsWith(const Text& text, const Text& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const Text& text, const Text& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Index commonPrefix(const Text& text1, const Text& text2) {
    Index n = std::min(length(text1), length(text2));
    Index i = 0;
    while (i < n && text1[static_cast<std::size_t>(i)] == text2[static_cast<std::size_t>(i)]) ++i;
    return i;
}

Index commonSuffix(const Text& text1, const Text& text2) {
    Index length1 = length(text1);
    Index length2 = length(text2);
    Index n = std::min(length1, length2);
    Index i = 0;
    while (i < n &&
           text1[static_cast<std::size_t>(length1 - 1 - i)] == text2[static_cast<std::size_t>(length2 - 1 - i)]) {
        ++i;
    }
    return i;
}

// How many units the end of text1 shares with the start of text2.
Index commonOverlap(Text text1, Text text2) {
    Index length1 = length(text1);
    Index length2 = length(text2);
    if (length1 == 0 || length2 == 0) return 0;
    if (length1 > length2) {
        text1 = lastUnits(text1, length2);
    } else if (length1 < length2) {
        text2 = slice(text2, 0, length1);
    }
    Index textLength = std::min(length1, length2);
    if (text1 == text2) return textLength;
    Index best = 0;
    Index size = 1;
    while (true) {
        Text pattern = lastUnits(text1, size);
        Index found = find(text2, pattern);
        if (found == -1) return best;
        size += found;
        if (found == 0 || lastUnits(text1, size) == slice(text2, 0, size)) {
            best = size;
            ++size;
        }
    }
}

Text diffText1(const Diffs& diffs) {
    Text text;
    for (const auto& diff : diffs) {
        if (diff.operation != Operation::insertion) text += diff.text;
    }
    return text;
}

Text diffText2(const Diffs& diffs) {
    Text text;
    for (const auto& diff : diffs) {
        if (diff.operation != Operation::deletion) text += diff.text;
    }
    return text;
}

// The position in text2 that corresponds to loc in text1.
Index diffXIndex(const Diffs& diffs, Index loc) {
    Index chars1 = 0;
    Index chars2 = 0;
    Index lastChars1 = 0;
    Index lastChars2 = 0;
    std::size_t x = 0;
    for (; x < diffs.size(); ++x) {
        if (diffs[x].operation != Operation::insertion) chars1 += length(diffs[x].text);
        if (diffs[x].operation != Operation::deletion) chars2 += length(diffs[x].text);
        if (chars1 > loc) break;
        lastChars1 = chars1;
        lastChars2 = chars2;
    }
    if (x != diffs.size() && diffs[x].operation == Operation::deletion) return lastChars2;
    return lastChars2 + (loc - lastChars1);
}

Index diffLevenshtein(const Diffs& diffs) {
    Index levenshtein = 0;
    Index insertions = 0;
    Index deletions = 0;
    for (const auto& diff : diffs) {
        switch (diff.operation) {
            case Operation::insertion: insertions += length(diff.text); break;
            case Operation::deletion: deletions += length(diff.text); break;
            case Operation::equal:
                levenshtein += std::max(insertions, deletions);
                insertions = 0;
                deletions = 0;
                break;
        }
    }
    return levenshtein + std::max(insertions, deletions);
}

// Each distinct line becomes one code unit, so a line diff runs as a character diff. Unit 0 is unused.
struct LineEncoding {
    Text chars1;
    Text chars2;
    std::vector<Text> lines{Text()};
};

Text encodeLines(const Text& text, LineEncoding& encoding, std::unordered_map<Text, char16_t>& lineIndex,
                 std::size_t maxLines) {
    Text chars;
    Index lineStart = 0;
    Index lineEnd = -1;
    while (lineEnd < length(text) - 1) {
        lineEnd = find(text, u"\n", lineStart);
        if (lineEnd == -1) lineEnd = length(text) - 1;
        Text line = slice(text, lineStart, lineEnd + 1);
        if (auto found = lineIndex.find(line); found != lineIndex.end()) {
            chars += found->second;
        } else {
            // Past the limit the rest of the text becomes one last line.
            if (encoding.lines.size() == maxLines) {
                line = sliceFrom(text, lineStart);
                lineEnd = length(text);
            }
            encoding.lines.push_back(line);
            auto unit = static_cast<char16_t>(encoding.lines.size() - 1);
            lineIndex.emplace(line, unit);
            chars += unit;
        }
        lineStart = lineEnd + 1;
    }
    return chars;
}

LineEncoding linesToChars(const Text& text1, const Text& text2) {
    LineEncoding encoding;
    std::unordered_map<Text, char16_t> lineIndex;
    encoding.chars1 = encodeLines(text1, encoding, lineIndex, 40000);
    encoding.chars2 = encodeLines(text2, encoding, lineIndex, 65535);
    return encoding;
}

void charsToLines(Diffs& diffs, const std::vector<Text>& lines) {
    for (auto& diff : diffs) {
        Text text;
        for (char16_t unit : diff.text) text += lines[unit];
        diff.text = std::move(text);
    }
}

bool isLineBreak(char16_t unit) {
    return unit == u'\r' || unit == u'\n';
}

// Whether text ends with a blank line ("\n\n" or "\n\r\n" at its end).
bool endsWithBlankLine(const Text& text) {
    return endsWith(text, u"\n\n") || endsWith(text, u"\n\r\n");
}

// Whether text starts with a blank line ("\r?\n\r?\n").
bool startsWithBlankLine(const Text& text) {
    std::size_t i = 0;
    for (int newlines = 0; newlines < 2; ++newlines) {
        if (i < text.size() && text[i] == u'\r') ++i;
        if (i >= text.size() || text[i] != u'\n') return false;
        ++i;
    }
    return true;
}

// How well a boundary between one and two falls on a logical break: 6 best, 0 worst.
int semanticScore(const Text& one, const Text& two) {
    if (one.empty() || two.empty()) return 6;
    char16_t char1 = one.back();
    char16_t char2 = two.front();
    bool nonAlphaNumeric1 = !u_isalnum(char1);
    bool nonAlphaNumeric2 = !u_isalnum(char2);
    bool whitespace1 = nonAlphaNumeric1 && u_isspace(char1);
    bool whitespace2 = nonAlphaNumeric2 && u_isspace(char2);
    bool lineBreak1 = whitespace1 && isLineBreak(char1);
    bool lineBreak2 = whitespace2 && isLineBreak(char2);
    bool blankLine1 = lineBreak1 && endsWithBlankLine(one);
    bool blankLine2 = lineBreak2 && startsWithBlankLine(two);
    if (blankLine1 || blankLine2) return 5;
    if (lineBreak1 || lineBreak2) return 4;
    if (nonAlphaNumeric1 && !whitespace1 && whitespace2) return 3;
    if (whitespace1 || whitespace2) return 2;
    if (nonAlphaNumeric1 || nonAlphaNumeric2) return 1;
    return 0;
}

template <typename Vector>
auto at(Vector& vector, Index index) -> decltype(vector.begin()) {
    return vector.begin() + index;
}

}  // namespace

DiffMatchPatch::Deadline DiffMatchPatch::deadline() const {
    if (settings_.diffTimeout <= 0) return Deadline::max();
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(settings_.diffTimeout));
}

Diffs DiffMatchPatch::diffMain(const Text& text1, const Text& text2, bool checkLines) const {
    return diffMain(text1, text2, checkLines, deadline());
}

Diffs DiffMatchPatch::diffMain(const Text& text1, const Text& text2, bool checkLines, Deadline deadline) const {
    if (text1 == text2) {
        if (text1.empty()) return {};
        return {{Operation::equal, text1}};
    }
    Index prefixLength = commonPrefix(text1, text2);
    Text prefix = slice(text1, 0, prefixLength);
    Text rest1 = sliceFrom(text1, prefixLength);
    Text rest2 = sliceFrom(text2, prefixLength);
    Index suffixLength = commonSuffix(rest1, rest2);
    Text suffix = lastUnits(rest1, suffixLength);
    rest1 = slice(rest1, 0, length(rest1) - suffixLength);
    rest2 = slice(rest2, 0, length(rest2) - suffixLength);

    Diffs diffs = diffCompute(rest1, rest2, checkLines, deadline);
    if (!prefix.empty()) diffs.insert(diffs.begin(), {Operation::equal, prefix});
    if (!suffix.empty()) diffs.push_back({Operation::equal, suffix});
    diffCleanupMerge(diffs);
    return diffs;
}

Diffs DiffMatchPatch::diffCompute(const Text& text1, const Text& text2, bool checkLines, Deadline deadline) const {
    if (text1.empty()) return {{Operation::insertion, text2}};
    if (text2.empty()) return {{Operation::deletion, text1}};

    bool firstIsLonger = text1.size() > text2.size();
    const Text& longText = firstIsLonger ? text1 : text2;
    const Text& shortText = firstIsLonger ? text2 : text1;
    if (Index i = find(longText, shortText); i != -1) {
        // The shorter text lies inside the longer one.
        Operation operation = firstIsLonger ? Operation::deletion : Operation::insertion;
        return {{operation, slice(longText, 0, i)},
                {Operation::equal, shortText},
                {operation, sliceFrom(longText, i + length(shortText))}};
    }
    if (shortText.size() == 1) return {{Operation::deletion, text1}, {Operation::insertion, text2}};

    if (std::vector<Text> halfMatch; diffHalfMatch(text1, text2, halfMatch)) {
        Diffs diffs = diffMain(halfMatch[0], halfMatch[2], checkLines, deadline);
        Diffs diffsB = diffMain(halfMatch[1], halfMatch[3], checkLines, deadline);
        diffs.push_back({Operation::equal, halfMatch[4]});
        diffs.insert(diffs.end(), diffsB.begin(), diffsB.end());
        return diffs;
    }
    if (checkLines && text1.size() > 100 && text2.size() > 100) return diffLineMode(text1, text2, deadline);
    return diffBisect(text1, text2, deadline);
}

Diffs DiffMatchPatch::diffLineMode(const Text& text1, const Text& text2, Deadline deadline) const {
    LineEncoding encoding = linesToChars(text1, text2);
    Diffs diffs = diffMain(encoding.chars1, encoding.chars2, false, deadline);
    charsToLines(diffs, encoding.lines);
    diffCleanupSemantic(diffs);

    // Re-diff each replaced block character by character.
    diffs.push_back({Operation::equal, Text()});
    Index pointer = 0;
    Index countDelete = 0;
    Index countInsert = 0;
    Text textDelete;
    Text textInsert;
    while (pointer < static_cast<Index>(diffs.size())) {
        switch (diffs[static_cast<std::size_t>(pointer)].operation) {
            case Operation::insertion:
                ++countInsert;
                textInsert += diffs[static_cast<std::size_t>(pointer)].text;
                break;
            case Operation::deletion:
                ++countDelete;
                textDelete += diffs[static_cast<std::size_t>(pointer)].text;
                break;
            case Operation::equal:
                if (countDelete >= 1 && countInsert >= 1) {
                    Diffs subDiffs = diffMain(textDelete, textInsert, false, deadline);
                    Index start = pointer - countDelete - countInsert;
                    diffs.erase(at(diffs, start), at(diffs, pointer));
                    diffs.insert(at(diffs, start), subDiffs.begin(), subDiffs.end());
                    pointer = start + static_cast<Index>(subDiffs.size());
                }
                countInsert = 0;
                countDelete = 0;
                textDelete.clear();
                textInsert.clear();
                break;
        }
        ++pointer;
    }
    diffs.pop_back();
    return diffs;
}

Diffs DiffMatchPatch::diffBisect(const Text& text1, const Text& text2, Deadline deadline) const {
    const Index length1 = length(text1);
    const Index length2 = length(text2);
    const Index maxD = (length1 + length2 + 1) / 2;
    const Index vOffset = maxD;
    const Index vLength = 2 * maxD;
    std::vector<Index> v1(static_cast<std::size_t>(vLength), -1);
    v1[static_cast<std::size_t>(vOffset + 1)] = 0;
    std::vector<Index> v2 = v1;
    const Index delta = length1 - length2;
    // With an odd delta the front path collides with the reverse path; with an even one, the reverse path.
    const bool front = delta % 2 != 0;
    Index k1start = 0;
    Index k1end = 0;
    Index k2start = 0;
    Index k2end = 0;
    auto unit1 = [&](Index i) { return text1[static_cast<std::size_t>(i)]; };
    auto unit2 = [&](Index i) { return text2[static_cast<std::size_t>(i)]; };
    auto v = [](std::vector<Index>& vector, Index i) -> Index& { return vector[static_cast<std::size_t>(i)]; };

    for (Index d = 0; d < maxD; ++d) {
        if (std::chrono::steady_clock::now() > deadline) break;

        for (Index k1 = -d + k1start; k1 < d + 1 - k1end; k1 += 2) {
            Index k1Offset = vOffset + k1;
            Index x1 = (k1 == -d || (k1 != d && v(v1, k1Offset - 1) < v(v1, k1Offset + 1))) ? v(v1, k1Offset + 1)
                                                                                            : v(v1, k1Offset - 1) + 1;
            Index y1 = x1 - k1;
            while (x1 < length1 && y1 < length2 && unit1(x1) == unit2(y1)) {
                ++x1;
                ++y1;
            }
            v(v1, k1Offset) = x1;
            if (x1 > length1) {
                k1end += 2;  // ran off the right of the graph
            } else if (y1 > length2) {
                k1start += 2;  // ran off the bottom of the graph
            } else if (front) {
                Index k2Offset = vOffset + delta - k1;
                if (k2Offset >= 0 && k2Offset < vLength && v(v2, k2Offset) != -1) {
                    Index x2 = length1 - v(v2, k2Offset);
                    if (x1 >= x2) return diffBisectSplit(text1, text2, x1, y1, deadline);
                }
            }
        }

        for (Index k2 = -d + k2start; k2 < d + 1 - k2end; k2 += 2) {
            Index k2Offset = vOffset + k2;
            Index x2 = (k2 == -d || (k2 != d && v(v2, k2Offset - 1) < v(v2, k2Offset + 1))) ? v(v2, k2Offset + 1)
                                                                                            : v(v2, k2Offset - 1) + 1;
            Index y2 = x2 - k2;
            while (x2 < length1 && y2 < length2 && unit1(length1 - x2 - 1) == unit2(length2 - y2 - 1)) {
                ++x2;
                ++y2;
            }
            v(v2, k2Offset) = x2;
            if (x2 > length1) {
                k2end += 2;
            } else if (y2 > length2) {
                k2start += 2;
            } else if (!front) {
                Index k1Offset = vOffset + delta - k2;
                if (k1Offset >= 0 && k1Offset < vLength && v(v1, k1Offset) != -1) {
                    Index x1 = v(v1, k1Offset);
                    Index y1 = vOffset + x1 - k1Offset;
                    if (x1 >= length1 - x2) return diffBisectSplit(text1, text2, x1, y1, deadline);
                }
            }
        }
    }
    // Out of time, or no common ground at all.
    return {{Operation::deletion, text1}, {Operation::insertion, text2}};
}

Diffs DiffMatchPatch::diffBisectSplit(const Text& text1, const Text& text2, Index x, Index y, Deadline deadline) const {
    Diffs diffs = diffMain(slice(text1, 0, x), slice(text2, 0, y), false, deadline);
    Diffs diffsB = diffMain(sliceFrom(text1, x), sliceFrom(text2, y), false, deadline);
    diffs.insert(diffs.end(), diffsB.begin(), diffsB.end());
    return diffs;
}

// Whether the texts share a substring at least half the longer text's length; a speed-up that may give a
// non-minimal diff, so it only runs when the diff has a time limit. result: prefix1, suffix1, prefix2,
// suffix2, common middle.
bool DiffMatchPatch::diffHalfMatch(const Text& text1, const Text& text2, std::vector<Text>& result) const {
    if (settings_.diffTimeout <= 0) return false;
    bool firstIsLonger = text1.size() > text2.size();
    const Text& longText = firstIsLonger ? text1 : text2;
    const Text& shortText = firstIsLonger ? text2 : text1;
    if (longText.size() < 4 || shortText.size() * 2 < longText.size()) return false;

    // Does a quarter-length seed starting at i of longText occur in shortText?
    auto halfMatchAt = [&](Index i, std::vector<Text>& match) {
        Text seed = slice(longText, i, i + length(longText) / 4);
        Text bestCommon;
        Text bestLongA, bestLongB, bestShortA, bestShortB;
        for (Index j = find(shortText, seed); j != -1; j = find(shortText, seed, j + 1)) {
            Index prefixLength = commonPrefix(sliceFrom(longText, i), sliceFrom(shortText, j));
            Index suffixLength = commonSuffix(slice(longText, 0, i), slice(shortText, 0, j));
            if (length(bestCommon) < suffixLength + prefixLength) {
                bestCommon = slice(shortText, j - suffixLength, j) + slice(shortText, j, j + prefixLength);
                bestLongA = slice(longText, 0, i - suffixLength);
                bestLongB = sliceFrom(longText, i + prefixLength);
                bestShortA = slice(shortText, 0, j - suffixLength);
                bestShortB = sliceFrom(shortText, j + prefixLength);
            }
        }
        if (length(bestCommon) * 2 < length(longText)) return false;
        match = {bestLongA, bestLongB, bestShortA, bestShortB, bestCommon};
        return true;
    };

    std::vector<Text> match1;
    std::vector<Text> match2;
    bool found1 = halfMatchAt((length(longText) + 3) / 4, match1);
    bool found2 = halfMatchAt((length(longText) + 1) / 2, match2);
    if (!found1 && !found2) return false;
    std::vector<Text>& match = !found2   ? match1
                               : !found1 ? match2
                                         : (match1[4].size() > match2[4].size() ? match1 : match2);
    if (firstIsLonger) {
        result = match;
    } else {
        result = {match[2], match[3], match[0], match[1], match[4]};
    }
    return true;
}

void DiffMatchPatch::diffCleanupSemantic(Diffs& diffs) const {
    bool changes = false;
    std::vector<Index> equalities;
    bool hasLastEquality = false;
    Text lastEquality;
    Index pointer = 0;
    Index insertions1 = 0, deletions1 = 0;  // before the last equality
    Index insertions2 = 0, deletions2 = 0;  // after it
    while (pointer < static_cast<Index>(diffs.size())) {
        const Diff& diff = diffs[static_cast<std::size_t>(pointer)];
        if (diff.operation == Operation::equal) {
            equalities.push_back(pointer);
            insertions1 = insertions2;
            deletions1 = deletions2;
            insertions2 = 0;
            deletions2 = 0;
            lastEquality = diff.text;
            hasLastEquality = true;
        } else {
            if (diff.operation == Operation::insertion) {
                insertions2 += length(diff.text);
            } else {
                deletions2 += length(diff.text);
            }
            // An equality no longer than the edits on both sides of it is folded into them.
            if (hasLastEquality && !lastEquality.empty() && length(lastEquality) <= std::max(insertions1, deletions1) &&
                length(lastEquality) <= std::max(insertions2, deletions2)) {
                Index position = equalities.back();
                diffs.insert(at(diffs, position), {Operation::deletion, lastEquality});
                diffs[static_cast<std::size_t>(position + 1)].operation = Operation::insertion;
                equalities.pop_back();
                if (!equalities.empty()) equalities.pop_back();
                pointer = equalities.empty() ? -1 : equalities.back();
                insertions1 = deletions1 = insertions2 = deletions2 = 0;
                hasLastEquality = false;
                lastEquality.clear();
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes) diffCleanupMerge(diffs);
    diffCleanupSemanticLossless(diffs);

    // Where a deletion and an insertion overlap, pull the overlap out as an equality if it is at least half
    // of either edit.
    pointer = 1;
    while (pointer < static_cast<Index>(diffs.size())) {
        auto p = static_cast<std::size_t>(pointer);
        if (diffs[p - 1].operation == Operation::deletion && diffs[p].operation == Operation::insertion) {
            Text deletion = diffs[p - 1].text;
            Text insertion = diffs[p].text;
            Index overlap1 = commonOverlap(deletion, insertion);
            Index overlap2 = commonOverlap(insertion, deletion);
            double deletionHalf = static_cast<double>(deletion.size()) / 2.0;
            double insertionHalf = static_cast<double>(insertion.size()) / 2.0;
            if (overlap1 >= overlap2) {
                if (static_cast<double>(overlap1) >= deletionHalf || static_cast<double>(overlap1) >= insertionHalf) {
                    diffs.insert(at(diffs, pointer), {Operation::equal, slice(insertion, 0, overlap1)});
                    diffs[p - 1] = {Operation::deletion, slice(deletion, 0, length(deletion) - overlap1)};
                    diffs[p + 1] = {Operation::insertion, sliceFrom(insertion, overlap1)};
                    ++pointer;
                }
            } else {
                if (static_cast<double>(overlap2) >= deletionHalf || static_cast<double>(overlap2) >= insertionHalf) {
                    diffs.insert(at(diffs, pointer), {Operation::equal, slice(deletion, 0, overlap2)});
                    diffs[p - 1] = {Operation::insertion, slice(insertion, 0, length(insertion) - overlap2)};
                    diffs[p + 1] = {Operation::deletion, sliceFrom(deletion, overlap2)};
                    ++pointer;
                }
            }
            ++pointer;
        }
        ++pointer;
    }
}

void DiffMatchPatch::diffCleanupSemanticLossless(Diffs& diffs) const {
    // Slide each edit between two equalities to the position where its edges fall on the best boundaries.
    Index pointer = 1;
    while (pointer < static_cast<Index>(diffs.size()) - 1) {
        auto p = static_cast<std::size_t>(pointer);
        if (diffs[p - 1].operation == Operation::equal && diffs[p + 1].operation == Operation::equal) {
            Text equality1 = diffs[p - 1].text;
            Text edit = diffs[p].text;
            Text equality2 = diffs[p + 1].text;

            // First shift the edit as far left as possible.
            if (Index offset = commonSuffix(equality1, edit); offset != 0) {
                Text common = lastUnits(edit, offset);
                equality1 = slice(equality1, 0, length(equality1) - offset);
                edit = common + slice(edit, 0, length(edit) - offset);
                equality2 = common + equality2;
            }

            // Then step right one unit at a time, keeping the best score.
            Text bestEquality1 = equality1;
            Text bestEdit = edit;
            Text bestEquality2 = equality2;
            int bestScore = semanticScore(equality1, edit) + semanticScore(edit, equality2);
            while (!edit.empty() && !equality2.empty() && edit.front() == equality2.front()) {
                equality1 += edit.front();
                edit = edit.substr(1) + equality2.front();
                equality2.erase(0, 1);
                int score = semanticScore(equality1, edit) + semanticScore(edit, equality2);
                // >= favours the rightmost of equally good positions.
                if (score >= bestScore) {
                    bestScore = score;
                    bestEquality1 = equality1;
                    bestEdit = edit;
                    bestEquality2 = equality2;
                }
            }

            if (diffs[p - 1].text != bestEquality1) {
                if (!bestEquality1.empty()) {
                    diffs[p - 1].text = bestEquality1;
                } else {
                    diffs.erase(at(diffs, pointer - 1));
                    --pointer;
                }
                diffs[static_cast<std::size_t>(pointer)].text = bestEdit;
                if (!bestEquality2.empty()) {
                    diffs[static_cast<std::size_t>(pointer + 1)].text = bestEquality2;
                } else {
                    diffs.erase(at(diffs, pointer + 1));
                    --pointer;
                }
            }
        }
        ++pointer;
    }
}

void DiffMatchPatch::diffCleanupEfficiency(Diffs& diffs) const {
    bool changes = false;
    std::vector<Index> equalities;
    bool hasLastEquality = false;
    Text lastEquality;
    Index pointer = 0;
    bool preInsert = false, preDelete = false, postInsert = false, postDelete = false;
    const Index editCost = settings_.diffEditCost;
    while (pointer < static_cast<Index>(diffs.size())) {
        const Diff& diff = diffs[static_cast<std::size_t>(pointer)];
        if (diff.operation == Operation::equal) {
            if (length(diff.text) < editCost && (postInsert || postDelete)) {
                equalities.push_back(pointer);
                preInsert = postInsert;
                preDelete = postDelete;
                lastEquality = diff.text;
                hasLastEquality = true;
            } else {
                equalities.clear();
                hasLastEquality = false;
                lastEquality.clear();
            }
            postInsert = postDelete = false;
        } else {
            if (diff.operation == Operation::deletion) {
                postDelete = true;
            } else {
                postInsert = true;
            }
            // A short equality surrounded by edits costs more to keep than to fold into them.
            int sides = int(preInsert) + int(preDelete) + int(postInsert) + int(postDelete);
            if (hasLastEquality && !lastEquality.empty() &&
                ((preInsert && preDelete && postInsert && postDelete) ||
                 (static_cast<double>(lastEquality.size()) < static_cast<double>(editCost) / 2.0 && sides == 3))) {
                Index position = equalities.back();
                diffs.insert(at(diffs, position), {Operation::deletion, lastEquality});
                diffs[static_cast<std::size_t>(position + 1)].operation = Operation::insertion;
                equalities.pop_back();
                hasLastEquality = false;
                lastEquality.clear();
                if (preInsert && preDelete) {
                    // Nothing before this point can change any more.
                    postInsert = postDelete = true;
                    equalities.clear();
                } else {
                    if (!equalities.empty()) equalities.pop_back();
                    pointer = equalities.empty() ? -1 : equalities.back();
                    postInsert = postDelete = false;
                }
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes) diffCleanupMerge(diffs);
}

void DiffMatchPatch::diffCleanupMerge(Diffs& diffs) const {
    // Merge runs of edits, factor out their common prefix and suffix, and join adjacent equalities.
    diffs.push_back({Operation::equal, Text()});
    Index pointer = 0;
    Index countDelete = 0;
    Index countInsert = 0;
    Text textDelete;
    Text textInsert;
    while (pointer < static_cast<Index>(diffs.size())) {
        auto p = static_cast<std::size_t>(pointer);
        switch (diffs[p].operation) {
            case Operation::insertion:
                ++countInsert;
                textInsert += diffs[p].text;
                ++pointer;
                break;
            case Operation::deletion:
                ++countDelete;
                textDelete += diffs[p].text;
                ++pointer;
                break;
            case Operation::equal:
                if (countDelete + countInsert > 1) {
                    if (countDelete != 0 && countInsert != 0) {
                        if (Index common = commonPrefix(textInsert, textDelete); common != 0) {
                            Index x = pointer - countDelete - countInsert - 1;
                            if (x >= 0 && diffs[static_cast<std::size_t>(x)].operation == Operation::equal) {
                                diffs[static_cast<std::size_t>(x)].text += slice(textInsert, 0, common);
                            } else {
                                diffs.insert(diffs.begin(), {Operation::equal, slice(textInsert, 0, common)});
                                ++pointer;
                            }
                            textInsert = sliceFrom(textInsert, common);
                            textDelete = sliceFrom(textDelete, common);
                        }
                        if (Index common = commonSuffix(textInsert, textDelete); common != 0) {
                            auto& next = diffs[static_cast<std::size_t>(pointer)];
                            next.text = lastUnits(textInsert, common) + next.text;
                            textInsert = slice(textInsert, 0, length(textInsert) - common);
                            textDelete = slice(textDelete, 0, length(textDelete) - common);
                        }
                    }
                    Diffs replacement;
                    if (!textDelete.empty()) replacement.push_back({Operation::deletion, textDelete});
                    if (!textInsert.empty()) replacement.push_back({Operation::insertion, textInsert});
                    pointer -= countDelete + countInsert;
                    diffs.erase(at(diffs, pointer), at(diffs, pointer + countDelete + countInsert));
                    diffs.insert(at(diffs, pointer), replacement.begin(), replacement.end());
                    pointer += static_cast<Index>(replacement.size()) + 1;
                } else if (pointer != 0 && diffs[p - 1].operation == Operation::equal) {
                    diffs[p - 1].text += diffs[p].text;
                    diffs.erase(at(diffs, pointer));
                } else {
                    ++pointer;
                }
                countInsert = 0;
                countDelete = 0;
                textDelete.clear();
                textInsert.clear();
                break;
        }
    }
    if (diffs.back().text.empty()) diffs.pop_back();

    // Shift single edits surrounded by equalities sideways where that removes an equality: A<ins>BA</ins>C
    // becomes <ins>AB</ins>AC.
    bool changes = false;
    pointer = 1;
    while (pointer < static_cast<Index>(diffs.size()) - 1) {
        auto p = static_cast<std::size_t>(pointer);
        if (diffs[p - 1].operation == Operation::equal && diffs[p + 1].operation == Operation::equal) {
            const Text previous = diffs[p - 1].text;
            const Text next = diffs[p + 1].text;
            if (endsWith(diffs[p].text, previous)) {
                if (!previous.empty()) {
                    diffs[p].text = previous + slice(diffs[p].text, 0, length(diffs[p].text) - length(previous));
                    diffs[p + 1].text = previous + next;
                }
                diffs.erase(at(diffs, pointer - 1));
                changes = true;
            } else if (startsWith(diffs[p].text, next)) {
                diffs[p - 1].text += next;
                diffs[p].text = sliceFrom(diffs[p].text, length(next)) + next;
                diffs.erase(at(diffs, pointer + 1));
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes) diffCleanupMerge(diffs);
}

std::ptrdiff_t DiffMatchPatch::matchMain(const Text& text, const Text& pattern, std::ptrdiff_t loc) const {
    loc = std::clamp<Index>(loc, 0, length(text));
    if (text == pattern) return 0;
    if (text.empty()) return -1;
    if (slice(text, loc, loc + length(pattern)) == pattern) return loc;
    return matchBitap(text, pattern, loc);
}

std::ptrdiff_t DiffMatchPatch::matchBitap(const Text& text, const Text& pattern, std::ptrdiff_t loc) const {
    const Index patternLength = length(pattern);
    // The bit masks hold one bit per pattern unit.
    if (patternLength > 63) throw std::length_error("match pattern longer than 63 code units");
    std::unordered_map<char16_t, std::uint64_t> alphabet;
    for (Index i = 0; i < patternLength; ++i) {
        alphabet[pattern[static_cast<std::size_t>(i)]] |= std::uint64_t{1} << (patternLength - i - 1);
    }

    // Lower is better: errors relative to the pattern plus distance from the expected place.
    auto score = [&](Index errors, Index x) {
        double accuracy = static_cast<double>(errors) / static_cast<double>(patternLength);
        Index proximity = std::abs(loc - x);
        if (settings_.matchDistance == 0) return proximity != 0 ? 1.0 : accuracy;
        return accuracy + static_cast<double>(proximity) / static_cast<double>(settings_.matchDistance);
    };

    double threshold = settings_.matchThreshold;
    // An exact match nearby tightens the threshold at once.
    if (Index exact = find(text, pattern, loc); exact != -1) {
        threshold = std::min(score(0, exact), threshold);
        if (Index last = rfind(text, pattern, loc + patternLength); last != -1) {
            threshold = std::min(score(0, last), threshold);
        }
    }

    const std::uint64_t matchMask = std::uint64_t{1} << (patternLength - 1);
    Index bestLoc = -1;
    Index binMax = patternLength + length(text);
    std::vector<std::uint64_t> lastRd;
    for (Index d = 0; d < patternLength; ++d) {
        // How far from loc may a match with d errors lie and still beat the threshold?
        Index binMin = 0;
        Index binMid = binMax;
        while (binMin < binMid) {
            if (score(d, loc + binMid) <= threshold) {
                binMin = binMid;
            } else {
                binMax = binMid;
            }
            binMid = (binMax - binMin) / 2 + binMin;
        }
        binMax = binMid;
        Index start = std::max<Index>(1, loc - binMid + 1);
        Index finish = std::min(loc + binMid, length(text)) + patternLength;

        std::vector<std::uint64_t> rd(static_cast<std::size_t>(finish + 2), 0);
        rd[static_cast<std::size_t>(finish + 1)] = (std::uint64_t{1} << d) - 1;
        for (Index j = finish; j >= start; --j) {
            auto u = static_cast<std::size_t>(j);
            std::uint64_t charMatch = 0;
            if (j - 1 < length(text)) {
                auto found = alphabet.find(text[u - 1]);
                if (found != alphabet.end()) charMatch = found->second;
            }
            if (d == 0) {
                rd[u] = ((rd[u + 1] << 1) | 1) & charMatch;
            } else {
                rd[u] = (((rd[u + 1] << 1) | 1) & charMatch) | (((lastRd[u + 1] | lastRd[u]) << 1) | 1) | lastRd[u + 1];
            }
            if (rd[u] & matchMask) {
                double candidate = score(d, j - 1);
                if (candidate <= threshold) {
                    threshold = candidate;
                    bestLoc = j - 1;
                    if (bestLoc > loc) {
                        // Only look on the other side of loc as far as this match lies on its side.
                        start = std::max<Index>(1, 2 * loc - bestLoc);
                    } else {
                        break;
                    }
                }
            }
        }
        // No match with one more error can beat what has been found.
        if (score(d + 1, loc) > threshold) break;
        lastRd = std::move(rd);
    }
    return bestLoc;
}

void DiffMatchPatch::patchAddContext(Patch& patch, const Text& text) const {
    if (text.empty()) return;
    const Index margin = settings_.patchMargin;
    const Index maxBits = settings_.matchMaxBits;
    Text pattern = slice(text, patch.start2, patch.start2 + patch.length1);
    Index padding = 0;
    // Grow the context until the pattern is unique, within what the matcher can handle.
    while (find(text, pattern) != rfind(text, pattern, length(text)) &&
           (maxBits == 0 || length(pattern) < maxBits - margin - margin)) {
        padding += margin;
        pattern = slice(text, std::max<Index>(0, patch.start2 - padding), patch.start2 + patch.length1 + padding);
    }
    padding += margin;

    Text prefix = slice(text, std::max<Index>(0, patch.start2 - padding), patch.start2);
    if (!prefix.empty()) patch.diffs.insert(patch.diffs.begin(), {Operation::equal, prefix});
    Text suffix = slice(text, patch.start2 + patch.length1, patch.start2 + patch.length1 + padding);
    if (!suffix.empty()) patch.diffs.push_back({Operation::equal, suffix});

    patch.start1 -= length(prefix);
    patch.start2 -= length(prefix);
    patch.length1 += length(prefix) + length(suffix);
    patch.length2 += length(prefix) + length(suffix);
}

std::vector<Patch> DiffMatchPatch::patchMake(const Text& text1, const Text& text2) const {
    Diffs diffs = diffMain(text1, text2, true);
    if (diffs.size() > 2) {
        diffCleanupSemantic(diffs);
        diffCleanupEfficiency(diffs);
    }
    diffCleanupSplitSurrogates(diffs);
    return patchMake(text1, diffs);
}

void DiffMatchPatch::diffCleanupSplitSurrogates(Diffs& diffs) const {
    auto isHighSurrogate = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto isLowSurrogate = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    // The diffs as equalities with the deletion and insertion between each two: equal[k], changes[k],
    // equal[k + 1]; any of them may be empty.
    std::vector<Text> equal(1);
    std::vector<std::pair<Text, Text>> changes;
    for (const Diff& diff : diffs) {
        if (diff.operation == Operation::equal) {
            if (changes.size() == equal.size()) equal.emplace_back();
            equal.back() += diff.text;
            continue;
        }
        if (changes.size() < equal.size()) changes.emplace_back();
        (diff.operation == Operation::deletion ? changes.back().first : changes.back().second) += diff.text;
    }
    if (changes.size() == equal.size()) equal.emplace_back();

    for (std::size_t k = 0; k < changes.size(); ++k) {
        auto& [deleted, inserted] = changes[k];
        Text& before = equal[k];
        Text& after = equal[k + 1];
        if (!before.empty() && isHighSurrogate(before.back())) {
            deleted.insert(deleted.begin(), before.back());
            inserted.insert(inserted.begin(), before.back());
            before.pop_back();
        }
        if (!after.empty() && isLowSurrogate(after.front())) {
            deleted += after.front();
            inserted += after.front();
            after.erase(0, 1);
        }
    }

    Diffs result;
    for (std::size_t k = 0; k < equal.size(); ++k) {
        if (!equal[k].empty()) result.push_back({Operation::equal, std::move(equal[k])});
        if (k == changes.size()) break;
        if (!changes[k].first.empty()) result.push_back({Operation::deletion, std::move(changes[k].first)});
        if (!changes[k].second.empty()) result.push_back({Operation::insertion, std::move(changes[k].second)});
    }
    diffs = std::move(result);
}

std::vector<Patch> DiffMatchPatch::patchMake(const Text& text1, const Diffs& diffs) const {
    std::vector<Patch> patches;
    if (diffs.empty()) return patches;
    const Index margin = settings_.patchMargin;
    Patch patch;
    Index charCount1 = 0;
    Index charCount2 = 0;
    // Each patch's context comes from the text as the patches before it leave it.
    Text prepatchText = text1;
    Text postpatchText = text1;
    for (std::size_t x = 0; x < diffs.size(); ++x) {
        const Diff& diff = diffs[x];
        const Index diffLength = length(diff.text);
        if (patch.diffs.empty() && diff.operation != Operation::equal) {
            patch.start1 = charCount1;
            patch.start2 = charCount2;
        }
        switch (diff.operation) {
            case Operation::insertion:
                patch.diffs.push_back(diff);
                patch.length2 += diffLength;
                postpatchText = slice(postpatchText, 0, charCount2) + diff.text + sliceFrom(postpatchText, charCount2);
                break;
            case Operation::deletion:
                patch.length1 += diffLength;
                patch.diffs.push_back(diff);
                postpatchText = slice(postpatchText, 0, charCount2) + sliceFrom(postpatchText, charCount2 + diffLength);
                break;
            case Operation::equal:
                if (diffLength <= 2 * margin && !patch.diffs.empty() && x + 1 != diffs.size()) {
                    // A small equality inside a patch.
                    patch.diffs.push_back(diff);
                    patch.length1 += diffLength;
                    patch.length2 += diffLength;
                }
                if (diffLength >= 2 * margin && !patch.diffs.empty()) {
                    patchAddContext(patch, prepatchText);
                    patches.push_back(std::move(patch));
                    patch = Patch();
                    prepatchText = postpatchText;
                    charCount1 = charCount2;
                }
                break;
        }
        if (diff.operation != Operation::insertion) charCount1 += diffLength;
        if (diff.operation != Operation::deletion) charCount2 += diffLength;
    }
    if (!patch.diffs.empty()) {
        patchAddContext(patch, prepatchText);
        patches.push_back(std::move(patch));
    }
    return patches;
}

std::pair<Text, std::vector<bool>> DiffMatchPatch::patchApply(std::vector<Patch> patches, Text text) const {
    std::vector<bool> results;
    if (patches.empty()) return {std::move(text), results};
    const Index maxBits = settings_.matchMaxBits;

    Text nullPadding = patchAddPadding(patches);
    text = nullPadding + text + nullPadding;
    patchSplitMax(patches);

    // delta: how far the text has drifted from the patches' expectations so far.
    Index delta = 0;
    for (const Patch& patch : patches) {
        Index expectedLoc = patch.start2 + delta;
        Text text1 = diffText1(patch.diffs);
        Index startLoc;
        Index endLoc = -1;
        if (maxBits > 0 && length(text1) > maxBits) {
            // Too long for bitap: match its two ends instead.
            startLoc = matchMain(text, slice(text1, 0, maxBits), expectedLoc);
            if (startLoc != -1) {
                endLoc = matchMain(text, lastUnits(text1, maxBits), expectedLoc + length(text1) - maxBits);
                if (endLoc == -1 || startLoc >= endLoc) startLoc = -1;
            }
        } else {
            startLoc = matchMain(text, text1, expectedLoc);
        }

        if (startLoc == -1) {
            results.push_back(false);
            delta -= patch.length2 - patch.length1;
            continue;
        }
        results.push_back(true);
        delta = startLoc - expectedLoc;
        Text text2 =
            endLoc == -1 ? slice(text, startLoc, startLoc + length(text1)) : slice(text, startLoc, endLoc + maxBits);
        if (text1 == text2) {
            text = slice(text, 0, startLoc) + diffText2(patch.diffs) + sliceFrom(text, startLoc + length(text1));
            continue;
        }
        // An imperfect match: map the patch's edits through a diff of what it expected and what it found.
        Diffs diffs = diffMain(text1, text2, false);
        if (length(text1) > maxBits &&
            static_cast<double>(diffLevenshtein(diffs)) / static_cast<double>(length(text1)) >
                settings_.patchDeleteThreshold) {
            results.back() = false;
            continue;
        }
        diffCleanupSemanticLossless(diffs);
        Index index1 = 0;
        Index index2 = 0;
        for (const Diff& diff : patch.diffs) {
            if (diff.operation != Operation::equal) index2 = diffXIndex(diffs, index1);
            if (diff.operation == Operation::insertion) {
                text = slice(text, 0, startLoc + index2) + diff.text + sliceFrom(text, startLoc + index2);
            } else if (diff.operation == Operation::deletion) {
                Index end = startLoc + diffXIndex(diffs, index1 + length(diff.text));
                text = slice(text, 0, startLoc + index2) + sliceFrom(text, end);
            }
            if (diff.operation != Operation::deletion) index1 += length(diff.text);
        }
    }
    text = slice(text, length(nullPadding), length(text) - length(nullPadding));
    return {std::move(text), results};
}

// Pads the text's ends with units 1..margin so that edits at the edges have context to match.
Text DiffMatchPatch::patchAddPadding(std::vector<Patch>& patches) const {
    const Index paddingLength = settings_.patchMargin;
    Text nullPadding;
    for (Index x = 1; x <= paddingLength; ++x) nullPadding += static_cast<char16_t>(x);

    for (Patch& patch : patches) {
        patch.start1 += paddingLength;
        patch.start2 += paddingLength;
    }

    Patch& first = patches.front();
    if (first.diffs.empty() || first.diffs.front().operation != Operation::equal) {
        first.diffs.insert(first.diffs.begin(), {Operation::equal, nullPadding});
        first.start1 -= paddingLength;
        first.start2 -= paddingLength;
        first.length1 += paddingLength;
        first.length2 += paddingLength;
    } else if (paddingLength > length(first.diffs.front().text)) {
        Text& existing = first.diffs.front().text;
        Index extraLength = paddingLength - length(existing);
        existing = sliceFrom(nullPadding, length(existing)) + existing;
        first.start1 -= extraLength;
        first.start2 -= extraLength;
        first.length1 += extraLength;
        first.length2 += extraLength;
    }

    Patch& last = patches.back();
    if (last.diffs.empty() || last.diffs.back().operation != Operation::equal) {
        last.diffs.push_back({Operation::equal, nullPadding});
        last.length1 += paddingLength;
        last.length2 += paddingLength;
    } else if (paddingLength > length(last.diffs.back().text)) {
        Text& existing = last.diffs.back().text;
        Index extraLength = paddingLength - length(existing);
        existing += slice(nullPadding, 0, extraLength);
        last.length1 += extraLength;
        last.length2 += extraLength;
    }
    return nullPadding;
}

// Breaks patches longer than the matcher's bit limit into smaller ones with rolling context.
void DiffMatchPatch::patchSplitMax(std::vector<Patch>& patches) const {
    const Index patchSize = settings_.matchMaxBits;
    const Index margin = settings_.patchMargin;
    if (patchSize == 0) return;
    for (Index x = 0; x < static_cast<Index>(patches.size()); ++x) {
        if (patches[static_cast<std::size_t>(x)].length1 <= patchSize) continue;
        Patch bigPatch = std::move(patches[static_cast<std::size_t>(x)]);
        patches.erase(at(patches, x));
        --x;
        Index start1 = bigPatch.start1;
        Index start2 = bigPatch.start2;
        Text precontext;
        std::size_t next = 0;  // first diff of bigPatch not yet taken
        while (next < bigPatch.diffs.size()) {
            Patch patch;
            bool empty = true;
            patch.start1 = start1 - length(precontext);
            patch.start2 = start2 - length(precontext);
            if (!precontext.empty()) {
                patch.length1 = patch.length2 = length(precontext);
                patch.diffs.push_back({Operation::equal, precontext});
            }
            while (next < bigPatch.diffs.size() && patch.length1 < patchSize - margin) {
                Diff& diff = bigPatch.diffs[next];
                if (diff.operation == Operation::insertion) {
                    patch.length2 += length(diff.text);
                    start2 += length(diff.text);
                    patch.diffs.push_back(std::move(diff));
                    ++next;
                    empty = false;
                } else if (diff.operation == Operation::deletion && patch.diffs.size() == 1 &&
                           patch.diffs.front().operation == Operation::equal && length(diff.text) > 2 * patchSize) {
                    // A large deletion goes whole: the matcher finds its ends.
                    patch.length1 += length(diff.text);
                    start1 += length(diff.text);
                    empty = false;
                    patch.diffs.push_back(std::move(diff));
                    ++next;
                } else {
                    Text piece = slice(diff.text, 0, patchSize - patch.length1 - margin);
                    patch.length1 += length(piece);
                    start1 += length(piece);
                    if (diff.operation == Operation::equal) {
                        patch.length2 += length(piece);
                        start2 += length(piece);
                    } else {
                        empty = false;
                    }
                    patch.diffs.push_back({diff.operation, piece});
                    if (piece == diff.text) {
                        ++next;
                    } else {
                        diff.text = sliceFrom(diff.text, length(piece));
                    }
                }
            }
            precontext = lastUnits(diffText2(patch.diffs), margin);

            Text postcontext;
            for (std::size_t i = next; i < bigPatch.diffs.size() && length(postcontext) < margin; ++i) {
                if (bigPatch.diffs[i].operation != Operation::insertion) postcontext += bigPatch.diffs[i].text;
            }
            postcontext = slice(postcontext, 0, margin);
            if (!postcontext.empty()) {
                patch.length1 += length(postcontext);
                patch.length2 += length(postcontext);
                if (!patch.diffs.empty() && patch.diffs.back().operation == Operation::equal) {
                    patch.diffs.back().text += postcontext;
                } else {
                    patch.diffs.push_back({Operation::equal, postcontext});
                }
            }
            if (!empty) {
                ++x;
                patches.insert(at(patches, x), std::move(patch));
            }
        }
    }
}

}  // namespace quoril::TextMerge

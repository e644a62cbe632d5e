#!/usr/bin/python3
"""Writes reference.json: the outputs of Debian's python3-diff-match-patch on a table of texts, and the
merge rules applied on top of it. Run once with the system Python; the output is committed."""

import json
import os

from diff_match_patch import diff_match_patch

NOTE = (
    "Shopping list\n"
    "- bread\n"
    "- milk\n"
    "- eggs\n"
    "\n"
    "Call the plumber about the kitchen sink before Friday.\n"
    "Remember to water the plants on the balcony every second day.\n"
)

LONG = (
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
    "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
    "aliquip ex ea commodo consequat."
)

# (name, text1, text2, target for applying the patches from text1 to text2)
PATCH_CASES = [
    ("words", "The quick brown fox jumps over the lazy dog.", "The quick red fox leaps over the lazy cat.",
     "The quick brown fox jumps over the lazy dog."),
    ("fuzzy target", "The quick brown fox jumps over the lazy dog.", "That quick brown fox jumped over a lazy dog.",
     "The quick red rabbit jumps over the tired tiger."),
    ("empty to text", "", "Hello world", ""),
    ("text to empty", "Hello world", "", "Hello world"),
    ("insert at start", "world", "Hello world", "wide world"),
    ("insert at end", "Hello", "Hello world", "Help"),
    ("note lines", NOTE, NOTE.replace("- milk\n", "- milk\n- butter\n").replace("Friday", "Thursday"),
     NOTE.replace("- eggs\n", "- eggs\n- cheese\n")),
    ("note conflicting", NOTE, NOTE.replace("every second day", "daily"),
     NOTE.replace("every second day", "twice a week")),
    ("missing context", "alpha beta gamma delta epsilon", "alpha beta GAMMA delta epsilon",
     "completely unrelated text here"),
    ("large deletion", LONG, LONG[:20] + LONG[150:], LONG),
    ("large deletion fuzzy", LONG, LONG[:20] + LONG[150:], LONG.replace("tempor", "TEMPOR").replace("Ut enim", "Et enim")),
    ("large insertion", "start end", "start " + LONG + " end", "start middle end"),
    ("non-ascii", "Grüße aus Köln, schöne Straße.", "Grüße aus München, schöne Straßen.",
     "Viele Grüße aus Köln, schöne Straße!"),
    ("cjk", "今日は良い天気です。明日も晴れるでしょう。", "今日は悪い天気です。明日は雨でしょう。",
     "今日は良い天気です。明日も晴れるでしょう。"),
    ("carriage returns", "one\r\ntwo\r\nthree\r\n", "one\r\n2\r\nthree\r\nfour\r\n", "zero\r\none\r\ntwo\r\nthree\r\n"),
    ("blank lines", "First paragraph.\n\nSecond paragraph.\n\nThird.", "First paragraph.\n\nInserted paragraph.\n\nSecond paragraph.\n\nThird.",
     "First paragraph.\n\nSecond paragraph, edited.\n\nThird."),
    ("repeated", "abcabcabcabcabcabcabcabcXabcabcabcabcabcabc", "abcabcabcabcabcabcabcabcYabcabcabcabcabcabc",
     "abcabcabcabcabcabcabcabcXabcabcabcabcabcabcabc"),
    ("half match", "1234567890abcdefghijklmnopqrstuvwxyz", "a1234567890abcdefghijklmnopqrstXYZuvwxyz",
     "1234567890abcdefghijklmnopqrstuvwxyz"),
    ("semantic", "The cat sat on the mat.", "The dog sat on the log.", "The cat sat on the mat."),
    ("many lines", "\n".join("line %d of the document" % i for i in range(40)),
     "\n".join(("line %d of the document" % i) if i % 7 else ("changed line %d" % i) for i in range(40)),
     "\n".join("line %d of the document" % i for i in range(3, 42))),
]

MATCH_CASES = [
    ("abcdef", "abcdef", 1000),
    ("", "abcdef", 1),
    ("abcdef", "", 3),
    ("abcdef", "de", 3),
    ("abcdef", "defy", 4),
    ("abcdef", "abcdefy", 0),
    ("I am the very model of a modern major general.", " that berry ", 5),
    ("abcdefghijk", "fgh", 5),
    ("abcdefghijk", "efxhi", 0),
    ("abcdefghijk", "cdefxyhijk", 5),
    ("abcdefghijk", "bxy", 1),
    ("123456789xx0", "3456789x0", 2),
    ("abcdef", "xxabc", 4),
    ("abcdef", "defyy", 4),
    ("abcdexyzabcde", "abccde", 0),
    ("abcdefghijklmnopqrstuvwxyz", "abcdxxefg", 24),
    ("abcdefghijklmnopqrstuvwxyz", "abcdxxefg", 1),
]

# (name, old, new, base)
MERGE_CASES = [
    ("old adds, new adds", "A\nX\nB\nC", "A\nB\nC\nY", "A\nB\nC"),
    ("new equals base", "A\nB changed\nC", "A\nB\nC", "A\nB\nC"),
    ("both edit one line", "Buy milk and bread", "Buy milk and eggs", "Buy milk"),
    ("note", NOTE.replace("- milk\n", "- milk\n- butter\n"), NOTE.replace("Friday", "Thursday"), NOTE),
    ("note conflict", NOTE.replace("every second day", "daily"), NOTE.replace("every second day", "twice a week"), NOTE),
    ("blank lines only", "A\n\n   \nB", "A\nB\nC", "A\nB"),
    ("deletions", "A\nC", "A\nB", "A\nB\nC"),
    ("non-ascii", "Grüße\naus Köln\nund Bonn", "Grüße\nvon mir\naus Köln", "Grüße\naus Köln"),
]

UNION_CASES = [
    ("abc", "abd"),
    ("same", "same"),
    ("The quick brown fox", "The slow brown dog"),
    ("", "added"),
    ("removed", ""),
    ("Shopping: milk, eggs", "Shopping: milk, bread, eggs"),
    (NOTE, NOTE.replace("- eggs\n", "- eggs\n- cheese\n").replace("Friday", "Monday")),
]


def encode_diffs(diffs):
    return [[op, text] for op, text in diffs]


def encode_patch(patch):
    return {
        "start1": patch.start1,
        "start2": patch.start2,
        "length1": patch.length1,
        "length2": patch.length2,
        "diffs": encode_diffs(patch.diffs),
    }


def apply(dmp_from, dmp_to, target):
    dmp = diff_match_patch()
    patches = dmp.patch_make(dmp_from, dmp_to)
    return dmp.patch_apply(patches, target)[0]


def lines(text):
    return text.split("\n")


def three_way_merge(old, new, base):
    if old == base or old == new:
        return new
    candidate_a = apply(base, old, new)
    candidate_b = apply(base, new, old)
    base_lines = set(lines(base))
    added = set(line for line in lines(old) + lines(new) if line.strip() and line not in base_lines)

    def score(candidate):
        present = set(lines(candidate))
        return sum(1 for line in added if line in present)

    return candidate_b if score(candidate_b) > score(candidate_a) else candidate_a


def additive_union(remote, local):
    if remote == local:
        return remote
    dmp = diff_match_patch()
    diffs = dmp.diff_main(remote, local)
    dmp.diff_cleanupSemantic(diffs)
    return "".join(text for _, text in diffs)


def main():
    patch_cases = []
    for name, text1, text2, target in PATCH_CASES:
        dmp = diff_match_patch()
        diffs = dmp.diff_main(text1, text2)
        semantic = list(diffs)
        dmp.diff_cleanupSemantic(semantic)
        patches = dmp.patch_make(text1, text2)
        applied, results = dmp.patch_apply(patches, target)
        patch_cases.append({
            "name": name,
            "text1": text1,
            "text2": text2,
            "target": target,
            "diffs": encode_diffs(diffs),
            "semantic": encode_diffs(semantic),
            "patches": [encode_patch(patch) for patch in patches],
            "applied": applied,
            "results": results,
        })
    dmp = diff_match_patch()
    matches = [{"text": text, "pattern": pattern, "loc": loc, "result": dmp.match_main(text, pattern, loc)}
               for text, pattern, loc in MATCH_CASES]
    merges = [{"name": name, "old": old, "new": new, "base": base, "result": three_way_merge(old, new, base)}
              for name, old, new, base in MERGE_CASES]
    unions = [{"remote": remote, "local": local, "result": additive_union(remote, local)}
              for remote, local in UNION_CASES]
    output = {"patchCases": patch_cases, "matches": matches, "merges": merges, "unions": unions}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump(output, file, ensure_ascii=False, indent=1)
        file.write("\n")


if __name__ == "__main__":
    main()

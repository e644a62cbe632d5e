#include "SQLite/Collations.hpp"

#include "SQLite/SQLiteDatabase.hpp"
#include "SQLite/SQLiteError.hpp"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <memory>
#include <string_view>
#include <vector>

namespace quoril::SQLite {

namespace {

int toSQLite(ComparisonResult result) {
    return static_cast<int>(result);
}

// The code points of UTF-8 text; invalid sequences become U+FFFD.
std::vector<UChar> utf16(const void* text, int length) {
    std::vector<UChar> converted(static_cast<std::size_t>(length) + 1);
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(converted.data(), static_cast<int32_t>(converted.size()), &written,
                         static_cast<const char*>(text), length, 0xFFFD, nullptr, &status);
    converted.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
    return converted;
}

int compareBytes(void*, int leftLength, const void* left, int rightLength, const void* right) {
    const std::string_view a(static_cast<const char*>(left), static_cast<std::size_t>(leftLength));
    const std::string_view b(static_cast<const char*>(right), static_cast<std::size_t>(rightLength));
    const int compared = a.compare(b);
    return compared < 0 ? -1 : compared > 0 ? 1 : 0;
}

int compareFoldingCase(void*, int leftLength, const void* left, int rightLength, const void* right) {
    const auto a = utf16(left, leftLength);
    const auto b = utf16(right, rightLength);
    UErrorCode status = U_ZERO_ERROR;
    const int compared =
        u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                         U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    return compared < 0 ? -1 : compared > 0 ? 1 : 0;
}

int compareCollating(void* collator, int leftLength, const void* left, int rightLength, const void* right) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(left),
                                                     leftLength, static_cast<const char*>(right), rightLength, &status);
    if (U_FAILURE(status)) return compareBytes(nullptr, leftLength, left, rightLength, right);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

void closeCollator(void* collator) {
    ucol_close(static_cast<UCollator*>(collator));
}

// A collator of the process's locale; secondary strength ignores case, numeric ordering reads digit runs
// as numbers ("file2" before "file10").
UCollator* makeCollator(bool ignoringCase, bool numeric) {
    // The POSIX locale's tailoring is plain ASCII order, case first: no localized order at all. Processes
    // started without a language setting get the root order instead.
    const std::string_view locale = uloc_getDefault();
    const bool posix = locale.starts_with("en_US_POSIX") || locale == "c" || locale == "C";
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(posix ? "" : locale.data(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    if (U_FAILURE(status) || !collator) throw SQLiteError(SQLiteError::nomem.rawValue(), "cannot make a collator");
    if (ignoringCase) ucol_setStrength(collator, UCOL_SECONDARY);
    if (numeric) ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return collator;
}

void check(sqlite3* connection, int code) {
    if (code != SQLITE_OK) throw SQLiteError(sqlite3_extended_errcode(connection), "cannot register a collation");
}

void registerCollator(sqlite3* connection, const std::string& name, UCollator* collator) {
    // SQLite calls the destructor also when registration fails.
    check(connection, sqlite3_create_collation_v2(connection, name.c_str(), SQLITE_UTF8, collator, compareCollating,
                                                  closeCollator));
}

int compareWithFunction(void* function, int leftLength, const void* left, int rightLength, const void* right) {
    const auto& compare = *static_cast<const CollationSequences::mapped_type*>(function);
    // Nothing may unwind through SQLite: a throwing comparison counts as equal.
    try {
        return toSQLite(
            compare(std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftLength)),
                    std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightLength))));
    } catch (...) {
        return 0;
    }
}

void destroyFunction(void* function) {
    std::unique_ptr<CollationSequences::mapped_type>(static_cast<CollationSequences::mapped_type*>(function));
}

}  // namespace

void registerCollations(sqlite3* connection, const CollationSequences* collationSequences) {
    check(connection, sqlite3_create_collation_v2(connection, SQLiteDatabase::unicodeCompare.c_str(), SQLITE_UTF8,
                                                  nullptr, compareBytes, nullptr));
    check(connection, sqlite3_create_collation_v2(connection, SQLiteDatabase::caseInsensitiveCompare.c_str(),
                                                  SQLITE_UTF8, nullptr, compareFoldingCase, nullptr));
    registerCollator(connection, SQLiteDatabase::localizedCaseInsensitiveCompare, makeCollator(true, false));
    registerCollator(connection, SQLiteDatabase::localizedCompare, makeCollator(false, false));
    registerCollator(connection, SQLiteDatabase::localizedStandardCompare, makeCollator(true, true));
    if (!collationSequences) return;
    for (const auto& [name, compare] : *collationSequences) {
        auto* function = std::make_unique<CollationSequences::mapped_type>(compare).release();
        check(connection, sqlite3_create_collation_v2(connection, name.c_str(), SQLITE_UTF8, function,
                                                      compareWithFunction, destroyFunction));
    }
}

}  // namespace quoril::SQLite

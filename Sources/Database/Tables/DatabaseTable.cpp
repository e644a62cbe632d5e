#include "Database/Tables/DatabaseTable.hpp"

#include "Database/DatabaseLimit.hpp"
#include "Platform/Foundation/UTF8.hpp"

namespace quoril::Database {

DatabaseTableCodingError::DatabaseTableCodingError(DatabaseTableCodingErrorCase errorCase)
    : CaseError("Database.DatabaseTableCodingError", errorCase,
                errorCase == DatabaseTableCodingErrorCase::invalidID ? "invalidID" : "invalidUTF8") {}

std::string quotedIdentifiers(const std::vector<Identifier>& identifiers, std::string_view separator) {
    std::string joined;
    for (const auto& identifier : identifiers) {
        if (!joined.empty()) joined += separator;
        joined += SQLite::sqlLiteral(identifier.base64URLEncodedString());
    }
    return joined;
}

Arguments addingUpdatedAt(Arguments arguments, Date date) {
    arguments.insert_or_assign("updated_at", SQLite::sqliteValue(date));
    return arguments;
}

std::string utf8JSONText(std::string text) {
    if (!isValidUTF8(text)) throw DatabaseTableCodingError(DatabaseTableCodingErrorCase::invalidUTF8);
    return text;
}

std::string limitClause(std::optional<std::int64_t> limit) {
    // SQLite reads a negative limit as none at all: only the absent limit may mean that.
    return "LIMIT " + (limit ? std::to_string(checkedLimit(*limit)) : std::string("-1")) + ";";
}

}  // namespace quoril::Database

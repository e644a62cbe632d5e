#include "ApplicationStore/Errors/UserReadable.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "Localization/Localization.hpp"
#include "SQLite/SQLiteError.hpp"

#include <cctype>
#include <typeinfo>

namespace quoril::ApplicationStore {

namespace {

std::optional<std::string> value(const Error::UserInfo& userInfo, const char* key) {
    const auto found = userInfo.find(key);
    if (found == userInfo.end()) return std::nullopt;
    return found->second;
}

// Upper-cases the first letter of each word and lower-cases the rest, as English title case does.
std::string capitalized(std::string_view text) {
    std::string result(text);
    bool wordStart = true;
    for (char& character : result) {
        const auto byte = static_cast<unsigned char>(character);
        if (std::isspace(byte)) {
            wordStart = true;
            continue;
        }
        character = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return result;
}

template <typename Result, typename Function>
Result withError(const std::exception_ptr& error, Function function) {
    static const std::exception plain;
    if (!error) return function(plain);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return function(caught);
    } catch (...) {
        return function(plain);
    }
}

}  // namespace

std::string ErrorForm::localizedDescription() const {
    if (auto description = value(userInfo, localizedDescriptionKey)) return *description;
    return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

std::optional<std::string> ErrorForm::localizedFailureReason() const {
    return value(userInfo, localizedFailureReasonKey);
}

std::optional<std::string> ErrorForm::localizedRecoverySuggestion() const {
    return value(userInfo, localizedRecoverySuggestionKey);
}

ErrorForm errorForm(const std::exception& error) {
    ErrorForm form;
    if (const auto* domainError = dynamic_cast<const Error*>(&error)) {
        form.domain = domainError->domain();
        form.code = domainError->code();
        form.userInfo = domainError->userInfo();
    } else {
        form.domain = typeid(error).name();
        form.code = 1;
    }
    if (const auto* localizedError = dynamic_cast<const LocalizedError*>(&error)) {
        const auto put = [&form](const char* key, std::optional<std::string> text) {
            if (text) form.userInfo[key] = std::move(*text);
        };
        put(localizedDescriptionKey, localizedError->errorDescription());
        put(localizedFailureReasonKey, localizedError->failureReason());
        put(localizedRecoverySuggestionKey, localizedError->recoverySuggestion());
    }
    return form;
}

std::optional<std::string> userReadableTitle(const std::exception& error) {
    if (const auto* localizedError = dynamic_cast<const LocalizedError*>(&error)) {
        if (auto description = localizedError->errorDescription()) return description;
        auto form = errorForm(error);
        form.userInfo.clear();
        return form.localizedDescription();
    }
    if (dynamic_cast<const SQLite::SQLiteError*>(&error)) return Localization::localized("sqlite_error_title");
    const auto form = errorForm(error);
    if (auto description = value(form.userInfo, localizedDescriptionKey)) return description;
    for (const auto& [key, text] : form.userInfo) {
        if (key != localizedFailureReasonKey && key != localizedRecoverySuggestionKey) return text;
    }
    return std::nullopt;
}

std::optional<std::string> userReadableFailureReason(const std::exception& error) {
    if (const auto* localizedError = dynamic_cast<const LocalizedError*>(&error))
        return localizedError->failureReason();
    if (const auto* sqliteError = dynamic_cast<const SQLite::SQLiteError*>(&error))
        return capitalized(sqliteError->description());
    return errorForm(error).localizedFailureReason();
}

std::optional<std::string> userReadableRecoverySuggestion(const std::exception& error) {
    if (const auto* localizedError = dynamic_cast<const LocalizedError*>(&error))
        return localizedError->recoverySuggestion();
    if (dynamic_cast<const SQLite::SQLiteError*>(&error)) return std::nullopt;
    return errorForm(error).localizedRecoverySuggestion();
}

std::optional<std::string> userReadableMessage(const std::exception& error) {
    if (auto reason = userReadableFailureReason(error)) return reason;
    return userReadableRecoverySuggestion(error);
}

std::int64_t priority(const std::exception& error) {
    if (const auto* priorityError = dynamic_cast<const PriorityError*>(&error)) return priorityError->priority();
    return 0;
}

std::optional<std::string> userReadableTitle(const std::exception_ptr& error) {
    return withError<std::optional<std::string>>(error, [](const auto& e) { return userReadableTitle(e); });
}

std::optional<std::string> userReadableFailureReason(const std::exception_ptr& error) {
    return withError<std::optional<std::string>>(error, [](const auto& e) { return userReadableFailureReason(e); });
}

std::optional<std::string> userReadableRecoverySuggestion(const std::exception_ptr& error) {
    return withError<std::optional<std::string>>(error,
                                                 [](const auto& e) { return userReadableRecoverySuggestion(e); });
}

std::optional<std::string> userReadableMessage(const std::exception_ptr& error) {
    return withError<std::optional<std::string>>(error, [](const auto& e) { return userReadableMessage(e); });
}

std::int64_t priority(const std::exception_ptr& error) {
    return withError<std::int64_t>(error, [](const auto& e) { return priority(e); });
}

ErrorForm errorForm(const std::exception_ptr& error) {
    return withError<ErrorForm>(error, [](const auto& e) { return errorForm(e); });
}

}  // namespace quoril::ApplicationStore

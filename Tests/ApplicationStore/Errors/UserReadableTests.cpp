#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Errors/UIStateError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "SQLite/SQLiteError.hpp"

#include "ApplicationStore/Errors/ErrorTestSupport.hpp"

#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using Texts = std::optional<std::string>;

class UserReadableTest : public Testing::KnownTexts {};

// An error of our own kind that describes itself.
class DescribedError : public std::exception, public LocalizedError {
public:
    DescribedError(Texts description, Texts reason, Texts suggestion)
        : description_(std::move(description)), reason_(std::move(reason)), suggestion_(std::move(suggestion)) {}
    Texts errorDescription() const override { return description_; }
    Texts failureReason() const override { return reason_; }
    Texts recoverySuggestion() const override { return suggestion_; }
    const char* what() const noexcept override { return "DescribedError"; }

private:
    Texts description_, reason_, suggestion_;
};

class UrgentError : public Error, public PriorityError {
public:
    UrgentError() : Error("Urgent", 9, "urgent") {}
    std::int64_t priority() const override { return 3; }
};

TEST_F(UserReadableTest, TextsByKindOfError) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        Texts title;
        Texts failureReason;
        Texts recoverySuggestion;
        Texts message;
    };
    const Case cases[] = {
        {"catalogue error", std::make_exception_ptr(AppError::syncError()), text("sync_error_description"),
         text("sync_error_failure_reason"), text("sync_error_recovery"), text("sync_error_failure_reason")},
        {"recovery only", std::make_exception_ptr(AppError::unsupportedLink()),
         text("unsupported_link_error_description"), std::nullopt, text("unsupported_link_error_recovery"),
         text("unsupported_link_error_recovery")},
        {"other key as title", std::make_exception_ptr(Error("D", 2, "d", {{"NSFilePath", "/tmp/a"}})), "/tmp/a",
         std::nullopt, std::nullopt, std::nullopt},
        {"empty user info", std::make_exception_ptr(Error("D", 2, "d")), std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"not a domain error", std::make_exception_ptr(std::runtime_error("/home/someone/secret")), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"SQLite busy", std::make_exception_ptr(SQLite::SQLiteError(5)), text("sqlite_error_title"),
         "Database Is Locked", std::nullopt, "Database Is Locked"},
        {"SQLite generic", std::make_exception_ptr(SQLite::SQLiteError(1)), text("sqlite_error_title"),
         "Sql Logic Error", std::nullopt, "Sql Logic Error"},
        {"localized error", std::make_exception_ptr(DescribedError("Title", std::nullopt, "Retry")), "Title",
         std::nullopt, "Retry", "Retry"},
        // A localized error without a description has the platform's generic wording as its title.
        {"localized error without texts",
         std::make_exception_ptr(DescribedError(std::nullopt, std::nullopt, std::nullopt)),
         "The operation couldn\u2019t be completed. (" + std::string(typeid(DescribedError).name()) + " error 1.)",
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& [name, error, title, failureReason, recoverySuggestion, message] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(userReadableTitle(error), title);
        EXPECT_EQ(userReadableFailureReason(error), failureReason);
        EXPECT_EQ(userReadableRecoverySuggestion(error), recoverySuggestion);
        EXPECT_EQ(userReadableMessage(error), message);
    }
}

TEST_F(UserReadableTest, PriorityIsANumberNeverAText) {
    EXPECT_EQ(priority(UrgentError()), 3);
    EXPECT_EQ(priority(Error("D", 1, "d", {{priorityUserInfoKey, "3"}})), 0);
    EXPECT_EQ(priority(AppError::genericError()), 0);
    EXPECT_EQ(priority(std::make_exception_ptr(std::runtime_error("x"))), 0);
    EXPECT_EQ(priority(std::exception_ptr()), 0);
}

TEST_F(UserReadableTest, CommandErrorDescribesTheOperationAndKeepsTheCause) {
    const CommandError error(std::make_exception_ptr(AppError::syncError()), "Could not save");
    EXPECT_EQ(userReadableTitle(error), "Could not save");
    EXPECT_EQ(userReadableFailureReason(error), text("sync_error_failure_reason"));
    EXPECT_EQ(userReadableRecoverySuggestion(error), text("sync_error_recovery"));
    // As a cause it hands its own texts on.
    const auto signIn = AppError::signInError(error);
    EXPECT_EQ(signIn.userInfo().at(localizedFailureReasonKey), text("sync_error_recovery"));
}

TEST_F(UserReadableTest, UIStateErrorFallsBackToTheGenericTexts) {
    const UIStateError plain(std::make_exception_ptr(std::runtime_error("/home/someone/file")));
    EXPECT_EQ(plain.title, text("generic_error_description"));
    EXPECT_EQ(plain.message, text("generic_error_recovery"));
    EXPECT_EQ(plain.description(), *plain.title);

    // With one of the two texts, the other stays absent.
    const UIStateError titled(std::make_exception_ptr(Error("D", 2, "d", {{localizedDescriptionKey, "Broken"}})));
    EXPECT_EQ(titled.title, "Broken");
    EXPECT_FALSE(titled.message);

    const UIStateError sync(std::make_exception_ptr(AppError::syncError()));
    EXPECT_EQ(sync.description(), text("sync_error_description"));
    EXPECT_EQ(sync.id(), "VelmoraErrorDomain 10004");
    EXPECT_EQ(sync, UIStateError(std::make_exception_ptr(AppError::syncError())));
    EXPECT_FALSE(sync == UIStateError(std::make_exception_ptr(AppError::unsupportedLink())));
    // Same code, different texts: not equal.
    EXPECT_FALSE(UIStateError(std::make_exception_ptr(AppError::unknownErrorJoiningTimeline())) ==
                 UIStateError(std::make_exception_ptr(AppError::unreachableErrorJoiningTimeline())));
}

}  // namespace
}  // namespace quoril::ApplicationStore

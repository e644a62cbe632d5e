#pragma once

#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

// What the store does when the user picks an alert's button.
class AlertAction {
public:
    // Send the refused cloud AI upload again, to the given provider.
    struct RetrySmartDocumentUpload {
        Models::SmartDocumentUpload upload;
        Models::SmartDocument::Provider provider;
        friend bool operator==(const RetrySmartDocumentUpload&, const RetrySmartDocumentUpload&) = default;
    };
    // Nothing further.
    struct Cancel {
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };
    using Value = std::variant<RetrySmartDocumentUpload, Cancel>;

    AlertAction(RetrySmartDocumentUpload retry) : value_(std::move(retry)) {}
    AlertAction(Cancel cancel) : value_(cancel) {}

    const Value& value() const noexcept { return value_; }
    // The case name alone: the payload is never printed.
    std::string_view description() const noexcept;

    friend bool operator==(const AlertAction&, const AlertAction&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

// A modal alert: a title, an optional body and its buttons in the order shown.
struct AlertState {
    struct Button {
        enum class Role { destructive, default_, cancel };
        Role role = Role::default_;
        std::string title;
        AlertAction action;
        friend bool operator==(const Button&, const Button&) = default;
        std::size_t hash() const noexcept;
    };

    std::string title;
    std::optional<std::string> message;
    std::vector<Button> buttons;

    // Offers to send an upload that its provider refused (context length or rate limit) to `provider`.
    static AlertState retrySmartDocumentUpload(const Models::SmartDocumentUpload& upload,
                                               const Models::SmartDocument::Provider& provider);

    friend bool operator==(const AlertState&, const AlertState&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::ApplicationStore

#pragma once

#include "Platform/Error/Error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// The errors that the record readers throw, as small comparable values. The coder's own error is
// DecodingError (DecodingError.hpp); an identifier text that is not base64url is Identifier::Error.
namespace quoril::Models {

// The error of the server forms' readers. The readers of the account and device records throw only
// invalidJSONObjectForType, carrying the word that names the form that did not read.
class RemoteCodingError : public Error {
public:
    // In declaration order: the case's index is the error's code.
    enum class Case {
        invalidJSONObjectForType,  // text: the form's word ("Device", "RemoteCurrentAccount", ...)
        missingKey,                // text: the key
        invalidJSON,
        missingDeviceID,
        missingTimelineID,
        unsupportedActivity,  // text: the activity's type
    };

    RemoteCodingError(Case errorCase, std::string text = {});
    static RemoteCodingError invalidJSONObjectForType(std::string_view type) {
        return RemoteCodingError(Case::invalidJSONObjectForType, std::string(type));
    }

    Case errorCase() const noexcept { return errorCase_; }
    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const RemoteCodingError& left, const RemoteCodingError& right) noexcept {
        return left.errorCase_ == right.errorCase_ && left.text_ == right.text_;
    }
    // The case, then the text, as equality compares them.
    std::size_t hash() const noexcept;

private:
    Case errorCase_;
    std::string text_;
};

// The error of the outgoing activities: rebuilding a queued activity throws unsupportedOutgoingActivity for
// an event that its kind does not handle; the timeline payload readers, the feed and activity readers and
// the attachment's server-form readers throw invalidJSONObjectForType with the event or form that did not
// read. The other cases are carried for the callers that match on them; nothing here throws them.
class OutgoingActivityError : public Error {
public:
    enum class Case {
        invalidJSONObjectForType,     // text: the event or form
        missingKey,                   // text: the key
        invalidJSON,
        missingDeviceID,
        missingTimelineID,
        unsupportedOutgoingActivity,  // text: the event as given
    };

    OutgoingActivityError(Case errorCase, std::string text = {});
    static OutgoingActivityError invalidJSONObjectForType(std::string_view type) {
        return OutgoingActivityError(Case::invalidJSONObjectForType, std::string(type));
    }
    static OutgoingActivityError unsupportedOutgoingActivity(std::string_view event) {
        return OutgoingActivityError(Case::unsupportedOutgoingActivity, std::string(event));
    }

    Case errorCase() const noexcept { return errorCase_; }
    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const OutgoingActivityError& left, const OutgoingActivityError& right) noexcept {
        return left.errorCase_ == right.errorCase_ && left.text_ == right.text_;
    }
    std::size_t hash() const noexcept;

private:
    Case errorCase_;
    std::string text_;
};

enum class JSONDocumentErrorCase {
    invalidJSON,     // the value is not a JSON object
    missingVersion,  // an object without a numeric "version" (and no usable older wrapper)
};

// The error of one kind of versioned JSON document; Traits::errorDomain names it
// ("AccountMetadata.DecodingError").
template <typename Traits>
class JSONDocumentError : public CaseError<JSONDocumentErrorCase> {
public:
    explicit JSONDocumentError(Case errorCase)
        : CaseError(Traits::errorDomain, errorCase, errorCase == Case::invalidJSON ? "invalidJSON" : "missingVersion") {
    }
    friend bool operator==(const JSONDocumentError& left, const JSONDocumentError& right) noexcept {
        return left.errorCase() == right.errorCase();
    }
};

// An error with one case that carries the text that was refused: a colour text that names no colour, a
// state word that names no state. Traits gives errorDomain and caseName.
template <typename Traits>
class RefusedTextError : public Error {
public:
    explicit RefusedTextError(std::string text)
        : Error(Traits::errorDomain, 0, Traits::caseName), text_(std::move(text)) {}
    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const RefusedTextError& left, const RefusedTextError& right) noexcept {
        return left.text_ == right.text_;
    }

private:
    std::string text_;
};

}  // namespace quoril::Models

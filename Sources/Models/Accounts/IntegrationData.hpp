#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::Models {

// What a Slack, GitHub or Figma connector shows for a linked URL: statuses, labels, comments and sections of
// text, statuses or people. Each value keeps the object it was read from in json(), unknown members
// included; the typed fields are a view of it. Readers throw JSONCodingError (missingValue or invalidValue,
// with the key). The nested values cannot be changed, so their json() never disagrees with their fields;
// IntegrationData's setters write through to its object.
class IntegrationData {
public:
    enum class ShowAs { data, chat, preview };
    static std::string_view rawValue(ShowAs showAs) noexcept;
    static std::optional<ShowAs> showAsFromRawValue(std::string_view text) noexcept;

    class Comment {
    public:
        // "date" (precise time), "message", "name", all required.
        explicit Comment(const JSON& value);
        static Comment make(Date date, std::string message, std::string name);

        const JSON& json() const noexcept { return json_; }
        Date date() const noexcept { return date_; }
        const std::string& message() const noexcept { return message_; }
        const std::string& name() const noexcept { return name_; }

        static Comment fromJSON(const JSON& value, const CodingPath& codingPath = {});
        JSON toJSON() const { return json_; }
        friend bool operator==(const Comment&, const Comment&) = default;
        std::size_t hash() const noexcept { return hashFields(json_, date_, message_, name_); }

    private:
        JSON json_;
        Date date_;
        std::string message_;
        std::string name_;
    };

    class Person {
    public:
        // "name" required, "href" optional text.
        explicit Person(const JSON& value);
        static Person make(std::string name, std::optional<std::string> href);

        const JSON& json() const noexcept { return json_; }
        const std::string& name() const noexcept { return name_; }
        const std::optional<std::string>& href() const noexcept { return href_; }

        static Person fromJSON(const JSON& value, const CodingPath& codingPath = {});
        JSON toJSON() const { return json_; }
        friend bool operator==(const Person&, const Person&) = default;
        std::size_t hash() const noexcept { return hashFields(json_, name_, href_); }

    private:
        JSON json_;
        std::string name_;
        std::optional<std::string> href_;
    };

    class Status {
    public:
        // "name" required, "color" optional text.
        explicit Status(const JSON& value);
        static Status make(std::string name, std::optional<std::string> color);

        const JSON& json() const noexcept { return json_; }
        const std::string& name() const noexcept { return name_; }
        const std::optional<std::string>& color() const noexcept { return color_; }

        // Not the object itself: {"json", "name", "color" (when present)}. Reading takes the three members as
        // they stand, without reading "json".
        static Status fromJSON(const JSON& value, const CodingPath& codingPath = {});
        JSON toJSON() const;
        friend bool operator==(const Status&, const Status&) = default;
        std::size_t hash() const noexcept { return hashFields(json_, name_, color_); }

    private:
        Status(JSON json, std::string name, std::optional<std::string> color)
            : json_(std::move(json)), name_(std::move(name)), color_(std::move(color)) {}

        JSON json_;
        std::string name_;
        std::optional<std::string> color_;
    };

    // What a section holds: a text, statuses or people.
    using ContentType = std::variant<std::string, std::vector<Status>, std::vector<Person>>;
    // ContentType's own coded form: {"text": {"_0": …}}, {"statuses": {"_0": […]}} or {"people": {"_0": […]}}.
    static JSON contentTypeToJSON(const ContentType& type);
    static ContentType contentTypeFromJSON(const JSON& value, const CodingPath& codingPath = {});

    class Content {
    public:
        // "type" ("text", "statuses" or "people") and its payload member of the same name.
        explicit Content(const JSON& value);
        static Content make(const ContentType& type);

        const JSON& json() const noexcept { return json_; }
        const ContentType& type() const noexcept { return type_; }

        static Content fromJSON(const JSON& value, const CodingPath& codingPath = {});
        JSON toJSON() const { return json_; }
        friend bool operator==(const Content&, const Content&) = default;
        std::size_t hash() const noexcept;

    private:
        JSON json_;
        ContentType type_;
    };

    class Section {
    public:
        // "name" optional text; "content" required (null included, which reads as a content).
        explicit Section(const JSON& value);
        static Section make(std::optional<std::string> name, const Content& content);

        const JSON& json() const noexcept { return json_; }
        const std::optional<std::string>& name() const noexcept { return name_; }
        const Content& content() const noexcept { return content_; }

        static Section fromJSON(const JSON& value, const CodingPath& codingPath = {});
        JSON toJSON() const { return json_; }
        friend bool operator==(const Section&, const Section&) = default;
        std::size_t hash() const noexcept { return hashFields(json_, name_, content_); }

    private:
        JSON json_;
        std::optional<std::string> name_;
        Content content_;
    };

    // Check order: "show_as" (or the older "show_in_fullscreen" / "show_as_data" booleans), "comments",
    // "data_sections", "primary_status", "version", "updated_at", then the two labels, which never fail.
    explicit IntegrationData(const JSON& value);
    // All eight members, absent values as null.
    static IntegrationData make(std::int64_t version, ShowAs showAs, std::optional<std::vector<Comment>> comments,
                                Date updatedAt, std::optional<Status> primaryStatus,
                                std::optional<std::string> leadingLabel, std::optional<std::string> trailingLabel,
                                std::optional<std::vector<Section>> sections);

    const JSON& json() const noexcept { return json_; }
    std::int64_t version() const noexcept { return version_; }
    ShowAs showAs() const noexcept { return showAs_; }
    const std::optional<std::vector<Comment>>& comments() const noexcept { return comments_; }
    Date updatedAt() const noexcept { return updatedAt_; }
    const std::optional<Status>& primaryStatus() const noexcept { return primaryStatus_; }
    const std::optional<std::string>& leadingLabel() const noexcept { return leadingLabel_; }
    const std::optional<std::string>& trailingLabel() const noexcept { return trailingLabel_; }
    const std::optional<std::vector<Section>>& sections() const noexcept { return sections_; }

    // Each writes its one member; absent writes null.
    void setVersion(std::int64_t version);
    void setShowAs(ShowAs showAs);
    void setComments(std::optional<std::vector<Comment>> comments);
    void setUpdatedAt(Date updatedAt);
    void setPrimaryStatus(std::optional<Status> primaryStatus);
    void setLeadingLabel(std::optional<std::string> leadingLabel);
    void setTrailingLabel(std::optional<std::string> trailingLabel);
    void setSections(std::optional<std::vector<Section>> sections);

    // The text of the link: the leading label, the primary status's name, each section ("name\ncontent"),
    // each comment ("name: message") and the trailing label, joined by blank lines.
    std::string plainText() const;

    static IntegrationData fromJSON(const JSON& value, const CodingPath& codingPath = {});
    JSON toJSON() const;
    friend bool operator==(const IntegrationData&, const IntegrationData&) = default;
    std::size_t hash() const noexcept;

private:
    JSON json_;
    std::int64_t version_ = 0;
    ShowAs showAs_ = ShowAs::data;
    std::optional<std::vector<Comment>> comments_;
    Date updatedAt_;
    std::optional<Status> primaryStatus_;
    std::optional<std::string> leadingLabel_;
    std::optional<std::string> trailingLabel_;
    std::optional<std::vector<Section>> sections_;
};

}  // namespace quoril::Models

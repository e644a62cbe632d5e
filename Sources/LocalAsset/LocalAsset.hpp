#pragma once

#include "Identifier/Identifier.hpp"
#include "LocalAsset/LocalAssetFileMetadata.hpp"
#include "Models/Attachments/AttachmentLink.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril {

// Content on its way into the system, with the identifiers its attachment and item will get (and its parent
// attachment, for a child). A plain value: copied, compared and hashed field by field.
class LocalAsset {
public:
    struct ExtractedText {
        Identifier id;
        std::string text;
        std::string source;
        Identifier itemID;
        Identifier parentID;
        friend bool operator==(const ExtractedText&, const ExtractedText&) = default;
        std::size_t hash() const noexcept;
    };
    struct File {
        Identifier id;
        Identifier itemID;
        std::optional<Identifier> parentID;
        std::string relativePath;
        std::string fileName;
        std::string fileExtension;
        std::int64_t fileSize = 0;
        UTTypeExtensions::UTType kind;
        LocalAssetFileMetadata metadata;
        Date addedAt;
        friend bool operator==(const File&, const File&) = default;
        std::size_t hash() const noexcept;
    };
    struct Job {
        Identifier id;
        Models::SmartDocument document;
        std::vector<Models::AttachmentLink> links;
        Identifier itemID;
        std::optional<Identifier> parentID;
        friend bool operator==(const Job&, const Job&) = default;
        std::size_t hash() const noexcept;
    };
    struct Note {
        Identifier id;
        std::string name;
        std::string text;
        Identifier itemID;
        std::optional<Identifier> parentID;
        friend bool operator==(const Note&, const Note&) = default;
        std::size_t hash() const noexcept;
    };
    struct SmartDocument {
        Identifier id;
        Models::SmartDocument value;
        std::vector<Models::AttachmentLink> links;
        Identifier itemID;
        std::optional<Identifier> parentID;
        friend bool operator==(const SmartDocument&, const SmartDocument&) = default;
        std::size_t hash() const noexcept;
    };
    struct Conversation {
        Identifier id;
        Models::SmartDocument document;
        std::optional<Models::AttachmentTarget> target;
        std::vector<Models::AttachmentLink> links;
        Identifier itemID;
        std::optional<Identifier> parentID;
        friend bool operator==(const Conversation&, const Conversation&) = default;
        std::size_t hash() const noexcept;
    };
    struct URL {
        Identifier id;
        quoril::URL url;
        Identifier itemID;
        std::optional<Identifier> parentID;
        std::optional<std::string> title;
        std::optional<std::string> description;
        friend bool operator==(const URL&, const URL&) = default;
        std::size_t hash() const noexcept;
    };
    struct WebPageMetadata {
        std::optional<std::string> description, author, canonical, keywords, ogTitle, ogDescription, ogImage, ogType,
            ogUrl, ogSiteName, ogLocale, ogImageWidth, ogImageHeight, ogImageAlt, twitterCard, twitterSite,
            twitterCreator, twitterTitle, twitterDescription, twitterImage, twitterImageAlt, articlePublishedTime,
            articleModifiedTime, articleAuthor, articleSection, themeColor, favicon, audio, video, lang, logo,
            publisher, date;
        friend bool operator==(const WebPageMetadata&, const WebPageMetadata&) = default;
        std::size_t hash() const noexcept;
    };
    struct ReadableContent {
        std::string title;
        std::optional<std::string> byline;
        std::string content;
        std::string textContent;
        std::int64_t length = 0;
        std::string excerpt;
        std::optional<std::string> siteName;
        friend bool operator==(const ReadableContent&, const ReadableContent&) = default;
        std::size_t hash() const noexcept;
    };
    struct WebPage {
        Identifier id;
        quoril::URL url;
        std::string html;
        std::optional<std::string> textContent;
        std::optional<std::string> title;
        std::optional<std::string> charset;
        WebPageMetadata metadata;
        std::optional<ReadableContent> readableContent;
        std::optional<Data> screenshotData;
        Identifier itemID;
        std::optional<Identifier> parentID;
        Date addedAt;
        bool needsTextExtraction = false;
        friend bool operator==(const WebPage&, const WebPage&) = default;
        std::size_t hash() const noexcept;
    };
    // Case order is the hashing position.
    using Value = std::variant<ExtractedText, File, Job, Note, SmartDocument, Conversation, URL, WebPage>;

    template <typename Case>
    requires std::constructible_from<Value, Case> LocalAsset(Case value) : value_(std::move(value)) {}  // NOLINT

    const Value& value() const noexcept { return value_; }
    template <typename Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value_);
    }

    const Identifier& id() const noexcept;
    const Identifier& itemID() const noexcept;
    std::optional<Identifier> parentID() const;
    // What screens show: a file's or note's name, a job's document name, a page's title or a link's host,
    // else localized defaults.
    std::string name() const;
    bool isURL() const noexcept { return as<URL>() != nullptr; }
    // One line: the kind, then what tells it apart and the item ("File: a.pdf <item>"); URLs without query and
    // fragment.
    std::string description() const;

    friend bool operator==(const LocalAsset&, const LocalAsset&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

}  // namespace quoril

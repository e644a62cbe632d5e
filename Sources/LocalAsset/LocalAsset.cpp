#include "LocalAsset/LocalAsset.hpp"

#include "Localization/Localization.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/Overloaded.hpp"

#include <boost/url/parse.hpp>

namespace quoril {

using Models::hashFields;

namespace {

// A URL's host as written (percent-encoded), else its absolute text.
std::string hostOrText(const quoril::URL& url) {
    auto parsed = boost::urls::parse_uri_reference(url.absoluteString());
    if (parsed && parsed->has_authority() && !parsed->encoded_host().empty())
        return std::string(parsed->encoded_host());
    return url.absoluteString();
}

// A URL's text without query and fragment: a pasted share link carries its key there, and descriptions end up
// in logs.
std::string withoutQueryAndFragment(const quoril::URL& url) {
    const auto& text = url.absoluteString();
    return text.substr(0, text.find_first_of("?#"));
}

}  // namespace

std::size_t LocalAsset::ExtractedText::hash() const noexcept {
    return hashFields(id, text, source, itemID, parentID);
}
std::size_t LocalAsset::File::hash() const noexcept {
    return hashFields(id, itemID, parentID, relativePath, fileName, fileExtension, fileSize, kind.identifier(),
                      metadata.hash(), addedAt);
}
std::size_t LocalAsset::Job::hash() const noexcept {
    return hashFields(id, document, links, itemID, parentID);
}
std::size_t LocalAsset::Note::hash() const noexcept {
    return hashFields(id, name, text, itemID, parentID);
}
std::size_t LocalAsset::SmartDocument::hash() const noexcept {
    return hashFields(id, value, links, itemID, parentID);
}
std::size_t LocalAsset::Conversation::hash() const noexcept {
    return hashFields(id, document, target, links, itemID, parentID);
}
std::size_t LocalAsset::URL::hash() const noexcept {
    return hashFields(id, url, itemID, parentID, title, description);
}
std::size_t LocalAsset::WebPageMetadata::hash() const noexcept {
    return hashFields(description, author, canonical, keywords, ogTitle, ogDescription, ogImage, ogType, ogUrl,
                      ogSiteName, ogLocale, ogImageWidth, ogImageHeight, ogImageAlt, twitterCard, twitterSite,
                      twitterCreator, twitterTitle, twitterDescription, twitterImage, twitterImageAlt,
                      articlePublishedTime, articleModifiedTime, articleAuthor, articleSection, themeColor, favicon,
                      audio, video, lang, logo, publisher, date);
}
std::size_t LocalAsset::ReadableContent::hash() const noexcept {
    return hashFields(title, byline, content, textContent, length, excerpt, siteName);
}
std::size_t LocalAsset::WebPage::hash() const noexcept {
    return hashFields(id, url, html, textContent, title, charset, metadata.hash(),
                      readableContent ? std::optional(readableContent->hash()) : std::nullopt, screenshotData, itemID,
                      parentID, addedAt, needsTextExtraction);
}

const Identifier& LocalAsset::id() const noexcept {
    return std::visit([](const auto& payload) -> const Identifier& { return payload.id; }, value_);
}

const Identifier& LocalAsset::itemID() const noexcept {
    return std::visit([](const auto& payload) -> const Identifier& { return payload.itemID; }, value_);
}

std::optional<Identifier> LocalAsset::parentID() const {
    return std::visit([](const auto& payload) -> std::optional<Identifier> { return payload.parentID; }, value_);
}

std::string LocalAsset::name() const {
    return std::visit(Models::Overloaded{
                          [](const ExtractedText&) { return Localization::localized("extracted_text_name"); },
                          [](const File& file) { return file.fileName; },
                          [](const Job& job) {
                              return job.document.name ? *job.document.name
                                                       : Localization::localized("job_default_name");
                          },
                          [](const Note& note) { return note.name; },
                          [](const SmartDocument&) { return Localization::localized("smart_document_default_name"); },
                          [](const Conversation&) { return Localization::localized("conversation_default_name"); },
                          [](const URL& link) { return hostOrText(link.url); },
                          [](const WebPage& page) { return page.title ? *page.title : hostOrText(page.url); },
                      },
                      value_);
}

std::string LocalAsset::description() const {
    return std::visit(
        Models::Overloaded{
            [](const ExtractedText& text) { return "Extracted Text: " + text.itemID.description(); },
            [](const File& file) { return "File: " + file.fileName + " " + file.itemID.description(); },
            [](const Job& job) { return "Job: " + job.itemID.description(); },
            [](const Note& note) { return "Note: " + note.name + " " + note.itemID.description(); },
            [](const SmartDocument& document) { return "Smart Document: " + document.itemID.description(); },
            [](const Conversation& conversation) { return "Conversation: " + conversation.itemID.description(); },
            [](const URL& link) {
                return "URL: " + withoutQueryAndFragment(link.url) + " " + link.itemID.description();
            },
            [](const WebPage& page) {
                return "Web Page: " + withoutQueryAndFragment(page.url) + " " + page.itemID.description();
            },
        },
        value_);
}

std::size_t LocalAsset::hash() const noexcept {
    auto position = value_.index();
    return std::visit([position](const auto& payload) { return hashFields(position, payload.hash()); }, value_);
}

}  // namespace quoril

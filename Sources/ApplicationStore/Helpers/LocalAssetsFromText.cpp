#include "ApplicationStore/Helpers/LocalAssetsFromText.hpp"

#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"

namespace quoril::ApplicationStore {

namespace {

LocalAsset noteOf(const std::string& text) {
    return LocalAsset::Note{
        .id = Workflow::newIdentifier(),
        .name = noteName(text),
        .text = text,
        .itemID = Workflow::newIdentifier(),
        .parentID = std::nullopt,
    };
}

Task<LinkExtractor::Extraction> extractOrKeepWhole(std::string text, LinkExtractor linkExtractor) {
    try {
        auto extracting = linkExtractor.extract(text);
        auto extraction = co_await std::move(extracting);
        co_return extraction;
    } catch (...) {
        // The text must not be lost: whole, it still becomes a note.
    }
    co_return LinkExtractor::Extraction{{}, std::move(text)};
}

Task<std::optional<std::string>> pageTitle(URL url, FetchLinkMetadata fetchMetadata) {
    try {
        auto fetching = fetchMetadata(std::move(url));
        auto metadata = co_await std::move(fetching);
        co_return metadata.title;
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace

Task<std::vector<LocalAsset>> localAssetsFromText(std::string text, LinkExtractor linkExtractor,
                                                  FetchLinkMetadata fetchMetadata) {
    auto extracting = extractOrKeepWhole(text, std::move(linkExtractor));
    auto extraction = co_await std::move(extracting);
    std::vector<LocalAsset> assets;
    if (extraction.links.empty()) {
        assets.push_back(noteOf(text));
        co_return assets;
    }
    // The note keeps the whole text, links included, so that nothing typed around them loses its context.
    if (extraction.leftover && !extraction.leftover->empty()) assets.push_back(noteOf(text));
    for (auto& link : extraction.links) {
        auto fetching = pageTitle(link, fetchMetadata);
        auto title = co_await std::move(fetching);
        assets.push_back(LocalAsset::URL{
            .id = Workflow::newIdentifier(),
            .url = std::move(link),
            .itemID = Workflow::newIdentifier(),
            .parentID = std::nullopt,
            .title = std::move(title),
            .description = std::nullopt,
        });
    }
    co_return assets;
}

}  // namespace quoril::ApplicationStore

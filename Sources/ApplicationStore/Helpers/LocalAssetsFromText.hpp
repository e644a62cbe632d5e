#pragma once

#include "ApplicationStore/Helpers/LinkExtractor.hpp"
#include "LinkMetadata/LinkMetadata.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// Fetches what is known about a link's page; throws when nothing can be fetched.
using FetchLinkMetadata = std::function<Task<LinkMetadata::LinkMetadata>(URL url)>;

// The local assets a text becomes. Without links: one note of the whole text. With links: a note of the whole
// text first when anything but the links is in it, then one link asset per link, in order, titled by its
// page (no title when the fetch fails); the pages are fetched one after another. Every asset has new
// identifiers and no parent. Never fails: an extractor that throws counts as one that found no link.
Task<std::vector<LocalAsset>> localAssetsFromText(
    std::string text, LinkExtractor linkExtractor,
    FetchLinkMetadata fetchMetadata = &LinkMetadata::LinkMetadata::startFetchingMetadata);

}  // namespace quoril::ApplicationStore

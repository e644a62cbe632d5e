#pragma once

#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/URLComponents.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <string>
#include <vector>

namespace quoril::ApplicationStore {

using UTTypeExtensions::UTType;

// The list without URLs that point to the same page (equal host, case-sensitive, and equal path); of such
// URLs the longest (UTF-8 length of the text) takes the place of the first; on equal lengths the earlier
// stays. A URL that cannot be taken apart is dropped.
std::vector<URL> removingDuplicates(const std::vector<URL>& urls);

// The two legal pages on the maker's site.
const URL& termsOfService();
const URL& privacyPolicy();

// The decoded path split into components, without those that are "/" itself.
std::vector<std::string> pathComponents(const URLComponents& components);

// The type's preferred filename extension, or its identifier when it has none; cached per process.
std::string cachedFilenameExtension(const UTType& type);
bool cachedIsDocument(const UTType& type);
bool cachedIsVideo(const UTType& type);
bool cachedIsAudio(const UTType& type);
bool cachedIsAudioOrVideo(const UTType& type);
bool cachedIsPlainText(const UTType& type);
bool cachedIsMarkdown(const UTType& type);
bool cachedIsImage(const UTType& type);
bool cachedIsImageOrVideo(const UTType& type);
bool cachedIsWebArchive(const UTType& type);
// Not cached.
bool isArchive(const UTType& type);
bool isSpreadsheet(const UTType& type);
bool isPresentation(const UTType& type);

// Empties both type caches (what the system's memory pressure would do); the answers stay the same.
void removeAllCachedTypeAnswers();

}  // namespace quoril::ApplicationStore

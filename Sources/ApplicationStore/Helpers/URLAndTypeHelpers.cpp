#include "ApplicationStore/Helpers/URLAndTypeHelpers.hpp"

#include "ApplicationStore/Helpers/BoundedCache.hpp"
#include "LocalEnvironment/BuildSettings.hpp"

#include <string_view>

namespace quoril::ApplicationStore {

namespace {

// Enough for every type a screen shows many times over; the bound only matters for a process that meets
// an endless stream of dynamic types.
constexpr std::size_t typeCacheCapacity = 512;

BoundedCache<std::string, std::string>& extensionCache() {
    static BoundedCache<std::string, std::string> cache(typeCacheCapacity);
    return cache;
}

BoundedCache<std::string, bool>& testCache() {
    static BoundedCache<std::string, bool> cache(typeCacheCapacity * 8);
    return cache;
}

template <typename Compute>
bool cachedTest(const UTType& type, std::string_view suffix, Compute compute) {
    auto key = type.identifier() + std::string(suffix);
    if (auto answer = testCache().object(key)) return *answer;
    bool answer = compute();
    testCache().setObject(key, answer);
    return answer;
}

URL siteURL(std::string_view path) {
    auto base = URL::fromString(LocalEnvironment::BuildSettings::quorilBaseURLs[0]);
    auto url = URL::fromString(std::string(LocalEnvironment::BuildSettings::quorilBaseURLs[0]) + std::string(path));
    return url ? *url : *base;
}

}  // namespace

std::vector<URL> removingDuplicates(const std::vector<URL>& urls) {
    struct Entry {
        URL url;
        std::optional<std::string> host;
        std::string path;
        std::size_t length;
    };
    std::vector<Entry> kept;
    for (const auto& url : urls) {
        auto components = URLComponents::fromString(url.absoluteString());
        if (!components) continue;
        Entry candidate{url, components->host(), components->path(), url.absoluteString().size()};
        bool duplicate = false;
        for (auto& entry : kept) {
            if (entry.host != candidate.host || entry.path != candidate.path) continue;
            duplicate = true;
            if (entry.length < candidate.length) entry.url = candidate.url;
            entry.length = std::max(entry.length, candidate.length);
        }
        if (!duplicate) kept.push_back(std::move(candidate));
    }
    std::vector<URL> result;
    result.reserve(kept.size());
    for (auto& entry : kept) result.push_back(std::move(entry.url));
    return result;
}

const URL& termsOfService() {
    static const URL url = siteURL("/terms-of-service");
    return url;
}

const URL& privacyPolicy() {
    static const URL url = siteURL("/privacy");
    return url;
}

std::vector<std::string> pathComponents(const URLComponents& components) {
    std::vector<std::string> result;
    auto path = components.path();
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) result.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string cachedFilenameExtension(const UTType& type) {
    if (auto extension = extensionCache().object(type.identifier())) return *extension;
    auto extension = type.preferredFilenameExtension().value_or(type.identifier());
    extensionCache().setObject(type.identifier(), extension);
    return extension;
}

bool cachedIsDocument(const UTType& type) {
    return cachedTest(type, ":isDocument", [&] { return type.isDocument(); });
}

bool cachedIsVideo(const UTType& type) {
    return cachedTest(type, ":isVideo", [&] { return type.isVideo(); });
}

bool cachedIsAudio(const UTType& type) {
    return cachedTest(type, ":isAudio", [&] { return type.isAudio(); });
}

bool cachedIsAudioOrVideo(const UTType& type) {
    return cachedIsVideo(type) || cachedIsAudio(type);
}

bool cachedIsPlainText(const UTType& type) {
    return cachedTest(type, ":isPlainText", [&] { return type.conforms(UTType::plainText()); });
}

bool cachedIsMarkdown(const UTType& type) {
    return cachedTest(type, ":isMarkdown",
                      [&] { return type == UTType::markdown() || type.conforms(UTType::markdown()); });
}

bool cachedIsImage(const UTType& type) {
    return cachedTest(type, ":isImage", [&] { return type.conforms(UTType::image()) || type == UTType::livePhoto(); });
}

bool cachedIsImageOrVideo(const UTType& type) {
    return cachedIsImage(type) || cachedIsVideo(type);
}

bool cachedIsWebArchive(const UTType& type) {
    return cachedTest(type, ":isWebArchive",
                      [&] { return type.conforms(UTType::webArchive()) || type == UTType::webArchive(); });
}

bool isArchive(const UTType& type) {
    return type.conforms(UTType::archive());
}
bool isSpreadsheet(const UTType& type) {
    return type.conforms(UTType::spreadsheet());
}
bool isPresentation(const UTType& type) {
    return type.conforms(UTType::presentation());
}

void removeAllCachedTypeAnswers() {
    extensionCache().removeAllObjects();
    testCache().removeAllObjects();
}

}  // namespace quoril::ApplicationStore

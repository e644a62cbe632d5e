#include "ApplicationStore/RunningState/MacAppState.hpp"

#include "ApplicationStore/RunningState/StateReading.hpp"
#include "Models/Coding/Hashing.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

using Models::SecurityScopedBookmark;
using namespace StateReading;

std::size_t BrainstormHotKey::hash() const noexcept {
    return Models::hashFields(keyCode, modifiers, isEnabled);
}

std::size_t BrainstormWindowPreferredSize::hash() const noexcept {
    return Models::hashFields(width, height);
}

std::size_t LocalServerSettings::hash() const noexcept {
    return Models::hashFields(baseURL, isEnabled);
}

const URL& LMStudioSettings::defaultBaseURL() {
    static const URL url = *URL::fromString("http://localhost:1234");
    return url;
}

const URL& OllamaSettings::defaultBaseURL() {
    static const URL url = *URL::fromString("http://localhost:11434");
    return url;
}

namespace {

// Bookmarks keyed by URL in list order: a URL seen again keeps its first place and takes the later bookmark.
std::vector<SecurityScopedBookmark> collapsed(std::vector<SecurityScopedBookmark> bookmarks) {
    std::vector<SecurityScopedBookmark> result;
    for (auto& bookmark : bookmarks) {
        auto same = std::find_if(result.begin(), result.end(),
                                 [&](const SecurityScopedBookmark& kept) { return kept.url == bookmark.url; });
        if (same != result.end())
            *same = std::move(bookmark);
        else
            result.push_back(std::move(bookmark));
    }
    return result;
}

std::optional<BrainstormHotKey> hotKey(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    const JSON* modifiers = value.find("modifiers");
    const auto modifierMask = modifiers ? unsigned32(*modifiers) : std::nullopt;
    if (!modifierMask) return std::nullopt;
    UnreadableMembers ignored;
    const auto keyCode = currentThenLegacy<std::uint32_t>(value, "key_code", "keyCode", unsigned32, ignored);
    const auto isEnabled = currentThenLegacy<bool>(value, "is_enabled", "isEnabled", boolean, ignored);
    if (!keyCode || !isEnabled) return std::nullopt;
    return BrainstormHotKey{*keyCode, *modifierMask, *isEnabled};
}

std::optional<BrainstormWindowPreferredSize> windowSize(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    const JSON* width = value.find("width");
    const auto widthValue = width ? width->doubleValue() : std::nullopt;
    if (!widthValue) return std::nullopt;
    const JSON* height = value.find("height");
    if (!height || height->isNull()) return BrainstormWindowPreferredSize{*widthValue, std::nullopt};
    const auto heightValue = height->doubleValue();
    if (!heightValue) return std::nullopt;
    return BrainstormWindowPreferredSize{*widthValue, *heightValue};
}

std::optional<URL> url(const JSON& value) {
    const auto* text = value.stringValue();
    return text ? URL::fromString(*text) : std::nullopt;
}

template <typename Settings>
std::optional<Settings> serverSettings(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    UnreadableMembers ignored;
    auto baseURL = currentThenLegacy<URL>(value, "base_url", "baseURL", url, ignored);
    const auto isEnabled = currentThenLegacy<bool>(value, "is_enabled", "isEnabled", boolean, ignored);
    if (!baseURL || !isEnabled) return std::nullopt;
    return Settings{{std::move(*baseURL), *isEnabled}};
}

std::optional<std::vector<std::string>> texts(const JSON& value) {
    const auto* array = value.arrayValue();
    if (!array) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : *array) {
        const auto* text = element.stringValue();
        if (!text) return std::nullopt;
        result.push_back(*text);
    }
    return result;
}

std::vector<SecurityScopedBookmark> bookmarkList(const JSON& object, UnreadableMembers& unreadable) {
    const JSON* value = object.find("bookmarks");
    if (!value) return {};
    const auto* array = value->arrayValue();
    if (!array) {
        unreadable.emplace_back("bookmarks");
        return {};
    }
    std::vector<SecurityScopedBookmark> bookmarks;
    for (std::size_t index = 0; index < array->size(); ++index) {
        try {
            bookmarks.push_back(SecurityScopedBookmark::fromJSON((*array)[index]));
        } catch (const std::exception&) {
            unreadable.push_back("bookmarks[" + std::to_string(index) + "]");
        }
    }
    return bookmarks;
}

JSON serverJSON(const LocalServerSettings& settings) {
    return JSON::dictionary({{"base_url", settings.baseURL.absoluteString()}, {"is_enabled", settings.isEnabled}});
}

}  // namespace

void MacAppState::insertBookmark(SecurityScopedBookmark bookmark) {
    bookmarks.push_back(std::move(bookmark));
    bookmarks = collapsed(std::move(bookmarks));
}

void MacAppState::removeBookmark(const URL& url) {
    auto kept = collapsed(std::move(bookmarks));
    std::erase_if(kept, [&](const SecurityScopedBookmark& bookmark) { return bookmark.url == url; });
    bookmarks = std::move(kept);
}

void MacAppState::setBrainstormWindowPreferredWidth(double width) {
    brainstormWindowPreferredSize = BrainstormWindowPreferredSize{
        width, brainstormWindowPreferredSize ? brainstormWindowPreferredSize->height : std::nullopt};
}

JSON MacAppState::toJSON() const {
    JSON json = JSON::dictionary();
    json.set("version", version);
    if (aiSharingModelIDs) {
        JSON::Array ids(aiSharingModelIDs->begin(), aiSharingModelIDs->end());
        json.set("ai_sharing_model_ids", JSON::array(std::move(ids)));
    }
    JSON::Array list;
    for (const auto& bookmark : bookmarks) list.push_back(bookmark.toJSON());
    json.set("bookmarks", JSON::array(std::move(list)));
    if (brainstormHotKey)
        json.set("brainstorm_hot_key", JSON::dictionary({{"key_code", brainstormHotKey->keyCode},
                                                         {"modifiers", brainstormHotKey->modifiers},
                                                         {"is_enabled", brainstormHotKey->isEnabled}}));
    if (brainstormWindowPreferredSize) {
        JSON size = JSON::dictionary({{"width", brainstormWindowPreferredSize->width}});
        if (brainstormWindowPreferredSize->height) size.set("height", *brainstormWindowPreferredSize->height);
        json.set("brainstorm_window_preferred_size", std::move(size));
    }
    if (defaultModelForNewBrainstorm)
        json.set("default_model_for_new_brainstorm", defaultModelForNewBrainstorm->toJSON());
    json.set("is_initial_sync_completed", isInitialSyncCompleted);
    if (lastSearchProvider) json.set("last_search_provider", lastSearchProvider->toJSON());
    if (lastSmartDocumentProvider) json.set("last_smart_document_provider", lastSmartDocumentProvider->toJSON());
    if (lmStudioSettings) json.set("lm_studio_settings", serverJSON(*lmStudioSettings));
    if (ollamaSettings) json.set("ollama_settings", serverJSON(*ollamaSettings));
    return json;
}

MacAppState MacAppState::fromJSON(const JSON& value, UnreadableMembers& unreadable) {
    object(value, "mac app state");
    MacAppState state;
    state.version = StateReading::version(value);
    state.bookmarks = bookmarkList(value, unreadable);
    state.aiSharingModelIDs = currentThenLegacy<std::vector<std::string>>(value, "ai_sharing_model_ids",
                                                                          "aiSharingModelIDs", texts, unreadable);
    state.brainstormHotKey =
        currentThenLegacy<BrainstormHotKey>(value, "brainstorm_hot_key", "brainstormHotKey", hotKey, unreadable);
    state.brainstormWindowPreferredSize = currentThenLegacy<BrainstormWindowPreferredSize>(
        value, "brainstorm_window_preferred_size", "brainstormWindowPreferredSize", windowSize, unreadable);
    state.defaultModelForNewBrainstorm = currentThenLegacy<Provider>(
        value, "default_model_for_new_brainstorm", "defaultModelForNewBrainstorm", provider, unreadable);
    state.lastSearchProvider =
        currentThenLegacy<Provider>(value, "last_search_provider", "lastSearchProvider", provider, unreadable);
    state.lastSmartDocumentProvider = currentThenLegacy<Provider>(value, "last_smart_document_provider",
                                                                  "lastSmartDocumentProvider", provider, unreadable);
    state.lmStudioSettings = currentThenLegacy<LMStudioSettings>(value, "lm_studio_settings", "lmStudioSettings",
                                                                 serverSettings<LMStudioSettings>, unreadable);
    state.ollamaSettings = currentThenLegacy<OllamaSettings>(value, "ollama_settings", "ollamaSettings",
                                                             serverSettings<OllamaSettings>, unreadable);
    state.isInitialSyncCompleted = flag(value, "is_initial_sync_completed", "isInitialSyncCompleted", unreadable);
    return state;
}

MacAppState MacAppState::fromJSON(const JSON& value) {
    UnreadableMembers ignored;
    return fromJSON(value, ignored);
}

std::size_t MacAppState::hash() const noexcept {
    return Models::hashFields(version, aiSharingModelIDs, bookmarks, brainstormHotKey, brainstormWindowPreferredSize,
                              defaultModelForNewBrainstorm, isInitialSyncCompleted, lastSearchProvider,
                              lastSmartDocumentProvider, lmStudioSettings, ollamaSettings);
}

}  // namespace quoril::ApplicationStore

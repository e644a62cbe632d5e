#include "Localization/Localization.hpp"

#include "JSON/JSON.hpp"
#include "Localization/ResourceDirectory.hpp"
#include "Platform/Log/Logger.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace quoril::Localization {

namespace {

constexpr std::string_view englishLanguage = "en";

const Logger& localizationLog() {
    static const Logger log("app.velmora.localization", "localization");
    return log;
}

std::optional<Localizations::Table> readTable(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    JSON document;
    try {
        document = JSON::decode(text);
    } catch (const JSON::Error&) {
        return std::nullopt;
    }
    const auto* entries = document.dictionaryValue();
    if (!entries) return std::nullopt;
    Localizations::Table table;
    for (const auto& [key, value] : *entries) {
        if (const auto* string = value.stringValue()) table.emplace(key, *string);
    }
    return table;
}

std::mutex sharedMutex;
std::shared_ptr<const Localizations> sharedLocalizations;

}  // namespace

Localizations::Localizations(std::map<std::string, Table, std::less<>> languages) : languages_(std::move(languages)) {}

Localizations Localizations::load(const std::filesystem::path& directory) {
    std::map<std::string, Table, std::less<>> languages;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto& path = entry->path();
        if (path.extension() != ".json") continue;
        auto table = readTable(path);
        if (!table) {
            localizationLog().error("skip localization file:", {logPublic("file", path.filename().string())});
            continue;
        }
        languages.emplace(path.stem().string(), std::move(*table));
    }
    return Localizations(std::move(languages));
}

const Localizations::Table* Localizations::table(std::string_view language) const {
    auto found = languages_.find(language);
    return found == languages_.end() ? nullptr : &found->second;
}

std::string Localizations::text(std::string_view key, std::string_view language) const {
    auto lookUp = [&](std::string_view code) -> const std::string* {
        const auto* entries = table(code);
        if (!entries) return nullptr;
        auto found = entries->find(key);
        return found == entries->end() ? nullptr : &found->second;
    };
    if (const auto* text = lookUp(language)) return *text;
    auto separator = language.find_first_of("_-");
    if (separator != std::string_view::npos) {
        if (const auto* text = lookUp(language.substr(0, separator))) return *text;
    }
    if (const auto* text = lookUp(englishLanguage)) return *text;
    return std::string(key);
}

std::vector<std::string> Localizations::allTexts(std::string_view key) const {
    std::vector<std::string> texts;
    auto add = [&](const Table& entries) {
        auto found = entries.find(key);
        if (found != entries.end()) texts.push_back(found->second);
    };
    if (const auto* english = table(englishLanguage)) add(*english);
    for (const auto& [language, entries] : languages_) {
        if (language != englishLanguage) add(entries);
    }
    return texts;
}

std::shared_ptr<const Localizations> Localizations::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedLocalizations) {
        auto directory = resourceDirectory();
        sharedLocalizations =
            std::make_shared<const Localizations>(directory ? load(*directory / "Localization") : Localizations({}));
    }
    return sharedLocalizations;
}

void Localizations::setShared(std::shared_ptr<const Localizations> localizations) {
    std::lock_guard lock(sharedMutex);
    sharedLocalizations = std::move(localizations);
}

std::string currentLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string_view text(value);
        text = text.substr(0, text.find_first_of(".@"));
        if (text.empty() || text == "C" || text == "POSIX") break;
        return std::string(text);
    }
    return std::string(englishLanguage);
}

std::string localized(std::string_view key) {
    return Localizations::shared()->text(key, currentLanguage());
}

std::string localized(std::string_view key, std::initializer_list<std::string_view> arguments) {
    return format(localized(key), arguments);
}

std::vector<std::string> allLocalized(std::string_view key) {
    return Localizations::shared()->allTexts(key);
}

std::string format(std::string_view text, std::initializer_list<std::string_view> arguments) {
    std::string result;
    result.reserve(text.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char character = text[index];
        if (character != '%' || index + 1 == text.size()) {
            result += character;
            continue;
        }
        auto rest = text.substr(index + 1);
        if (rest.front() == '%') {
            result += '%';
            ++index;
            continue;
        }
        if (rest.front() == '@') {
            if (next < arguments.size()) {
                result += *(arguments.begin() + next++);
            } else {
                result += "%@";
            }
            ++index;
            continue;
        }
        // Positional: digits, "$", "@".
        std::size_t position = 0;
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), position);
        std::size_t digits = static_cast<std::size_t>(end - rest.data());
        if (error == std::errc() && digits + 1 < rest.size() && rest[digits] == '$' && rest[digits + 1] == '@' &&
            position >= 1 && position <= arguments.size()) {
            result += *(arguments.begin() + (position - 1));
            index += digits + 2;
            continue;
        }
        result += character;
    }
    return result;
}

}  // namespace quoril::Localization

#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Localization {

// The application's texts in every language it ships: one JSON object of keys to texts per language, in
// "<language>.json" ("en.json", "de.json", "pt_BR.json") under the "Localization" resource folder.
class Localizations {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    explicit Localizations(std::map<std::string, Table, std::less<>> languages);
    // Every "<language>.json" of the folder. A file that is no JSON object of texts is left out (and logged),
    // so one broken file never hides the others; members whose value is not a text are left out too.
    static Localizations load(const std::filesystem::path& directory);

    // The key's text in the language ("de_DE": first "de_DE", then "de"), else in English, else the key.
    std::string text(std::string_view key, std::string_view language) const;
    // The key's text in each shipped language that has one (English first, then by language code).
    std::vector<std::string> allTexts(std::string_view key) const;

    // The process's texts: loaded from the resource directory on first use (none there: no texts, so
    // every lookup gives its key). Tests and the UI may install another set.
    static std::shared_ptr<const Localizations> shared();
    static void setShared(std::shared_ptr<const Localizations> localizations);

private:
    const Table* table(std::string_view language) const;

    std::map<std::string, Table, std::less<>> languages_;
};

// The language of the user's locale ("de_DE" from LC_ALL, LC_MESSAGES or LANG; "en" when unset, C or POSIX).
std::string currentLanguage();

// The key's text in the current language; a missing key gives the key itself.
std::string localized(std::string_view key);
// The same with its placeholders filled: "%@" takes the next argument, "%1$@" the first; "%%" is "%".
std::string localized(std::string_view key, std::initializer_list<std::string_view> arguments);
// The key's text in every shipped language that has one.
std::vector<std::string> allLocalized(std::string_view key);

// Fills the placeholders of a text as localized(key, arguments) does; a placeholder without an argument is
// left as it stands.
std::string format(std::string_view text, std::initializer_list<std::string_view> arguments);

}  // namespace quoril::Localization

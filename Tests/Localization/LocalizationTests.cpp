#include "Localization/Localization.hpp"
#include "Localization/ResourceDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quoril::Localization {
namespace {

Localizations testLocalizations() {
    return Localizations::load(std::filesystem::path(QUORIL_TEST_DATA) / "Localization");
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnvironment() { set(old_); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Localization, LooksUpTheLanguageThenItsBaseLanguageThenEnglishThenGivesTheKey) {
    auto localizations = testLocalizations();
    struct Case {
        std::string key;
        std::string language;
        std::string expected;
    };
    for (const auto& [key, language, expected] : std::initializer_list<Case>{
             {"greeting", "de_AT", "Servus"},
             {"greeting", "de_DE", "Hallo"},
             {"greeting", "de", "Hallo"},
             {"greeting", "fr_FR", "Hello"},
             {"only_english", "de_AT", "English only"},
             {"not_a_text", "de", "not_a_text"},
             {"missing_key", "en", "missing_key"},
         }) {
        EXPECT_EQ(localizations.text(key, language), expected) << key << " in " << language;
    }
}

TEST(Localization, AllTextsListsEveryLanguageThatHasTheKeyEnglishFirst) {
    auto localizations = testLocalizations();
    EXPECT_EQ(localizations.allTexts("greeting"), (std::vector<std::string>{"Hello", "Hallo", "Servus"}));
    EXPECT_EQ(localizations.allTexts("only_english"), (std::vector<std::string>{"English only"}));
    EXPECT_TRUE(localizations.allTexts("missing_key").empty());
    // The broken file is left out without hiding the others.
    EXPECT_EQ(localizations.text("greeting", "broken"), "Hello");
}

TEST(Localization, FormatFillsSequentialAndPositionalPlaceholders) {
    EXPECT_EQ(format("Hello %@, %1$@ again, 100%%", {"Ann"}), "Hello Ann, Ann again, 100%");
    EXPECT_EQ(format("%@ and %@", {"a", "b"}), "a and b");
    EXPECT_EQ(format("%@ and %@", {"a"}), "a and %@");
    EXPECT_EQ(format("%2$@ %1$@", {"a", "b"}), "b a");
    EXPECT_EQ(format("%3$@ trailing %", {"a"}), "%3$@ trailing %");
}

TEST(Localization, SharedTextsFollowTheCurrentLanguageAndCanBeReplaced) {
    auto previous = Localizations::shared();
    Localizations::setShared(std::make_shared<const Localizations>(testLocalizations()));
    {
        ScopedEnvironment all("LC_ALL", "de_AT.UTF-8");
        EXPECT_EQ(currentLanguage(), "de_AT");
        EXPECT_EQ(localized("greeting"), "Servus");
        EXPECT_EQ(localized("with_argument", {"Bo"}), "Hello Bo, Bo again, 100%");
        EXPECT_EQ(allLocalized("greeting").size(), 3u);
    }
    {
        ScopedEnvironment all("LC_ALL", "C");
        EXPECT_EQ(currentLanguage(), "en");
        EXPECT_EQ(localized("greeting"), "Hello");
    }
    Localizations::setShared(previous);
}

TEST(Localization, TheShippedEnglishTextsAreFoundBesideTheProgram) {
    auto directory = resourceDirectory();
    ASSERT_TRUE(directory.has_value());
    auto shipped = Localizations::load(*directory / "Localization");
    for (const char* key : {"conversation_default_name", "note_default_name", "remote_mac_service_name",
                            "local_llm_qwen3.5_moe_35b_model_name"}) {
        auto text = shipped.text(key, "en");
        EXPECT_NE(text, key);
        EXPECT_FALSE(text.empty());
    }
    EXPECT_TRUE(resourceFile("Localization", "en.json").has_value());
    EXPECT_FALSE(resourceFile("Localization", "xx.json").has_value());
}

}  // namespace
}  // namespace quoril::Localization

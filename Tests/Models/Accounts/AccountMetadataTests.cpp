#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/AccountColor.hpp"
#include "Models/Accounts/AccountEncryptedMetadata.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/Accounts/IntegrationType.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quoril::Models {
namespace {

using namespace Testing;

TEST(IntegrationType, ElevenDistinctRawTextsMatchedExactly) {
    const std::vector<std::pair<IntegrationType, std::string>> table{
        {IntegrationType::figma, "figma"},          {IntegrationType::github, "github"},
        {IntegrationType::slack, "slack"},          {IntegrationType::openAI, "open_ai"},
        {IntegrationType::claude, "claude"},        {IntegrationType::perplexity, "perplexity"},
        {IntegrationType::gemini, "gemini"},        {IntegrationType::mistral, "mistral"},
        {IntegrationType::localLLM(), "local_llm"}, {IntegrationType::lmStudio(), "lm_studio"},
        {IntegrationType::ollama(), "ollama"}};
    std::set<std::size_t> hashes;
    for (const auto& [type, raw] : table) {
        EXPECT_EQ(type.rawValue(), raw);
        EXPECT_EQ(IntegrationType::fromRawValue(raw), type);
        hashes.insert(type.hash());
    }
    EXPECT_EQ(hashes.size(), 11u);
    for (const char* text : {"Open_ai", "openai", " open_ai", "openAI"})
        EXPECT_EQ(IntegrationType::fromRawValue(text), std::nullopt);
    EXPECT_EQ(IntegrationType::openAI, IntegrationType::token(IntegrationType::Token::openAI));
    EXPECT_EQ(IntegrationType::openAI.kind(), IntegrationType::Kind::token);
    EXPECT_EQ(IntegrationType::github.oAuthService(), IntegrationType::OAuth::github);
    EXPECT_NE(IntegrationType::lmStudio(), IntegrationType::ollama());
    EXPECT_EQ(IntegrationType::tokenFromRawValue("slack"), std::nullopt);
    EXPECT_EQ(IntegrationType::oAuthFromRawValue("local_llm"), std::nullopt);
    EXPECT_EQ(IntegrationType::allTokens.front(), IntegrationType::Token::openAI);
    EXPECT_EQ(IntegrationType::allTokens.back(), IntegrationType::Token::mistral);
}

TEST(AccountColor, TextFormsIncludingTheOlderVioletSpelling) {
    EXPECT_EQ(AccountColor::fromStringValue("light-blue.1"), AccountColor{AccountColor::V1::lightBlue});
    EXPECT_EQ(AccountColor::fromStringValue("violet. 1")->stringValue(), "violet.1");
    for (const char* text : {"lightBlue.1", "light-blue", "Red.1", "red"})
        EXPECT_EQ(AccountColor::fromStringValue(text), std::nullopt) << text;
    EXPECT_EQ(thrownError<AccountColor::DecodingError>([] { AccountColor::fromJSON("Red.1"); }),
              AccountColor::DecodingError("Red.1"));
    for (AccountColor::V1 color : AccountColor::allV1Cases())
        EXPECT_EQ(AccountColor::fromJSON(AccountColor{color}.toJSON()), AccountColor{color});

    std::set<std::string_view> colors;
    std::set<std::string> emoji;
    for (int draw = 0; draw < 4000 && (colors.size() < 12 || emoji.size() < 42); ++draw) {
        colors.insert(AccountColor::random().stringValue());
        emoji.insert(AccountEmoji::random());
    }
    EXPECT_EQ(colors.size(), 12u);
    EXPECT_EQ(emoji.size(), 42u);
    EXPECT_EQ(AccountEmoji::all()[8], "\U0001F43B\u200D\u2744\uFE0F");
}

TEST(AccountMetadata, AccessorsReadLeniently) {
    AccountMetadata metadata(parse(R"({"version":1,"features":["a",3],"pinned_space_ids":["AQ","a b","Ag"],
        "color":4,"emoji":5,"other":{"kept":true}})"));
    EXPECT_TRUE(metadata.features().empty());
    EXPECT_EQ(metadata.pinnedSpaceIDs(), (std::vector<Identifier>{Identifier::fromBase64URLEncoded("AQ"),
                                                                  Identifier::fromBase64URLEncoded("Ag")}));
    EXPECT_EQ(metadata.color(), std::nullopt);
    EXPECT_EQ(metadata.emoji(), std::nullopt);
    EXPECT_TRUE(AccountMetadata(parse(R"({"version":1,"features":"velmora_employee"})")).features().empty());

    metadata.setColor(AccountColor{AccountColor::V1::lightBlue});
    metadata.setEmoji("");
    metadata.setPinnedSpaceIDs({});
    EXPECT_EQ(metadata.json(), parse(R"({"version":1,"features":["a",3],"pinned_space_ids":[],
        "color":"light-blue.1","emoji":"","other":{"kept":true}})"));
    metadata.setColor(std::nullopt);
    metadata.setEmoji(std::nullopt);
    EXPECT_EQ(metadata.json().find("color"), nullptr);
    EXPECT_EQ(metadata.json().find("emoji"), nullptr);
}

TEST(AccountMetadata, NewDocumentsAndTheCodedForm) {
    EXPECT_EQ(AccountMetadata::empty().toJSON().encode(), R"({"version":1})");
    AccountMetadata random = AccountMetadata::randomEmojiAndColor();
    EXPECT_EQ(random.json().dictionaryValue()->size(), 3u);
    EXPECT_TRUE(random.color().has_value());
    const auto& all = AccountEmoji::all();
    EXPECT_NE(std::find(all.begin(), all.end(), *random.emoji()), all.end());

    JSON foreign = parse(R"({"version":1,"from_another_writer":[1]})");
    EXPECT_EQ(AccountMetadata::fromJSON(foreign).toJSON(), foreign);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { AccountMetadata::fromJSON(JSON::array()); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
    EXPECT_EQ(thrownError<AccountMetadata::DecodingError>([] { AccountMetadata(parse(R"({"dictionary":{"a":1}})")); }),
              AccountMetadata::DecodingError(JSONDocumentErrorCase::missingVersion));
}

TEST(IntegrationCredential, ReadsTheErrorFormFirstAndWritesEveryKey) {
    JSON slack = parse(R"({"name":"slack","access_token":"t"})");
    auto data = IntegrationCredential::from(slack);
    ASSERT_TRUE(data && data->data());
    EXPECT_EQ(data->type(), IntegrationType::slack);
    EXPECT_EQ(data->json().encode(),
              R"({"access_token":"t","expires_at":null,"name":"slack","refresh_error_message":null,)"
              R"("refresh_token":null,"refresh_token_expires_at":null,"user_id":null})");

    auto failed = IntegrationCredential::from(with(slack, "error", "revoked"));
    ASSERT_TRUE(failed && failed->error());
    EXPECT_EQ(failed->accessToken(), std::nullopt);
    EXPECT_EQ(failed->type(), IntegrationType::slack);
    EXPECT_NE(*failed, *data);
    EXPECT_TRUE(IntegrationCredential::from(with(slack, "error", 4))->data());

    for (const JSON& object :
         {with(slack, "name", "Slack"), with(slack, "name", std::nullopt), parse(R"({"name":"github"})")})
        EXPECT_EQ(IntegrationCredential::from(object), std::nullopt) << object.encode();
    EXPECT_EQ(IntegrationCredential::from(with(slack, "name", "ollama"))->type(), IntegrationType::ollama());
    EXPECT_EQ(IntegrationCredential::from(with(slack, "access_token", ""))->accessToken(), "");

    JSON loose =
        with(with(with(slack, "expires_at", "2024-03-05"), "refresh_token_expires_at", "2024-03-05T07:08:09.123456"),
             "user_id", 7);
    auto looseCredential = IntegrationCredential::from(loose);
    ASSERT_TRUE(looseCredential && looseCredential->data());
    const IntegrationCredential::Data& read = *looseCredential->data();
    EXPECT_EQ(read.expiresAt, std::nullopt);
    EXPECT_EQ(read.refreshTokenExpiresAt, std::nullopt);
    EXPECT_EQ(read.userID, std::nullopt);

    IntegrationCredential::Data full{IntegrationType::figma,   "u", "a", "r", dateAt(1709622489123456),
                                     dateAt(1709622499000001), "m"};
    EXPECT_EQ(IntegrationCredential::from(full.json()), IntegrationCredential(full));
}

IntegrationCredential dataCredential(IntegrationType type, std::string token) {
    return IntegrationCredential(IntegrationCredential::Data{type, std::nullopt, std::move(token)});
}

TEST(AccountEncryptedMetadata, SuggestionsAndCredentialsRewriteOnlyTheirMember) {
    AccountEncryptedMetadata metadata(parse(R"({"version":7,"unknown":{"a":1},"ignore_suggestion":["slack",3]})"));
    EXPECT_EQ(metadata.version(), 7);
    EXPECT_TRUE(metadata.shouldIgnoreSuggestion(IntegrationType::slack));
    EXPECT_TRUE(metadata.ignoredSuggestionRawValues().empty());
    metadata.setIgnoreSuggestion(IntegrationType::figma);
    EXPECT_EQ(*metadata.json().find("ignore_suggestion"), parse(R"(["figma"])"));
    metadata.setIgnoreSuggestion(IntegrationType::figma);
    EXPECT_EQ(*metadata.json().find("ignore_suggestion"), parse(R"(["figma"])"));
    metadata.setIgnoredSuggestionRawValues({"slack", "figma"});
    EXPECT_EQ(*metadata.json().find("ignore_suggestion"), parse(R"(["figma","slack"])"));

    metadata = AccountEncryptedMetadata(parse(R"({"version":1,"unknown":{"a":1},"integrations":[
        {"name":"slack","access_token":"1"},"junk",{"name":"github","access_token":"2"},
        {"name":"slack","access_token":"3"}]})"));
    EXPECT_EQ(metadata.allCredentials().size(), 3u);
    EXPECT_EQ(metadata.credential(IntegrationType::slack)->accessToken(), "1");
    metadata.setCredential(dataCredential(IntegrationType::slack, "4"));
    std::vector<IntegrationCredential> credentials = metadata.allCredentials();
    ASSERT_EQ(credentials.size(), 2u);
    EXPECT_EQ(credentials[0].type(), IntegrationType::github);
    EXPECT_EQ(credentials[1].accessToken(), "4");
    EXPECT_EQ(metadata.json().arrayValue("integrations")->size(), 2u);  // the junk element is gone
    metadata.removeCredential(IntegrationType::github);
    metadata.removeCredential(IntegrationType::slack);
    EXPECT_EQ(*metadata.json().find("integrations"), JSON::array());
    EXPECT_EQ(*metadata.json().find("unknown"), parse(R"({"a":1})"));

    AccountEncryptedMetadata fresh = AccountEncryptedMetadata::empty();
    fresh.setCredential(dataCredential(IntegrationType::claude, "k"));
    EXPECT_EQ(fresh.allCredentials(), std::vector<IntegrationCredential>{dataCredential(IntegrationType::claude, "k")});
    EXPECT_EQ(AccountEncryptedMetadata::empty().toJSON().encode(), R"({"version":1})");
}

TEST(AccountEncryptedMetadata, AISettingsKeepTheirSiblings) {
    AccountEncryptedMetadata metadata(parse(R"({"version":1,"ai":"text"})"));
    EXPECT_FALSE(metadata.isAdvancedAIModeEnabled());
    EXPECT_EQ(metadata.customSystemPrompt(), std::nullopt);
    metadata.setAdvancedAIModeEnabled(true);
    EXPECT_EQ(*metadata.json().find("ai"), parse(R"({"is_advanced_mode_enabled":true})"));
    metadata.setCustomSystemPrompt("");
    EXPECT_EQ(metadata.customSystemPrompt(), "");
    EXPECT_TRUE(metadata.isAdvancedAIModeEnabled());
    metadata.setCustomSystemPrompt(std::nullopt);
    EXPECT_EQ(*metadata.json().find("ai"), parse(R"({"is_advanced_mode_enabled":true})"));
    EXPECT_FALSE(AccountEncryptedMetadata(parse(R"({"version":1,"ai":{"is_advanced_mode_enabled":1}})"))
                     .isAdvancedAIModeEnabled());

    EXPECT_EQ(metadata.text("missing"), std::nullopt);
    EXPECT_EQ(AccountEncryptedMetadata(parse(R"({"version":3.9})")).integer("version"), 3);
    EXPECT_EQ(thrownError<AccountEncryptedMetadata::DecodingError>(
                  [] { AccountEncryptedMetadata(parse(R"({"version":"1"})")); }),
              AccountEncryptedMetadata::DecodingError(JSONDocumentErrorCase::missingVersion));
    EXPECT_EQ(AccountEncryptedMetadata(parse(R"({"dictionary":{"version":2,"integrations":[]}})")).json(),
              parse(R"({"version":2,"integrations":[]})"));
}

const JSON macObject = parse(R"({"device_id":"bWFj","device_name":"Studio","last_seen_at":"2024-03-05T07:08:09.123456Z",
    "models":[{"type":"local","model":"m"}]})");

TEST(ExposedMac, DictionaryFormFailsSoftly) {
    auto mac = ExposedMac::from(&macObject);
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->json(), macObject);
    EXPECT_EQ(mac->json().dictionaryValue()->size(), 4u);
    EXPECT_EQ(ExposedMac::from(nullptr), std::nullopt);
    for (const JSON& object :
         {with(macObject, "last_seen_at", "2024-03-05T07:08:09Z"),
          with(macObject, "last_seen_at", "2024-03-05T07:08:09.123Z"), with(macObject, "device_id", "a b"),
          with(macObject, "device_id", "a!"), with(macObject, "device_name", std::nullopt)})
        EXPECT_EQ(ExposedMac::from(&object), std::nullopt) << object.encode();

    JSON loose = with(with(macObject, "models", parse(R"([{"type":"local","model":"m"},"x"])")), "allowed_tools", 4);
    auto lenient = ExposedMac::from(&loose);
    EXPECT_TRUE(lenient->models.empty());
    EXPECT_EQ(lenient->allowedTools, std::nullopt);
    JSON withoutModels = with(macObject, "models", std::nullopt);
    EXPECT_TRUE(ExposedMac::from(&withoutModels)->models.empty());
    // An object that is no provider is passed over in the dictionary form and fails the coded form.
    JSON oneBad = with(macObject, "models",
                       parse(R"([{"type":"ollama","model":"a"},{"type":"claude"},{"type":"local","model":"b"}])"));
    EXPECT_EQ(ExposedMac::from(&oneBad)->models,
              (std::vector<SmartDocument::Provider>{OllamaModel("a"), LocalModel::fromRawValue("b")}));
    EXPECT_TRUE(thrownError<DecodingError>([&] { ExposedMac::fromJSON(oneBad); }));

    ExposedMac full = *mac;
    full.allowedTools = std::vector<std::string>{"search"};
    full.deviceColor = "teal.1";
    full.deviceIconName = "macstudio";
    JSON written = full.json();
    EXPECT_EQ(ExposedMac::from(&written), full);
    EXPECT_EQ(ExposedMac::fromJSON(full.toJSON()), full);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([] { ExposedMac::fromJSON(with(macObject, "models", parse(R"(["x"])"))); }),
        DecodingError::Case::typeMismatch));

    ExposedMac reordered = full;
    reordered.models.push_back(OllamaModel("n"));
    ExposedMac swapped = reordered;
    std::swap(swapped.models[0], swapped.models[1]);
    EXPECT_NE(reordered, swapped);
}

TEST(AccountEncryptedMetadata, RememberedProviders) {
    AccountEncryptedMetadata metadata(parse(
        R"({"version":1,"ai":{"custom_system_prompt":"Be brief","last_provider":{"type":"claude","model":"haiku-4.5"},)"
        R"("last_search_provider":{"type":"claude"},"smart_rename_provider":"local"}})"));
    EXPECT_EQ(metadata.lastSmartDocumentProvider(), SmartDocument::Provider(ClaudeModel(ClaudeFamily::Case::haiku4p5)));
    EXPECT_EQ(metadata.lastSearchProvider(), std::nullopt);
    EXPECT_EQ(metadata.smartRenameProvider(), std::nullopt);

    metadata.setLastSearchProvider(SmartDocument::Provider::defaultForSearch());
    metadata.setSmartRenameProvider(SmartDocument::Provider(LocalModel(LocalFamily::Case::qwen3_5__2B)));
    metadata.setLastSmartDocumentProvider(std::nullopt);
    EXPECT_EQ(metadata.json().find("ai")->encode(),
              R"({"custom_system_prompt":"Be brief","last_search_provider":{"model":"perplexity:sonar",)"
              R"("type":"velmora"},"smart_rename_provider":{"model":"Qwen3.5-2B-6bit","type":"local"}})");
    EXPECT_EQ(metadata.lastSearchProvider(), SmartDocument::Provider::defaultForSearch());

    AccountEncryptedMetadata withoutAI(parse(R"({"version":1,"ai":7})"));
    EXPECT_EQ(withoutAI.lastSmartDocumentProvider(), std::nullopt);
    withoutAI.setLastSmartDocumentProvider(SmartDocument::Provider::defaultProvider());
    EXPECT_EQ(withoutAI.lastSmartDocumentProvider(), SmartDocument::Provider::defaultProvider());
}

TEST(AccountEncryptedMetadata, ExposedMacsDropWhatDoesNotReadAndReplaceTheMember) {
    JSON macs = JSON::dictionary({{"bWFj", macObject}, {"not base64!", macObject}, {"b3RoZXI", 3}});
    AccountEncryptedMetadata metadata(with(parse(R"({"version":1})"), "exposed_macs", macs));
    auto read = metadata.exposedMacs();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.begin()->first, Identifier::fromBase64URLEncoded("bWFj"));
    metadata.setExposedMacs(read);
    EXPECT_EQ(*metadata.json().find("exposed_macs"), JSON::dictionary({{"bWFj", macObject}}));
}

}  // namespace
}  // namespace quoril::Models

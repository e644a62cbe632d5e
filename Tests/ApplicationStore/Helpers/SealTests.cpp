#include "ApplicationStore/Helpers/EncryptedFields.hpp"
#include "ApplicationStore/Helpers/LocalModelLimits.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"

#include <cstdio>
#include <memory>

namespace quoril::ApplicationStore {
namespace {

using Models::SmartDocument;
using Testing::identifier;

#ifdef QUORIL_NODE
// What the independent peer opens, or none when it cannot.
std::optional<std::string> openedByPeer(const std::vector<std::string>& arguments) {
    std::string command =
        "NODE_PATH='" QUORIL_NODE_PATH "' '" QUORIL_NODE "' '" QUORIL_TEST_DATA "/../Helpers/SealPeer.cjs'";
    for (const auto& argument : arguments) command += " '" + argument + "'";  // base64url: no quotes inside
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, read);
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return output;
}
#else
std::optional<std::string> openedByPeer(const std::vector<std::string>&) {
    ADD_FAILURE() << "node is needed for the seal tests (scripts/bootstrap installs it)";
    return std::nullopt;
}
#endif

Models::SpaceKeyPair spaceKeyPair() {
    auto keys = Encryption::PublicBox::makeKeyPair();
    return Models::SpaceKeyPair{identifier("a2V5"), identifier("c3BhY2U"), 1, keys.publicKey, keys.privateKey};
}

TEST(Seals, EncryptedFieldsOpenWithAnIndependentPeer) {
    auto pair = spaceKeyPair();
    auto payload = JSON::decode(R"({"encrypted_emoji": "👍", "encrypted_": 12, "encrypted_meta": {"b": 1, "a": [null]},
                                    "encrypted_none": null, "Encrypted_plain": "x", "plain": {"encrypted_nested": 1}})");
    auto sealed = sealingEncryptedFields(payload, pair);
    EXPECT_EQ(*sealed.find("Encrypted_plain"), JSON("x"));
    EXPECT_EQ(*sealed.find("plain"), *payload.find("plain"));
    struct Case {
        const char* key;
        std::string plain;
    };
    for (const auto& [key, plain] : std::initializer_list<Case>{{"encrypted_emoji", "\"👍\""},
                                                                {"encrypted_", "12"},
                                                                {"encrypted_meta", R"({"a":[null],"b":1})"},
                                                                {"encrypted_none", "null"}}) {
        const auto* text = sealed.find(key)->stringValue();
        ASSERT_NE(text, nullptr) << key;
        EXPECT_EQ(openedByPeer({"sealed", *text, base64URLEncodedString(pair.publicKey),
                                base64URLEncodedString(pair.privateKey)}),
                  plain)
            << key;
    }
    // A fresh ephemeral key each time.
    EXPECT_NE(sealingEncryptedFields(payload, pair).find("encrypted_")->stringValue(), nullptr);
    EXPECT_NE(*sealingEncryptedFields(payload, pair).find("encrypted_"), *sealed.find("encrypted_"));
    // Not an object, or no such member: unchanged.
    EXPECT_EQ(sealingEncryptedFields(JSON::array({JSON("encrypted_x")}), pair), JSON::array({JSON("encrypted_x")}));
    auto plainOnly = JSON::dictionary({{"a", 1}});
    EXPECT_EQ(sealingEncryptedFields(plainOnly, pair), plainOnly);
}

TEST(Seals, SpaceMetadataOpensOnlyWithItsOwnKeyPair) {
    auto pair = spaceKeyPair();
    Models::RemoteSpace space{identifier("c3BhY2U"), std::nullopt, 1,           "", "", std::nullopt, std::nullopt,
                              std::nullopt,          std::nullopt, std::nullopt};
    EXPECT_EQ(decryptedMetadata(space, pair), Models::SpaceEncryptedMetadata::empty());
    std::string text = R"({"version": 1, "name": "Trip"})";
    space.encryptedMetadata = Encryption::PublicBox::seal(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), pair.publicKey);
    EXPECT_EQ(*decryptedMetadata(space, pair).toJSON().find("name")->stringValue(), "Trip");
    EXPECT_ANY_THROW(decryptedMetadata(space, spaceKeyPair()));
}

TEST(Seals, ASealedTurnOpensWithTheSameKeyOnly) {
    auto turn = Testing::turn("dHVybg", "question é",
                              {SmartDocument::AssistantOutput{identifier("YQ"), "answer", std::nullopt, std::nullopt}},
                              SmartDocument::TurnState::completed());
    turn.date = Date(std::chrono::seconds(1'700'000'000));  // exact in the coder's seconds
    auto key = Encryption::Symmetric::makeKey();
    auto sealed = encrypted(turn, key);
    auto opened = decryptTurn(sealed, key);
    EXPECT_EQ(opened.turn, turn);
    auto peer = openedByPeer({"secretbox", base64URLEncodedString(sealed), base64URLEncodedString(key)});
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(*peer, opened.json);
    EXPECT_ANY_THROW(decryptTurn(sealed, Encryption::Symmetric::makeKey()));
}

TEST(LocalModelLimits, TablesByModelAndMemory) {
    using Case = Models::LocalFamily::Case;
    constexpr std::int64_t gib = std::int64_t{1} << 30;
    struct Row {
        Models::LocalModel model;
        std::int64_t memory;
        std::int64_t words, input, output;
    };
    for (const auto& row : std::initializer_list<Row>{
             {Case::qwen3_4B, 6 * gib, 1000, 2048, 8192},
             {Case::qwen3_4B, 6 * gib + 1, 1500, 3584, 8192},
             {Case::qwen3_4B, 10 * gib + 1, 8000, 16384, 16384},
             {Case::qwen3_5MoE_35B, 64 * gib, 8000, 16384, 8192},
             {Case::qwen3_5MoE_35B, 24 * gib, 2500, 6144, 4096},
             {Case::gemma4_12B, 32 * gib, 10000, 16384, 16384},
             {Case::gptOSS, 32 * gib, 1000, 2048, 4096},
             {Case::gptOSS, 36 * gib, 8000, 16384, 8192},
             {Case::gemma3_1B, 8 * gib, 3000, 6144, 16384},
             {Case::qwen3_8B, 16 * gib, 2500, 6144, 8192},
             {Case::ministral_14B, 22 * gib, 2500, 6144, 8192},
             {Case::foundationModel, 1 * gib, 2048, 4096, 0},
             {Case::foundationModel, 128 * gib, 2048, 4096, 0},
             {Models::LocalModel::unsupported("x"), 64 * gib, 0, 0, 0},
         }) {
        EXPECT_EQ(maxContextWordCount(row.model, row.memory), row.words) << row.model.rawValue() << " " << row.memory;
        EXPECT_EQ(maxInputTokenCount(row.model, row.memory), row.input) << row.model.rawValue() << " " << row.memory;
        EXPECT_EQ(maxOutputTokenCount(row.model, row.memory), row.output) << row.model.rawValue() << " " << row.memory;
    }
    EXPECT_GT(physicalMemory(), 0);
}

}  // namespace
}  // namespace quoril::ApplicationStore

#pragma once

#include "Models/Coding/Hashing.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quoril::Models {

// An outside service or model runtime the account can be connected to. Its flat raw text is stored in the
// account's metadata and used in the credential-refresh path, so the eleven texts are part of stored data.
class IntegrationType {
public:
    enum class Kind { oAuth, token, localLLM, lmStudio, ollama };
    enum class OAuth { figma, github, slack };
    enum class Token { openAI, claude, perplexity, gemini, mistral };

    static IntegrationType oAuth(OAuth service) noexcept;
    static IntegrationType token(Token provider) noexcept;
    static IntegrationType localLLM() noexcept;
    static IntegrationType lmStudio() noexcept;
    static IntegrationType ollama() noexcept;

    static const IntegrationType figma, github, slack, openAI, claude, perplexity, gemini, mistral;

    Kind kind() const noexcept;
    // The nested value of an oAuth or token type; absent for the other kinds.
    std::optional<OAuth> oAuthService() const noexcept;
    std::optional<Token> tokenProvider() const noexcept;

    std::string_view rawValue() const noexcept;
    // Exact, case-sensitive match of the eleven texts.
    static std::optional<IntegrationType> fromRawValue(std::string_view text) noexcept;

    static std::string_view rawValue(OAuth service) noexcept;
    static std::optional<OAuth> oAuthFromRawValue(std::string_view text) noexcept;
    static std::string_view rawValue(Token provider) noexcept;
    static std::optional<Token> tokenFromRawValue(std::string_view text) noexcept;
    static constexpr std::array<Token, 5> allTokens{Token::openAI, Token::claude, Token::perplexity, Token::gemini,
                                                    Token::mistral};

    friend bool operator==(IntegrationType, IntegrationType) noexcept = default;
    std::size_t hash() const noexcept { return std::hash<int>()(static_cast<int>(value_)); }

private:
    // One value per raw text, in the order of the texts.
    enum class Value { figma, github, slack, openAI, claude, perplexity, gemini, mistral, localLLM, lmStudio, ollama };
    constexpr explicit IntegrationType(Value value) noexcept : value_(value) {}

    Value value_;
};

inline constexpr IntegrationType IntegrationType::figma{Value::figma};
inline constexpr IntegrationType IntegrationType::github{Value::github};
inline constexpr IntegrationType IntegrationType::slack{Value::slack};
inline constexpr IntegrationType IntegrationType::openAI{Value::openAI};
inline constexpr IntegrationType IntegrationType::claude{Value::claude};
inline constexpr IntegrationType IntegrationType::perplexity{Value::perplexity};
inline constexpr IntegrationType IntegrationType::gemini{Value::gemini};
inline constexpr IntegrationType IntegrationType::mistral{Value::mistral};

}  // namespace quoril::Models

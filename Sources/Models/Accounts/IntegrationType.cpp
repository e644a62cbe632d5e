#include "Models/Accounts/IntegrationType.hpp"

#include "Models/Coding/EnumTable.hpp"

namespace quoril::Models {
namespace {

constexpr EnumTable<IntegrationType::OAuth, 3> oAuthTable{{{
    {IntegrationType::OAuth::figma, "figma"},
    {IntegrationType::OAuth::github, "github"},
    {IntegrationType::OAuth::slack, "slack"},
}}};

constexpr EnumTable<IntegrationType::Token, 5> tokenTable{{{
    {IntegrationType::Token::openAI, "open_ai"},
    {IntegrationType::Token::claude, "claude"},
    {IntegrationType::Token::perplexity, "perplexity"},
    {IntegrationType::Token::gemini, "gemini"},
    {IntegrationType::Token::mistral, "mistral"},
}}};

constexpr int firstToken = 3;
constexpr int localLLMValue = 8;

}  // namespace

IntegrationType IntegrationType::oAuth(OAuth service) noexcept {
    return IntegrationType(static_cast<Value>(static_cast<int>(service)));
}

IntegrationType IntegrationType::token(Token provider) noexcept {
    return IntegrationType(static_cast<Value>(firstToken + static_cast<int>(provider)));
}

IntegrationType IntegrationType::localLLM() noexcept {
    return IntegrationType(Value::localLLM);
}
IntegrationType IntegrationType::lmStudio() noexcept {
    return IntegrationType(Value::lmStudio);
}
IntegrationType IntegrationType::ollama() noexcept {
    return IntegrationType(Value::ollama);
}

IntegrationType::Kind IntegrationType::kind() const noexcept {
    int value = static_cast<int>(value_);
    if (value < firstToken) return Kind::oAuth;
    if (value < localLLMValue) return Kind::token;
    if (value_ == Value::localLLM) return Kind::localLLM;
    return value_ == Value::lmStudio ? Kind::lmStudio : Kind::ollama;
}

std::optional<IntegrationType::OAuth> IntegrationType::oAuthService() const noexcept {
    if (kind() != Kind::oAuth) return std::nullopt;
    return static_cast<OAuth>(static_cast<int>(value_));
}

std::optional<IntegrationType::Token> IntegrationType::tokenProvider() const noexcept {
    if (kind() != Kind::token) return std::nullopt;
    return static_cast<Token>(static_cast<int>(value_) - firstToken);
}

std::string_view IntegrationType::rawValue() const noexcept {
    switch (kind()) {
        case Kind::oAuth: return rawValue(*oAuthService());
        case Kind::token: return rawValue(*tokenProvider());
        case Kind::localLLM: return "local_llm";
        case Kind::lmStudio: return "lm_studio";
        case Kind::ollama: return "ollama";
    }
    return {};
}

std::optional<IntegrationType> IntegrationType::fromRawValue(std::string_view text) noexcept {
    if (auto service = oAuthFromRawValue(text)) return oAuth(*service);
    if (auto provider = tokenFromRawValue(text)) return token(*provider);
    if (text == "local_llm") return localLLM();
    if (text == "lm_studio") return lmStudio();
    if (text == "ollama") return ollama();
    return std::nullopt;
}

std::string_view IntegrationType::rawValue(OAuth service) noexcept {
    return oAuthTable.rawValue(service);
}

std::optional<IntegrationType::OAuth> IntegrationType::oAuthFromRawValue(std::string_view text) noexcept {
    return oAuthTable.value(text);
}

std::string_view IntegrationType::rawValue(Token provider) noexcept {
    return tokenTable.rawValue(provider);
}

std::optional<IntegrationType::Token> IntegrationType::tokenFromRawValue(std::string_view text) noexcept {
    return tokenTable.value(text);
}

}  // namespace quoril::Models

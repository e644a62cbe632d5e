#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::Models {

// The model that answers a turn: a cloud family used with the user's own key, the maker's proxy, a model
// server on this machine, an on-device model, another of the user's Macs running a provider on this
// device's behalf, or a provider this version does not know (kept as read and written back unchanged).
class SmartDocument::Provider {
public:
    using OpenAIModel = Models::OpenAIModel;
    using ClaudeModel = Models::ClaudeModel;
    using GeminiModel = Models::GeminiModel;
    using MistralModel = Models::MistralModel;
    using PerplexityModel = Models::PerplexityModel;
    using LocalModel = Models::LocalModel;
    using VelmoraModel = Models::VelmoraModel;
    using OllamaModel = Models::OllamaModel;
    using LMStudioModel = Models::LMStudioModel;

    // Declaration order is the order cheapestProvider sorts by.
    enum class Kind {
        velmora,
        openAI,
        claude,
        perplexity,
        gemini,
        mistral,
        local,
        lmStudio,
        ollama,
        remote,
        unsupported
    };
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view rawValue);

    // A provider run by another Mac of the account.
    struct Remote {
        Identifier deviceID;
        std::shared_ptr<const Provider> provider;
        friend bool operator==(const Remote& left, const Remote& right);
    };
    // Cases in declaration order; the index is the hashing position.
    using Value = std::variant<ClaudeModel, GeminiModel, LMStudioModel, LocalModel, MistralModel, OllamaModel,
                               OpenAIModel, PerplexityModel, Remote, VelmoraModel, JSON>;

    Provider(ClaudeModel model) : value_(std::move(model)) {}
    Provider(GeminiModel model) : value_(std::move(model)) {}
    Provider(LMStudioModel model) : value_(std::move(model)) {}
    Provider(LocalModel model) : value_(std::move(model)) {}
    Provider(MistralModel model) : value_(std::move(model)) {}
    Provider(OllamaModel model) : value_(std::move(model)) {}
    Provider(OpenAIModel model) : value_(std::move(model)) {}
    Provider(PerplexityModel model) : value_(std::move(model)) {}
    Provider(VelmoraModel model) : value_(std::move(model)) {}
    static Provider remote(Identifier deviceID, Provider provider);
    static Provider unsupported(JSON stored) { return Provider(Value(std::in_place_index<10>, std::move(stored))); }

    // The proxy with OpenAI "gpt-5-nano", and with Perplexity "sonar" for search.
    static Provider defaultProvider();
    static Provider defaultForSearch();

    const Value& value() const noexcept { return value_; }
    const Remote* remotePayload() const noexcept { return std::get_if<Remote>(&value_); }
    // The stored value of a provider this version does not know.
    const JSON* unsupportedValue() const noexcept { return std::get_if<JSON>(&value_); }
    Kind kind() const noexcept;
    // LM Studio, Ollama and on-device models; not a remote provider.
    bool isLocal() const noexcept;
    bool isRemote() const noexcept { return remotePayload() != nullptr; }
    // Claude, or the proxy with a Claude model; remote layers are not looked through.
    bool isClaudeProvider() const noexcept;
    // The first provider below the remote layers.
    const Provider& unwrappedProvider() const noexcept;

    // The text by which a Mac's sharing settings name an offered provider; none for remote and unsupported.
    std::optional<std::string> sharingID() const;
    // Log text.
    std::string description() const;

    // Capabilities, each of the provider below the remote layers.
    bool supportsToolCalling() const;
    std::vector<UTType> supportedImageUTTypes() const;
    bool supportsImageProcessing() const { return !supportedImageUTTypes().empty(); }
    bool isStreamingProvider() const;
    bool supportsStreaming() const { return isStreamingProvider(); }
    bool isReasoningProvider() const { return reasoningStartDelimiter() || reasoningEndDelimiter(); }
    std::optional<std::string_view> reasoningStartDelimiter() const;
    std::optional<std::string_view> reasoningEndDelimiter() const;
    bool supportsSearch() const;
    bool isLeastExpensive() const;
    bool hasMaximumContextLimit() const;
    // The same family's model of maximum context, while this one lacks the limit; never remote.
    std::optional<Provider> providerWithHigherContextLimit() const;

    // {"type": kind, "model": identifier}; a remote provider writes "device_id" and the innermost provider
    // under "provider"; unsupported writes its stored value unchanged.
    JSON toJSON() const;
    // Also reads the older forms keyed by family ({"openAI": {"model" or "_0": identifier}}); a value without
    // a known "type" or such a key becomes unsupported.
    static Provider fromJSON(const JSON& value);

    friend bool operator==(const Provider&, const Provider&) = default;
    std::size_t hash() const noexcept;

private:
    explicit Provider(Value value) : value_(std::move(value)) {}

    Value value_;
};

// The first least expensive provider in kind order (stable), else the first that is no reasoning provider,
// else the first; none for an empty list.
std::optional<SmartDocument::Provider> cheapestProvider(const std::vector<SmartDocument::Provider>& providers);
// The provider to use when the chosen one is not available: the first non-proxy provider with the maximum
// context limit, else the first non-proxy provider; else among the proxy's models OpenAI "gpt-5.4-nano",
// "gpt-5-nano", or the first least expensive; else the default.
SmartDocument::Provider fallbackProvider(const std::vector<SmartDocument::Provider>& providers);

}  // namespace quoril::Models

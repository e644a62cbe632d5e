#include "HTTPClient/Delegate/ErrorResponseDecoding.hpp"

#include <string>
#include <vector>

namespace quoril::HTTPClient {

namespace {

using Provider = Models::SmartDocument::Provider;
using Kind = Provider::Kind;
using Step = std::optional<HTTPErrorResponse> (*)(const JSON&);

template <typename Body>
std::optional<HTTPErrorResponse> attempt(const JSON& json) {
    try {
        return HTTPErrorResponse(Body::fromJSON(json));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<Step> rowOfKind(Kind kind) {
    switch (kind) {
        case Kind::claude: return {attempt<ClaudeAPI::ErrorResponse>, attempt<VelmoraHTTPErrorResponse>};
        case Kind::gemini: return {attempt<GeminiAPI::ErrorResponse>, attempt<VelmoraHTTPErrorResponse>};
        case Kind::mistral: return {attempt<MistralAPI::ErrorResponse>, attempt<VelmoraHTTPErrorResponse>};
        case Kind::openAI:
        case Kind::lmStudio: return {attempt<OpenAIAPI::ErrorResponse>, attempt<VelmoraHTTPErrorResponse>};
        case Kind::ollama:
            return {attempt<OllamaAPI::ErrorResponse>, attempt<OpenAIAPI::ErrorResponse>,
                    attempt<VelmoraHTTPErrorResponse>};
        case Kind::perplexity: return {attempt<PerplexityAPI::ErrorResponse>, attempt<VelmoraHTTPErrorResponse>};
        case Kind::velmora:
            return {attempt<ClaudeAPI::ErrorResponse>,     attempt<GeminiAPI::ErrorResponse>,
                    attempt<MistralAPI::ErrorResponse>,    attempt<OpenAIAPI::ErrorResponse>,
                    attempt<PerplexityAPI::ErrorResponse>, attempt<VelmoraHTTPErrorResponse>};
        case Kind::local:
        case Kind::remote:
        case Kind::unsupported: return {};
    }
    return {};
}

std::vector<Step> rowOfProvider(const Provider& provider) {
    const Provider& unwrapped = provider.unwrappedProvider();
    if (auto proxy = std::get_if<Models::VelmoraModel>(&unwrapped.value())) {
        switch (proxy->modelCase()) {
            case Models::VelmoraModel::Case::claude: return rowOfKind(Kind::claude);
            case Models::VelmoraModel::Case::gemini: return rowOfKind(Kind::gemini);
            case Models::VelmoraModel::Case::mistral: return rowOfKind(Kind::mistral);
            case Models::VelmoraModel::Case::openAI: return rowOfKind(Kind::openAI);
            case Models::VelmoraModel::Case::perplexity: return rowOfKind(Kind::perplexity);
            case Models::VelmoraModel::Case::unsupported: return {};
        }
    }
    const Kind kind = unwrapped.kind();
    return kind == Kind::velmora ? std::vector<Step>{} : rowOfKind(kind);
}

}  // namespace

std::optional<HTTPErrorResponse> decodeErrorResponse(const std::optional<Provider>& provider, Kind kind,
                                                     const Data& data) {
    const std::vector<Step> steps = provider ? rowOfProvider(*provider) : rowOfKind(kind);
    if (steps.empty()) return std::nullopt;
    JSON json;
    try {
        json = JSON::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (Step step : steps)
        if (auto response = step(json)) return response;
    return std::nullopt;
}

}  // namespace quoril::HTTPClient

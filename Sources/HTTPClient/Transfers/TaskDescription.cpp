#include "HTTPClient/Transfers/TaskDescription.hpp"

#include "JSON/JSON.hpp"

#include <vector>

namespace quoril::HTTPClient {

namespace {

constexpr std::string_view downloadPrefix = "download:";
constexpr std::string_view modelDownloadPrefix = "model-download:";
constexpr std::string_view smartDocumentUploadPrefix = "smart-document-upload:";
constexpr std::string_view uploadPrefix = "upload:";
constexpr std::string_view providerPrefix = "provider:";

std::optional<Identifier> identifier(std::string_view text) {
    try {
        return Identifier::fromBase64URLEncoded(text);
    } catch (const Identifier::Error&) {
        return std::nullopt;
    }
}

TaskDescription unknown() {
    return {TaskDescription::Unknown{}};
}

template <typename Case>
TaskDescription identified(std::string_view rest) {
    auto id = identifier(rest);
    return id ? TaskDescription{Case{*id}} : unknown();
}

TaskDescription smartDocumentUpload(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto piece = text.substr(0, end);
        if (!piece.empty()) pieces.push_back(piece);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (pieces.size() < 2 || pieces[1].size() < providerPrefix.size()) return unknown();
    auto id = identifier(pieces[0].substr(smartDocumentUploadPrefix.size()));
    auto kind = TaskDescription::Provider::kindFromRawValue(pieces[1].substr(providerPrefix.size()));
    if (!id || !kind) return unknown();
    std::optional<TaskDescription::Provider> provider;
    if (pieces.size() == 3 && pieces[2].size() >= providerPrefix.size()) {
        try {
            provider = TaskDescription::Provider::fromJSON(JSON::decode(pieces[2].substr(providerPrefix.size())));
        } catch (const std::exception&) {
            provider.reset();
        }
    }
    return {TaskDescription::SmartDocumentUpload{*id, *kind, std::move(provider)}};
}

}  // namespace

std::optional<std::string> TaskDescription::text() const {
    struct Writer {
        std::optional<std::string> operator()(const Download& d) const {
            return std::string(downloadPrefix) + d.id.description();
        }
        std::optional<std::string> operator()(const ModelDownload& m) const {
            return std::string(modelDownloadPrefix) + std::string(m.model.rawValue());
        }
        std::optional<std::string> operator()(const SmartDocumentUpload& s) const {
            auto text = std::string(smartDocumentUploadPrefix) + s.id.description() + "\n" +
                        std::string(providerPrefix) + std::string(Provider::rawValue(s.kind));
            if (s.provider) {
                // A provider that cannot be written leaves the third line out.
                try {
                    text += "\n" + std::string(providerPrefix) + s.provider->toJSON().encode();
                } catch (const std::exception&) {
                }
            }
            return text;
        }
        std::optional<std::string> operator()(const Upload& u) const {
            return std::string(uploadPrefix) + u.id.description();
        }
        std::optional<std::string> operator()(const Unknown&) const { return std::nullopt; }
    };
    return std::visit(Writer{}, value);
}

TaskDescription TaskDescription::parse(std::optional<std::string_view> text, TaskKind taskKind) {
    if (!text || text->empty()) return unknown();
    switch (taskKind) {
        case TaskKind::download:
            if (text->starts_with(downloadPrefix)) return identified<Download>(text->substr(downloadPrefix.size()));
            if (text->starts_with(modelDownloadPrefix)) {
                return {ModelDownload{Models::LocalModel::fromRawValue(text->substr(modelDownloadPrefix.size()))}};
            }
            return unknown();
        case TaskKind::upload:
            if (text->starts_with(smartDocumentUploadPrefix)) return smartDocumentUpload(*text);
            if (text->starts_with(uploadPrefix)) return identified<Upload>(text->substr(uploadPrefix.size()));
            return unknown();
        case TaskKind::data: return unknown();
    }
    return unknown();
}

}  // namespace quoril::HTTPClient

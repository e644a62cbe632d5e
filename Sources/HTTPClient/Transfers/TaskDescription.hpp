#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::HTTPClient {

// What a transfer task is, as the text every task carries says: the only way the client recognises its own
// transfers, also across a restart, so the text is a stored format.
struct TaskDescription {
    using Provider = Models::SmartDocument::Provider;

    struct Download {
        Identifier id;
        bool operator==(const Download&) const = default;
    };
    struct ModelDownload {
        Models::LocalModel model;
        bool operator==(const ModelDownload&) const = default;
    };
    struct SmartDocumentUpload {
        Identifier id;
        Provider::Kind kind;
        std::optional<Provider> provider;
        bool operator==(const SmartDocumentUpload&) const = default;
    };
    struct Upload {
        Identifier id;
        bool operator==(const Upload&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    // The kind of task that carries the text: a download task never reads as an upload, nor the reverse.
    enum class TaskKind { data, upload, download };

    std::variant<Download, ModelDownload, SmartDocumentUpload, Upload, Unknown> value;

    // "download:" id, "model-download:" model, "upload:" id, or the two or three lines of a smart-document upload;
    // none for unknown (the task keeps whatever text it had).
    std::optional<std::string> text() const;
    // Never fails: anything not of these forms is unknown.
    static TaskDescription parse(std::optional<std::string_view> text, TaskKind taskKind);

    bool operator==(const TaskDescription&) const = default;
};

}  // namespace quoril::HTTPClient

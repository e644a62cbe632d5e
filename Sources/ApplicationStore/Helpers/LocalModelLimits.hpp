#pragma once

#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <string>

namespace quoril::ApplicationStore {

// How much a model on this machine may read and write, by model and physical memory (bytes). The bounds are
// inclusive: exactly 16 GiB counts as "at or below 16 GiB". Unsupported models get 0 everywhere.
std::int64_t maxContextWordCount(const Models::LocalModel& model, std::int64_t memory);
std::int64_t maxInputTokenCount(const Models::LocalModel& model, std::int64_t memory);
std::int64_t maxOutputTokenCount(const Models::LocalModel& model, std::int64_t memory);

// The physical memory of this machine in bytes.
std::int64_t physicalMemory();

// One turn sealed on its own with a secret key: its JSON in the plain coder's form (dates as seconds since
// 2001-01-01, as streamed turns carry them), in a secret box.
Data encrypted(const Models::SmartDocument::Turn& turn, const Data& key);
struct DecryptedTurn {
    Models::SmartDocument::Turn turn;
    std::string json;  // the opened bytes as UTF-8 text; empty when they are not UTF-8
};
// Throws the opening error of a wrong key or damaged bytes, or the decoder's error.
DecryptedTurn decryptTurn(const Data& sealed, const Data& key);

}  // namespace quoril::ApplicationStore

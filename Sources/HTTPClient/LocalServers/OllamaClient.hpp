#pragma once

#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <vector>

namespace quoril::HTTPClient {

// The client of a Ollama server on this machine: the models the server last reported, and the request to
// ask it again.
struct OllamaClient {
    // The models of the client's current state, read without a request; empty while it knows no server.
    std::function<std::vector<Models::OllamaModel>()> models;
    // Asks for a new list; returns once the refresh has started.
    std::function<Task<void>()> refreshModels;

    // No server: no models, and refreshing completes at once.
    static OllamaClient noop();
};

}  // namespace quoril::HTTPClient

#include "Models/SmartDocuments/SmartDocumentTurn.hpp"

#include "Models/Coding/WireWriter.hpp"

#include <cstring>

namespace quoril::Models {

using namespace SmartDocumentCoding;

namespace {

using Turn = SmartDocument::Turn;
using Outputs = std::vector<SmartDocument::AssistantOutputOrTool>;

Identifier derivedIdentifier(const Identifier& id, std::string_view suffix) {
    Data bytes = id.data();
    bytes.insert(bytes.end(), suffix.begin(), suffix.end());
    return Identifier(bytes);
}

// Gemini signatures kept on tool calls by older documents belong to Gemini models only.
bool keepsGeminiSignatures(const SmartDocument::Provider& provider) {
    const SmartDocument::Provider& effective = provider.unwrappedProvider();
    if (effective.kind() == SmartDocument::Provider::Kind::gemini) return true;
    const auto* proxy = std::get_if<VelmoraModel>(&effective.value());
    return proxy && proxy->modelCase() == VelmoraModel::Case::gemini;
}

Outputs migratingToolCalls(Outputs outputs, const SmartDocument::Provider& provider) {
    const bool keeps = keepsGeminiSignatures(provider);
    for (auto& entry : outputs) {
        const SmartDocument::AssistantOutput* output = entry.assistant();
        if (!output || !output->toolCalls) continue;
        SmartDocument::AssistantOutput migrated = *output;
        for (auto& call : *migrated.toolCalls) call = call.migratingLegacySignature(keeps);
        entry = std::move(migrated);
    }
    return outputs;
}

// A "state" that does not read counts as absent.
std::optional<Turn::State> lenientState(const JSONReader& reader, DateForm form) {
    const JSON* state = reader.json().find("state");
    if (!state || state->isNull()) return std::nullopt;
    try {
        return Turn::State::fromJSON(*state, form);
    } catch (const Error&) {
        return std::nullopt;
    }
}

JSONReader nestedReader(const JSONReader& reader, std::string_view key, const JSON& value) {
    CodingPath path = reader.codingPath();
    path.emplace_back(key);
    return JSONReader(value, std::move(path));
}

Turn readCurrent(const JSONReader& reader, DateForm form) {
    Identifier id = reader.decode<Identifier>("id");
    Date date = readDate(reader, "date", form);
    auto provider = reader.decode<SmartDocument::Provider>("provider");
    auto systemPrompt = SmartDocument::SystemPrompt::fromText(reader.decode<std::string>("system_prompt"));
    auto input = reader.decodeIfPresent<SmartDocument::UserInput>("user_input");
    Outputs outputs = migratingToolCalls(reader.decode<Outputs>("outputs"), provider);
    auto state = lenientState(reader, form);
    return Turn(std::move(id), date, std::move(provider), std::move(systemPrompt), std::move(input), std::move(outputs),
                std::move(state));
}

// One user message with at most one answer, which carries the provider and the system prompt.
Turn readExchange(const JSONReader& reader, DateForm form) {
    Identifier id = reader.decode<Identifier>("id");
    const JSON& inputObject = reader.value("user_input");
    auto input = SmartDocument::UserInput::fromJSON(inputObject);
    Date date = readDate(nestedReader(reader, "user_input", inputObject), "date", form);

    SmartDocument::Provider provider = SmartDocument::Provider::defaultProvider();
    SmartDocument::SystemPrompt systemPrompt = SmartDocument::SystemPrompt::defaultPrompt();
    Outputs outputs;
    if (auto outputObject = reader.decodeIfPresent<JSON>("assistant_output")) {
        auto output = SmartDocument::AssistantOutput::fromJSON(*outputObject);
        JSONReader outputReader = nestedReader(reader, "assistant_output", *outputObject);
        provider = outputReader.decode<SmartDocument::Provider>("provider");
        systemPrompt = SmartDocument::SystemPrompt::fromText(outputReader.decode<std::string>("system_prompt"));
        outputs = migratingToolCalls({std::move(output)}, provider);
    }
    auto state = lenientState(reader, form);
    return Turn(std::move(id), date, std::move(provider), std::move(systemPrompt), std::move(input), std::move(outputs),
                std::move(state));
}

// An answer stored as a message of its own.
Turn readAssistantOutput(const JSONReader& reader, DateForm form) {
    Identifier id = reader.decode<Identifier>("id");
    Date date = readDate(reader, "date", form);
    auto provider = reader.decode<SmartDocument::Provider>("provider");
    auto systemPrompt = SmartDocument::SystemPrompt::fromText(reader.decode<std::string>("system_prompt"));
    SmartDocument::AssistantOutput output{id, reader.decode<std::string>("content"), std::nullopt, std::nullopt};
    Outputs outputs = migratingToolCalls({std::move(output)}, provider);
    auto state = lenientState(reader, form);
    return Turn(std::move(id), date, std::move(provider), std::move(systemPrompt), std::nullopt, std::move(outputs),
                std::move(state));
}

}  // namespace

SmartDocument::Turn::Turn(Identifier id, Date date, Provider provider, SystemPrompt systemPromptType,
                          std::optional<UserInput> input, std::vector<AssistantOutputOrTool> outputs,
                          std::optional<State> state)
    : id(std::move(id)),
      date(date),
      provider(std::move(provider)),
      systemPromptType(std::move(systemPromptType)),
      input(std::move(input)),
      outputs(std::move(outputs)),
      state(state                   ? std::move(*state)
            : this->outputs.empty() ? State::pending()
                                    : State::completed()) {}

Identifier SmartDocument::Turn::inputID() const {
    return derivedIdentifier(id, "-input");
}

Identifier SmartDocument::Turn::outputID() const {
    return derivedIdentifier(id, "-output");
}

JSON SmartDocument::Turn::toJSON(DateForm form) const {
    WireWriter writer;
    writer.put("type", JSON("turn")).put("id", id).put("date", dateJSON(date, form));
    writer.put("provider", provider.toJSON()).put("system_prompt", JSON(systemPrompt()));
    if (input) writer.put("user_input", input->toJSON());
    writer.put("outputs", arrayOf(outputs));
    if (state.stateCase() != State::Case::completed) writer.put("state", state.toJSON(form));
    return std::move(writer).json();
}

SmartDocument::Turn SmartDocument::Turn::fromJSON(const JSON& value, DateForm form) {
    JSONReader reader(value);
    const std::string type = reader.decode<std::string>("type");
    if (type == "turn") return readCurrent(reader, form);
    if (type == "user_assistant_exchange") return readExchange(reader, form);
    if (type == "assistant_output") return readAssistantOutput(reader, form);
    failAtType(reader, "Incorrect type: " + type + ", expected turn");
}

std::size_t SmartDocument::Turn::hash() const noexcept {
    return hashFields(id, date, provider, systemPromptType, input, outputs, state);
}

}  // namespace quoril::Models

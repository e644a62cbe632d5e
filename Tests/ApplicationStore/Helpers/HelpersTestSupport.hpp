#pragma once

#include "Localization/Localization.hpp"
#include "Localization/ResourceDirectory.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quoril::ApplicationStore::Testing {

using Models::Testing::identifier;

// The shipped English texts and a small German test localization, installed for one test.
class ShippedAndGermanTexts : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Localization::Localizations::shared();
        quoril::testing::TemporaryDirectory directory;
        auto english = Localization::resourceFile("Localization", "en.json");
        ASSERT_TRUE(english.has_value());
        std::filesystem::copy_file(*english, directory.path() / "en.json");
        std::filesystem::copy_file(std::filesystem::path(QUORIL_TEST_DATA) / "Localization" / "de.json",
                                   directory.path() / "de.json");
        Localization::Localizations::setShared(
            std::make_shared<const Localization::Localizations>(Localization::Localizations::load(directory.path())));
    }
    void TearDown() override { Localization::Localizations::setShared(previous_); }

private:
    std::shared_ptr<const Localization::Localizations> previous_;
};

inline Models::SmartDocument::Turn turn(
    const char* id, std::optional<std::string> input,
    std::vector<Models::SmartDocument::AssistantOutputOrTool> outputs = {},
    Models::SmartDocument::TurnState state = Models::SmartDocument::TurnState::pending()) {
    std::optional<Models::SmartDocument::UserInput> userInput;
    if (input)
        userInput =
            Models::SmartDocument::UserInput{Models::SmartDocument::User::account(identifier("dXNlcg")), *input};
    return Models::SmartDocument::Turn(
        identifier(id), Models::Testing::dateAt(1), Models::SmartDocument::Provider::defaultProvider(),
        Models::SmartDocument::SystemPrompt::defaultPrompt(), std::move(userInput), std::move(outputs), state);
}

}  // namespace quoril::ApplicationStore::Testing

#pragma once

#include "Localization/Localization.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace quoril::ApplicationStore::Testing {

// English texts that differ from their keys ("<key> text"), so a test sees that a key was localized.
class KnownTexts : public ::testing::Test {
protected:
    static std::string text(const std::string& key) { return key + " text"; }

    void SetUp() override {
        previous_ = Localization::Localizations::shared();
        Localization::Localizations::Table english;
        for (const char* key : keys) english[key] = text(key);
        english["process_activity_failure_reason_%@"] = "could not process %@";
        english["import_local_assets_error_description_%@"] = "could not import %@";
        english["email_already_exists_for_space_failure_reason_%@"] = "already in %@";
        english["email_already_exists_for_space_recovery_suggestion_%@"] = "use another address for %@";
        english["smart_document_rate_limit_error_alert_title"] = "%@ refused";
        english["smart_document_rate_limit_error_alert_message"] = "try %@";
        english["local_llm_gemma_3_4b_model_name"] = "Zeta 4B";
        english["local_llm_qwen_3_4b_model_name"] = "Alpha 4B";
        Localization::Localizations::setShared(std::make_shared<const Localization::Localizations>(
            std::map<std::string, Localization::Localizations::Table, std::less<>>{{"en", english}}));
    }
    void TearDown() override { Localization::Localizations::setShared(previous_); }

private:
    static constexpr const char* keys[] = {"generic_error_description",
                                           "generic_error_recovery",
                                           "sync_error_description",
                                           "sync_error_failure_reason",
                                           "sync_error_recovery",
                                           "sqlite_error_title",
                                           "unsupported_link_error_description",
                                           "unsupported_link_error_recovery",
                                           "connectivity_view_online_title",
                                           "connectivity_view_offline_title",
                                           "voice_recording_toast_title",
                                           "voice_recording_brainstorm_toast_title",
                                           "smart_document_rate_limit_error_alert_retry_button",
                                           "smart_document_rate_limit_error_alert_cancel_button",
                                           "email_already_exists_for_space_failure_reason",
                                           "email_already_exists_for_space_recovery_suggestion"};
    std::shared_ptr<const Localization::Localizations> previous_;
};

}  // namespace quoril::ApplicationStore::Testing

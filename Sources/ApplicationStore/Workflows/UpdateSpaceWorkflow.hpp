#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quoril::ApplicationStore {

struct UpdateSpaceWorkflowErrorTraits {
    // missingDependencies: the space or its timeline is missing.
    enum class Case { missingDependencies, missingSpaceKeyPair };
    static constexpr std::string_view domain = "UpdateSpaceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using UpdateSpaceWorkflowError = WorkflowError<UpdateSpaceWorkflowErrorTraits>;

// Changes a space as a whole and announces its new state with update_space, in one transaction.
struct UpdateSpaceWorkflow {
    static Task<void> update(bool isLocked, std::int64_t uiVersion, Identifier id,
                             std::shared_ptr<Database::Database> database);
    static Task<void> update(std::string name, std::int64_t uiVersion, Identifier id,
                             std::shared_ptr<Database::Database> database);
    static Task<void> update(Models::SpaceEncryptedMetadata encryptedMetadata, std::int64_t uiVersion, Identifier id,
                             std::shared_ptr<Database::Database> database);
    static Task<void> update(Models::Space::Theme theme, std::int64_t uiVersion, Identifier id,
                             std::shared_ptr<Database::Database> database);

    // Applies the change to a copy of the stored space; when the copy differs, queues update_space (sealed
    // metadata only when it changed) and writes the change with the UI version. When nothing differs, only
    // raises a lower stored UI version. Returns whether the space changed. Runs inside the caller's
    // transaction.
    static bool applyUpdate(SQLite::DatabaseProtocol& transaction, const Identifier& id,
                            const std::function<void(Models::Space&)>& change, std::int64_t uiVersion);
};

}  // namespace quoril::ApplicationStore

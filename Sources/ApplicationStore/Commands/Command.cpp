#include "ApplicationStore/Commands/Command.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore::Command {

void showError(const Perform& perform, std::exception_ptr error, std::string_view descriptionKey) {
    auto shown = std::make_exception_ptr(CommandError(std::move(error), Localization::localized(descriptionKey)));
    perform(iOSAppAction(iOSAppAction::ShowError{std::move(shown)}));
}

}  // namespace quoril::ApplicationStore::Command

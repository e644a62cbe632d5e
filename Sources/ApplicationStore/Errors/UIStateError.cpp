#include "ApplicationStore/Errors/UIStateError.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"

namespace quoril::ApplicationStore {

UIStateError::UIStateError(std::exception_ptr error)
    : innerError(std::move(error)), title(userReadableTitle(innerError)), message(userReadableMessage(innerError)) {
    if (title || message) return;
    const auto generic = AppError::genericError();
    title = userReadableTitle(generic);
    message = userReadableMessage(generic);
}

std::string UIStateError::id() const {
    const auto form = errorForm(innerError);
    return form.domain + " " + std::to_string(form.code);
}

std::string UIStateError::description() const {
    if (title) return *title;
    if (message) return *message;
    return id();
}

bool operator==(const UIStateError& left, const UIStateError& right) {
    return errorForm(left.innerError) == errorForm(right.innerError);
}

}  // namespace quoril::ApplicationStore

#include "FileSystem/Canceller.hpp"

namespace quoril {

std::shared_ptr<Canceller> Canceller::create() {
    return std::make_shared<Canceller>(Passkey{});
}

Canceller::~Canceller() {
    cancel();
}

void Canceller::cancel() {
    lock_.locked([this] {
        if (!onCancel_) return;
        onCancel_();
        onCancel_ = nullptr;
    });
}

void Canceller::setOnCancel(std::function<void()> handler) {
    lock_.locked([&] { onCancel_ = std::move(handler); });
}

}  // namespace quoril

#pragma once

namespace quoril::Models {

// One visitor made of several lambdas, for std::visit over a record's cases.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace quoril::Models

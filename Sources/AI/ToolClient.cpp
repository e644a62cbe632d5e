#include "AI/ToolClient.hpp"

namespace quoril::AI {

ToolClient ToolClient::noop() {
    return ToolClient{
        .tool = [](const std::string&) { return std::optional<Tool>(); },
        .toolNames = [](ToolGroup) { return std::set<std::string>(); },
    };
}

}  // namespace quoril::AI

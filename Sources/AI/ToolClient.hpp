#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace quoril::AI {

// Tools that share one grant: allowing any of them on a Mac allows the whole group.
enum class ToolGroup { calendar, files, mail, reminders, routines };

// A tool that conversations may run on a Mac, known by its name.
struct Tool {
    std::string name;
    std::optional<ToolGroup> group;

    friend bool operator==(const Tool&, const Tool&) = default;
};

// The tools this installation offers to conversations.
struct ToolClient {
    // The tool of that name, if this installation has one.
    std::function<std::optional<Tool>(const std::string& name)> tool;
    // The names of every tool of the group.
    std::function<std::set<std::string>(ToolGroup group)> toolNames;

    // Knows no tool: every lookup finds nothing, every group is empty.
    static ToolClient noop();
};

}  // namespace quoril::AI

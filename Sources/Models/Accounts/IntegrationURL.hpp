#pragma once

#include <string_view>

// Whether a link points at something one of the three connectors can describe. Each takes the URL's text;
// text that does not parse as a URL, or a URL without a host, matches nothing. Hosts and path segments are
// compared exactly (letter case included).
namespace quoril::Models::IntegrationURL {

// A channel or a message of a Slack workspace: <workspace>.slack.com/archives/C…[/p<digits>].
bool isSlack(std::string_view url);
// A GitHub repository (/owner/repo), or one of its pull requests or issues (/owner/repo/pull|issues/…/<integer>).
bool isGitHub(std::string_view url);
// A node of a Figma design: a "design" path segment and a first "node-id" query item that has a value.
bool isFigma(std::string_view url);
bool isSupported(std::string_view url);

}  // namespace quoril::Models::IntegrationURL

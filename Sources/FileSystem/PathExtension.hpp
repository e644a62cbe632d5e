#pragma once

#include <string>
#include <string_view>

namespace quoril {

// The path extension of a path's last component: the text after its last full stop; empty when there is
// none or the component starts with its only full stop (".profile").
std::string fileExtension(std::string_view path);

// The path without its extension and the full stop before it.
std::string deletingFileExtension(std::string_view path);

// The path with pathExtension joined to its last component by a full stop, unless it already carries that
// extension in any case ("Report.PDF" with "pdf" stays). An empty extension changes nothing.
std::string appendingPathExtension(std::string_view path, std::string_view pathExtension);

}  // namespace quoril

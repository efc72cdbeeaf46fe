// The only local files the opener hands to the desktop: the program's own pages in its
// temporary directory (the printed visit pages). Any other local file could be a program, a
// launcher entry or a folder that the desktop would run or show.
#pragma once

#include <filesystem>
#include <string_view>

namespace sanelo::groups::opener {

// Whether `url` has the scheme "file", in any letter case.
bool isFileAddress(std::string_view url);

// Whether `url` is "file://" (no host) followed by the absolute path, percent-encoded or not,
// of a regular file (not a link) whose name ends in ".html", directly in `tempDirectory`.
// An address with a query or a fragment, or whose decoding is not UTF-8 or makes a separator
// or a NUL byte, is none.
bool isOwnPageAddress(std::string_view url, const std::filesystem::path& tempDirectory);

}  // namespace sanelo::groups::opener

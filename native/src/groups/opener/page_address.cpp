/*
 * Recognises local file addresses by a case-insensitive "file:" prefix. It accepts a page only
 * when the address is a host-less file URL with no query or fragment, is decoded one component at
 * a time into valid UTF-8, and names a regular ".html" file directly inside the temporary
 * directory.
 */
#include "groups/opener/page_address.hpp"

#include <sys/stat.h>

#include <cctype>
#include <string>
#include <system_error>

#include "core/percent_decoding.hpp"

namespace sanelo::groups::opener {

bool isFileAddress(std::string_view url) {
    static constexpr std::string_view kScheme = "file:";
    if (url.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    return true;
}

bool isOwnPageAddress(std::string_view url, const std::filesystem::path& tempDirectory) {
    static constexpr std::string_view kNoHost = "file:///";
    if (!url.starts_with(kNoHost) || url.find_first_of("?#") != std::string_view::npos) return false;
    if (tempDirectory.empty()) return false;

    // Decoded one component at a time: an escaped separator must not make a new component.
    std::string path;
    std::string_view rest = url.substr(kNoHost.size() - 1);
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the separator
        const std::size_t end = rest.find('/');
        const std::string component = percentDecodeBytes(rest.substr(0, end));
        // A decoded "/" or NUL would split one component into several or cut the name short.
        if (component.find_first_of(std::string_view("/\0", 2)) != std::string::npos) return false;
        path += '/';
        path += component;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!isValidUtf8(path)) return false;

    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    // A name of five characters or fewer is only the suffix.
    if (name.size() <= 5 || !name.ends_with(".html")) return false;
    struct stat status {};
    // lstat does not follow links, so a link named ".html" is refused.
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::error_code error;
    // Both folders are made canonical, so links and a trailing separator do not matter, and a file
    // in a subfolder fails.
    const auto folder = std::filesystem::canonical(file.parent_path(), error);
    if (error) return false;
    const auto temp = std::filesystem::canonical(tempDirectory, error);
    return !error && folder == temp;
}

}  // namespace sanelo::groups::opener

/*
 * Maps a directory code to a folder path text. Most codes look up one platform known folder, the
 * App codes add the identifier beneath a user folder, and Resource uses the folder given at
 * construction. A missing folder yields Unavailable, and a code outside 1 to 23 yields UnknownCode
 * before any lookup.
 */
#include "groups/path/directory_resolver.hpp"

#include <optional>

namespace sanelo::groups::path {

using platform::KnownFolder;

// Relies on the codes being contiguous from Audio (1) to Template (23); a code added after
// Template needs this bound moved.
bool isDirectoryCode(std::int64_t code) {
    return code >= static_cast<std::int64_t>(DirectoryCode::Audio) &&
           code <= static_cast<std::int64_t>(DirectoryCode::Template);
}

DirectoryResolver::DirectoryResolver(const platform::KnownFolders& folders, std::filesystem::path resourceDirectory,
                                     std::string identifier)
    : folders_(folders), resourceDirectory_(std::move(resourceDirectory)), identifier_(std::move(identifier)) {}

std::expected<std::string, ResolveError> DirectoryResolver::resolve(std::int64_t code) const {
    // Checked before the cast below, so the switch sees only values it has a case for.
    if (!isDirectoryCode(code)) return std::unexpected(ResolveError::UnknownCode);
    auto known = [&](KnownFolder folder) { return folders_.find(folder); };
    auto ofApplication = [&](KnownFolder folder) -> std::optional<std::filesystem::path> {
        // Adds the identifier as one path part: Config at /home/ana/.config gives
        // /home/ana/.config/app.sanelo.test. A missing base stays missing.
        auto base = folders_.find(folder);
        if (!base) return std::nullopt;
        return *base / identifier_;
    };
    std::optional<std::filesystem::path> folder;
    switch (static_cast<DirectoryCode>(code)) {
        case DirectoryCode::Audio: folder = known(KnownFolder::Audio); break;
        case DirectoryCode::Cache: folder = known(KnownFolder::Cache); break;
        case DirectoryCode::Config: folder = known(KnownFolder::Config); break;
        case DirectoryCode::Data: folder = known(KnownFolder::Data); break;
        case DirectoryCode::LocalData: folder = known(KnownFolder::LocalData); break;
        case DirectoryCode::Document: folder = known(KnownFolder::Document); break;
        case DirectoryCode::Download: folder = known(KnownFolder::Download); break;
        case DirectoryCode::Picture: folder = known(KnownFolder::Picture); break;
        case DirectoryCode::Public: folder = known(KnownFolder::Public); break;
        case DirectoryCode::Video: folder = known(KnownFolder::Video); break;
        case DirectoryCode::Resource:
            // An empty resource directory leaves folder unset, so the answer is Unavailable.
            if (!resourceDirectory_.empty()) folder = resourceDirectory_;
            break;
        case DirectoryCode::Temp: {
            auto temp = known(KnownFolder::Temp);
            if (!temp) break;
            // Returns here rather than at the end so that a separator can be appended: /var/tmp
            // becomes /var/tmp/, while a text already ending in / is kept as it is.
            std::string text = temp->string();
            if (!text.ends_with('/')) text += '/';
            return text;
        }
        case DirectoryCode::AppConfig: folder = ofApplication(KnownFolder::Config); break;
        case DirectoryCode::AppData: folder = ofApplication(KnownFolder::Data); break;
        case DirectoryCode::AppLocalData: folder = ofApplication(KnownFolder::LocalData); break;
        case DirectoryCode::AppCache: folder = ofApplication(KnownFolder::Cache); break;
        case DirectoryCode::AppLog:
            folder = ofApplication(KnownFolder::Data);
            // Logs sit under the application's data folder, such as
            // /home/ana/.local/share/app.sanelo.test/logs.
            if (folder) *folder /= "logs";
            break;
        case DirectoryCode::Desktop: folder = known(KnownFolder::Desktop); break;
        case DirectoryCode::Executable: folder = known(KnownFolder::Executable); break;
        case DirectoryCode::Font: folder = known(KnownFolder::Font); break;
        case DirectoryCode::Home: folder = known(KnownFolder::Home); break;
        case DirectoryCode::Runtime: folder = known(KnownFolder::Runtime); break;
        case DirectoryCode::Template: folder = known(KnownFolder::Template); break;
    }
    if (!folder) return std::unexpected(ResolveError::Unavailable);
    return folder->string();
}

}  // namespace sanelo::groups::path

// The small interfaces the portable shell needs from the operating system. The Linux layer
// under platform/linux implements them; tests substitute their own.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sanelo::platform {

// Runs work on the UI thread, the only thread that touches windows and web views.
// Thread contract: post() may be called from any thread.
class UiThread {
public:
    virtual ~UiThread() = default;
    virtual void post(std::function<void()> work) = 0;
};

// The user's known folders of this platform.
enum class KnownFolder {
    Audio, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video,
    Desktop, Executable, Font, Home, Runtime, Template,
    // The roaming application-data folder (the per-user configuration folder on Linux).
    RoamingAppData,
    // The temporary directory; its path ends with the separator.
    Temp,
};

// Thread contract: thread-safe (reads the environment the process started with).
class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    // nullopt when this platform has no such folder for the user.
    virtual std::optional<std::filesystem::path> find(KnownFolder folder) const = 0;
};

// Opens an address or file with the desktop's default handler for it. It never starts a
// program that the caller names: a page could name one it wrote itself.
// Thread contract: thread-safe; returns once the launch was handed to the system.
class Opener {
public:
    virtual ~Opener() = default;
    virtual std::expected<void, std::string> open(const std::string& target) = 0;
};

// Starts processes.
// Thread contract: thread-safe.
class Processes {
public:
    virtual ~Processes() = default;
    // Starts `program` with `arguments`, detached from this process.
    virtual std::expected<void, std::string> spawnDetached(const std::string& program,
                                                           const std::vector<std::string>& arguments) = 0;
    // The path of the running executable.
    virtual std::expected<std::filesystem::path, std::string> currentExecutable() const = 0;
    // The arguments this process was started with (without the program name).
    virtual std::vector<std::string> currentArguments() const = 0;
};

// The services a command group may use, owned by the shell for the whole run.
struct Services {
    UiThread& ui;
    KnownFolders& folders;
    Opener& opener;
    Processes& processes;
};

}  // namespace sanelo::platform

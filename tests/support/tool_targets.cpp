// SPDX-License-Identifier: MIT
#include "tool_targets.h"

#if !defined(_WIN32)

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "tool_process.h"

namespace test {

namespace fs = std::filesystem;

// Writes to skip only on failure, so the caller must pass a valid pointer. A name already taken in
// dir fails too and is reported the same way.
std::string makeDeviceNode(const fs::path& dir, const std::string& name, Device device, std::string* skip) {
    // Linux's numbers for the null and the full device (major 1, minors 3 and 7).
    const dev_t number = makedev(1, device == Device::Null ? 3 : 7);
    const fs::path path = dir / name;
    // The process umask still applies to 0666, so the node may end up with fewer permission bits.
    if (::mknod(path.c_str(), S_IFCHR | 0666, number) != 0) {
        *skip = std::string("no device node can be made here (") + std::strerror(errno) +
                "; only root may make one), and the system's own is never written to";
        return {};
    }
    return path.string();
}

ProgramCopy copyProgramForUser(const std::string& program, const std::string& launcher, const fs::path& libraryDir,
                               const fs::path& into, unsigned uid) {
    ProgramCopy copy;
    if (!fs::exists("/usr/bin/setpriv")) {
        copy.skip = "setpriv is not there to change the user";
        return copy;
    }
    std::error_code error;
    // Opens only this folder, not its parents, which is why the probe below still has to run.
    fs::permissions(into, fs::perms(0755), error);
    const fs::path programCopy = into / fs::path(program).filename();
    fs::copy_file(program, programCopy, fs::copy_options::overwrite_existing, error);
    // Every shared library beside the codec's, under each of its names.
    for (const auto& entry : fs::directory_iterator(libraryDir, error)) {
        const std::string name = entry.path().filename().string();
        // The search matches libx.so as well as libx.so.1. A symbolic link to a library counts as
        // a regular file here and is copied as a full file under the link's name.
        if (name.find(".so") != std::string::npos && fs::is_regular_file(entry.path()))
            fs::copy_file(entry.path(), into / name, fs::copy_options::overwrite_existing, error);
    }
    if (error) {
        copy.skip = "the program could not be copied into " + into.string() + ": " + error.message();
        return copy;
    }
    copy.program = programCopy.string();
    const std::string id = std::to_string(uid);
    // Searched before the build tree's RUNPATH, which that user may not enter.
    copy.shellBefore = "LD_LIBRARY_PATH=" + shellQuoted(into.string()) + " setpriv --reuid=" + id +
                       " --regid=" + id + " --clear-groups ";
    // Tries the whole chain once: change of user, launcher, libraries and folder access. On
    // failure program and shellBefore stay filled, so callers must look at skip.
    const std::string probe = copy.shellBefore + launcher + " " + shellQuoted(copy.program) + " --version >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0)
        copy.skip = "user " + id + " cannot run the copy in " + into.string() +
                    " (is the temporary folder inside one that user cannot enter?)";
    return copy;
}

}  // namespace test

#endif

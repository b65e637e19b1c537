// SPDX-License-Identifier: MIT
#include "output.h"

#include <cerrno>
#include <system_error>

#include "commands.h"
#include "images.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// How OUT gets its bytes: Straight and Descriptor are opened in place, while Replace writes a
// temporary file that takes the target's name in finish().
enum class Destination { Straight, Descriptor, Replace };

// The defaults describe a name that does not exist yet: replace it, with no old file to check.
struct Resolved {
    Destination destination = Destination::Replace;
    fs::path target;       // the final target, after every link
    bool exists = false;   // a regular file is there
};

// The portable condition is taken first because the raw value belongs to the platform (a Windows
// error number there), while xsys_errorFromErrno() expects an errno value.
int32_t resultFromError(const std::error_code& error) {
    return xsys_errorFromErrno(error.default_error_condition().value());
}

// What a failed look at OUT says: the system's words where the result code
// would only say that a call failed.
std::string describeError(const std::error_code& error) {
    if (error.default_error_condition() == std::errc::too_many_symbolic_link_levels)
        return "too many levels of symbolic links";
    return describeResult(resultFromError(error));
}

// Follows `out` through its links to what it finally names, as the kernel
// would: at most kMaxLinks links, none that its rule for shared folders
// refuses. On failure `why` holds the diagnostic.
int32_t resolveOutput(const Argument& out, Resolved* resolved, std::string* why) {
    fs::path path = nativePath(out);
    // Link 0 to link 40 makes 41 looks, so a chain of 40 links still reaches its target on the
    // last look; a 41st link ends in ELOOP.
    for (int link = 0; link <= kMaxLinks; ++link) {
        std::error_code error;
        // Looks at the name itself, not through it, so that each link can be checked before it is
        // followed.
        const fs::file_status status = fs::symlink_status(path, error);
        resolved->target = path;
        switch (status.type()) {
            case fs::file_type::not_found:
                if (isDescriptorFolder(path)) {
                    *why = "no such open descriptor";
                    return XSYS_E_NOTFOUND;
                }
                // A missing name is no failure: the new file will be created there.
                return 0;
            case fs::file_type::regular: resolved->exists = true; return 0;
            case fs::file_type::directory: *why = "is a directory"; return XSYS_E_ISDIRECTORY;
            case fs::file_type::symlink: break;
            default:
                if (error) {
                    *why = describeError(error);
                    return resultFromError(error);
                }
                resolved->destination = Destination::Straight;
                return 0;
        }
        // Tested before the link is read, because the text of a descriptor link may be no path at
        // all, such as `pipe:[123]` on Linux.
        if (isDescriptorLink(path)) {
            resolved->destination = Destination::Descriptor;
            return 0;
        }
        if (int32_t rc = checkLinkMayBeFollowed(path, why); rc < 0) return rc;
        const fs::path next = fs::read_symlink(path, error);
        if (error) {
            *why = describeError(error);
            return resultFromError(error);
        }
        // A relative link counts from the folder that holds it: /a/b/link leading to ../c.bmp
        // becomes /a/b/../c.bmp.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    *why = "too many levels of symbolic links";
    return xsys_errorFromErrno(ELOOP);
}

std::string folderOf(const Argument& target) {
    const fs::path parent = nativePath(target).parent_path();
    return parent.empty() ? std::string(".") : argumentFromNative(parent).text;
}

}  // namespace

// Follows links, unlike resolveOutput(), and reports no error: a type that cannot be found out
// counts as Missing.
PathKind pathKind(const Argument& path) {
    std::error_code error;
    const fs::file_status status = fs::status(nativePath(path), error);
    switch (status.type()) {
        case fs::file_type::regular: return PathKind::Regular;
        case fs::file_type::directory: return PathKind::Directory;
        case fs::file_type::fifo: return PathKind::Fifo;
        case fs::file_type::not_found:
        case fs::file_type::none:
        case fs::file_type::unknown: return PathKind::Missing;
        default: return PathKind::Other;
    }
}

// An Output dropped before finish() leaves no temporary file behind; after finish() there is
// nothing left to discard.
Output::~Output() { discard(); }

int32_t Output::open(const Argument& out, bool toTerminal, std::string* why) {
    target_ = out;
    if (out.text == "-") {
        file_ = stdout;
        isStandardOutput_ = true;
        setBinaryMode(file_);
        return refuseTerminal(out, toTerminal, why);
    }
    // Twice at most: a name that stood for a device, FIFO or socket but opened
    // as a regular file was changed meanwhile, and is looked at again.
    for (int look = 0; look < 2; ++look) {
        Resolved resolved;
        if (int32_t rc = resolveOutput(out, &resolved, why); rc < 0) return rc;
        const Argument target = argumentFromNative(resolved.target);
        if (resolved.destination == Destination::Replace)
            return openReplacement(target, resolved.exists, why);
        StraightTarget opened;
        // Nothing may be truncated yet: if the name turns out to be a regular file, its old
        // content has to last until the replacement is complete.
        if (int32_t rc = openWithoutTruncating(target, resolved.destination == Destination::Descriptor,
                                               &opened, why);
            rc < 0) {
            if (why->empty()) *why = describeResult(rc);
            return rc;
        }
        if (!opened.regular) {
            file_ = opened.file;
            return refuseTerminal(out, toTerminal, why);
        }
        if (!opened.fileName.empty()) return openReplacement(argumentFromUtf8(opened.fileName), true, why);
    }
    *why = "changed from a device, FIFO or socket to a regular file while it was opened; "
           "not written";
    return XSYS_E_FAIL;
}

// The check on a file written straight, once it is open.
int32_t Output::refuseTerminal(const Argument& path, bool toTerminal, std::string* why) {
    if (toTerminal || !isTerminal(file_)) return 0;
    *why = std::string(path.text == "-" ? "standard output" : "it") +
           " is a terminal: image bytes go to one only with -f";
    discard();
    return XSYS_E_INVALIDARG;
}

int32_t Output::openReplacement(const Argument& target, bool targetExists, std::string* why) {
    // The name after all links, so that finish() replaces the file they lead to and leaves the
    // links alone.
    target_ = target;
    if (targetExists) {
        // Asked explicitly because renaming over a file needs rights to its folder, on POSIX, and
        // would not notice that the file itself is read-only.
        if (int32_t rc = checkWritable(target); rc < 0) {
            *why = describeResult(rc);
            return rc;
        }
    }
    const int32_t rc = createTemporaryBeside(target, targetExists, &temporary_, &file_);
    if (rc < 0) {
        *why = "cannot create a file in " + folderOf(target) + ": " + describeResult(rc);
        return rc;
    }
    // Set only once the file exists, as discard() removes temporary_ on the strength of this flag.
    hasTemporary_ = true;
    return 0;
}

int32_t Output::closeFile() {
    std::FILE* file = file_;
    // Cleared before closing, so a discard() after a failure cannot close the same FILE twice.
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    if (isStandardOutput_) return flushed ? 0 : BMP_E_WRITE;
    const bool closed = std::fclose(file) == 0;
    return flushed && closed ? 0 : BMP_E_WRITE;
}

// Called once, after a successful open(). The order matters: closing first puts the buffered bytes
// into the file, so that its measured size is complete and a write error stops the replacement. On
// failure the temporary file goes and the target is not replaced.
int32_t Output::finish() {
    int32_t rc = closeFile();
    if (rc >= 0 && hasTemporary_) {
        std::error_code error;
        length_ = fs::file_size(nativePath(temporary_), error);
        rc = error ? resultFromError(error) : replaceFile(temporary_, target_);
    }
    if (rc < 0) {
        discard();
        return rc;
    }
    // Copied before the flag is cleared. Clearing it then keeps the destructor from removing a
    // name that no longer belongs to this object.
    replaced_ = hasTemporary_;
    hasTemporary_ = false;
    return rc;
}

// May be called repeatedly, since each step resets what it acted on. Standard output is only let
// go, not closed, because main still flushes it.
void Output::discard() {
    if (file_ != nullptr && !isStandardOutput_) (void)std::fclose(file_);
    file_ = nullptr;
    if (hasTemporary_) removeTemporary(temporary_);
    hasTemporary_ = false;
}

}  // namespace tool

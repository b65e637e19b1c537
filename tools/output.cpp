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

// Straight opens OUT itself, Descriptor goes through openDescriptorLink, and Replace writes a
// temporary that finish() renames over the target.
enum class Destination { Straight, Descriptor, Replace };

struct Resolved {
    Destination destination = Destination::Replace;
    fs::path target;       // the final target, after every link
    bool exists = false;   // a regular file is there
};

// The default condition turns a system-specific code, such as a Win32 error, into the errno value
// that xsys_errorFromErrno takes.
int32_t resultFromError(const std::error_code& error) {
    return xsys_errorFromErrno(error.default_error_condition().value());
}

// Follows `out` through its links to what it finally names.
int32_t resolveOutput(const Argument& out, Resolved* resolved) {
    fs::path path = nativePath(out);
    // Pass 0 looks at OUT itself and pass 40 at the path behind the 40th link; if that is a link
    // too, the loop runs out and gives ELOOP.
    for (int link = 0; link <= kMaxLinks; ++link) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        resolved->target = path;
        switch (status.type()) {
            // A dangling link ends here as well: the file will be created where the link points,
            // with exists still false.
            case fs::file_type::not_found: return 0;
            case fs::file_type::regular: resolved->exists = true; return 0;
            case fs::file_type::directory: return XSYS_E_ISDIRECTORY;
            case fs::file_type::symlink: break;
            default:
                if (error) return resultFromError(error);
                resolved->destination = Destination::Straight;
                return 0;
        }
        // Tested before read_symlink, because the text of a descriptor link need not be a path, as
        // with "pipe:[123]".
        if (isDescriptorLink(path)) {
            resolved->destination = Destination::Descriptor;
            return 0;
        }
        const fs::path next = fs::read_symlink(path, error);
        if (error) return resultFromError(error);
        // A relative link counts from the folder that holds it: /a/b pointing to c gives /a/c.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return xsys_errorFromErrno(ELOOP);
}

std::string folderOf(const Argument& target) {
    const fs::path parent = nativePath(target).parent_path();
    return parent.empty() ? std::string(".") : argumentFromNative(parent).text;
}

}  // namespace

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

Output::~Output() { discard(); }

int32_t Output::open(const Argument& out, bool toTerminal, std::string* why) {
    target_ = out;
    if (out.text == "-") {
        // stdout belongs to the whole program, so isStandardOutput_ keeps closeFile and discard
        // from closing it.
        file_ = stdout;
        isStandardOutput_ = true;
        setBinaryMode(file_);
        return openStraight(out, toTerminal, why);
    }
    Resolved resolved;
    if (int32_t rc = resolveOutput(out, &resolved); rc < 0) {
        *why = rc == XSYS_E_ISDIRECTORY ? "is a directory" : describeResult(rc);
        return rc;
    }
    if (resolved.destination == Destination::Descriptor) {
        if (int32_t rc = openDescriptorLink(argumentFromNative(resolved.target), &file_); rc < 0) {
            *why = describeResult(rc);
            return rc;
        }
        return openStraight(out, toTerminal, why);
    }
    if (resolved.destination == Destination::Straight) {
        if (int32_t rc = openFile(out.path, L"wb", &file_); rc < 0) {
            *why = describeResult(rc);
            return rc;
        }
        return openStraight(out, toTerminal, why);
    }
    return openReplacement(argumentFromNative(resolved.target), resolved.exists, why);
}

// The checks on a file written straight, once it is open.
int32_t Output::openStraight(const Argument& path, bool toTerminal, std::string* why) {
    if (toTerminal || !isTerminal(file_)) return 0;
    *why = std::string(path.text == "-" ? "standard output" : "it") +
           " is a terminal: image bytes go to one only with -f";
    discard();
    return XSYS_E_INVALIDARG;
}

// target_ becomes the resolved file, so the rename in finish() replaces that file and leaves the
// links to it in place.
int32_t Output::openReplacement(const Argument& target, bool targetExists, std::string* why) {
    target_ = target;
    if (targetExists) {
        // On POSIX a rename needs write access to the folder, not to the file, so without this
        // check a read-only target would be replaced.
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
    hasTemporary_ = true;
    return 0;
}

// file_ is cleared first, so a discard after a failed close cannot close the same FILE twice. A
// failed flush still goes on to fclose, which releases the descriptor.
int32_t Output::closeFile() {
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    if (isStandardOutput_) return flushed ? 0 : BMP_E_WRITE;
    const bool closed = std::fclose(file) == 0;
    return flushed && closed ? 0 : BMP_E_WRITE;
}

// Call it once, after an open that succeeded, since closeFile needs a non-null file_. The close
// comes before the rename, so the target is replaced only when all bytes were accepted.
int32_t Output::finish() {
    int32_t rc = closeFile();
    if (rc >= 0 && hasTemporary_) {
        std::error_code error;
        // Measured after the close, when no byte is left in the stdio buffer, and before the
        // rename takes the temporary's name away.
        length_ = fs::file_size(nativePath(temporary_), error);
        rc = error ? resultFromError(error) : replaceFile(temporary_, target_);
    }
    if (rc < 0) {
        discard();
        return rc;
    }
    // Set also when the target did not exist before. Clearing hasTemporary_ then stops the
    // destructor from removing a temporary that has already become the target.
    replaced_ = hasTemporary_;
    hasTemporary_ = false;
    return rc;
}

// Each step clears the state it acted on, so a second call, such as the destructor's after a
// failed finish(), does nothing.
void Output::discard() {
    if (file_ != nullptr && !isStandardOutput_) (void)std::fclose(file_);
    file_ = nullptr;
    if (hasTemporary_) removeTemporary(temporary_);
    hasTemporary_ = false;
}

}  // namespace tool

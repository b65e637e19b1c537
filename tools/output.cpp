// SPDX-License-Identifier: MIT
#include "output.h"

#include <system_error>

#include "commands.h"
#include "images.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace tool {

PathKind pathKind(const Argument& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(nativePath(path), error);
    switch (status.type()) {
        case std::filesystem::file_type::regular: return PathKind::Regular;
        case std::filesystem::file_type::directory: return PathKind::Directory;
        case std::filesystem::file_type::fifo: return PathKind::Fifo;
        case std::filesystem::file_type::not_found:
        case std::filesystem::file_type::none:
        case std::filesystem::file_type::unknown: return PathKind::Missing;
        default: return PathKind::Other;
    }
}

std::string pathProblem(const Argument& path, PathUse use) {
    if (use == PathUse::Output && path.text == "-") return {};
    if (!path.pathValid) return describeResult(XSYS_E_NAMEINVALID);
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Directory) return "is a directory";
    if (use == PathUse::Input && kind == PathKind::Other) return "is not a regular file";
    return {};
}

Output::~Output() { discard(); }

int32_t Output::open(const Argument& out) {
    out_ = out;
    if (out.text == "-") {
        file_ = stdout;
        isStandardOutput_ = true;
        setBinaryMode(file_);
        return 0;
    }
    const PathKind kind = pathKind(out);
    if (kind == PathKind::Fifo || kind == PathKind::Other) return openFile(out.path, L"wb", &file_);
    const int32_t rc = createFileBeside(out, &temporary_, &file_);
    hasTemporary_ = rc >= 0;
    return rc;
}

int32_t Output::closeFile() {
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    if (isStandardOutput_) return flushed ? 0 : BMP_E_WRITE;
    const bool closed = std::fclose(file) == 0;
    return flushed && closed ? 0 : BMP_E_WRITE;
}

int32_t Output::finish() {
    int32_t rc = closeFile();
    if (rc >= 0 && hasTemporary_) {
        std::error_code error;
        length_ = std::filesystem::file_size(nativePath(temporary_), error);
        rc = error ? xsys_errorFromErrno(error.default_error_condition().value())
                   : replaceFile(temporary_, out_);
    }
    if (rc < 0) {
        discard();
        return rc;
    }
    replaced_ = hasTemporary_;
    hasTemporary_ = false;
    return rc;
}

void Output::discard() {
    if (file_ != nullptr && !isStandardOutput_) (void)std::fclose(file_);
    file_ = nullptr;
    if (hasTemporary_) removeFile(temporary_);
    hasTemporary_ = false;
}

}  // namespace tool

/*
 * Reads a file by opening its path once and asking that descriptor what it is: OpenRegularFile
 * passes the descriptor to CheckOpenedFile, which keeps it only for a regular file and else
 * records a TReadFault, and ReadOpenedFile reads it within a byte bound.
 */
#include "OsFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Path errors read as Missing, the refusals OpenBeneath gives as Refused, and EACCES, EIO and
// anything not listed as Unreadable.
TReadFault FaultOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG: return TReadFault::Missing;
        case EXDEV:
        case ELOOP: return TReadFault::Refused;
        case EISDIR:
        case ENXIO:
        case ENODEV: return TReadFault::NotRegular;
        default: return TReadFault::Unreadable;
    }
}

}  // namespace

bool IsRegularFile(const std::string& osPath) {
    struct stat info {};
    return ::stat(osPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadFaultText(TReadFault fault) {
    switch (fault) {
        case TReadFault::None: return {};
        case TReadFault::Missing: return "файла нет";
        case TReadFault::Refused: return "книге не разрешено читать этот файл";
        case TReadFault::NotRegular: return "это не обычный файл";
        case TReadFault::TooLarge: return "файл слишком велик";
        case TReadFault::Unreadable: return "файл не читается";
    }
    return {};
}

TOpenedFile CheckOpenedFile(int fd, int errorOfOpen) {
    TOpenedFile opened;
    if (fd < 0) {
        opened.Fault = FaultOfErrno(errorOfOpen);
        return opened;
    }
    // Owned at once so the descriptor is closed on every path; a fault resets File below.
    opened.File = TFileDescriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        opened.Fault = TReadFault::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        opened.Fault = TReadFault::NotRegular;
    } else {
        opened.Size = static_cast<std::uintmax_t>(info.st_size);
        return opened;
    }
    opened.File = TFileDescriptor();
    return opened;
}

TOpenedFile OpenRegularFile(const std::string& osPath) {
    // An empty path is Missing without a call to open.
    if (osPath.empty()) return CheckOpenedFile(-1, ENOENT);
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // errno is taken right after open and is used only when fd is negative.
    return CheckOpenedFile(fd, errno);
}

std::optional<std::string> ReadOpenedFile(const TOpenedFile& file, std::uintmax_t maxBytes, TReadFault& fault) {
    fault = file.Fault;
    if (!file) return std::nullopt;
    // The size fstat gave is checked first: with maxBytes 10, a 12-byte file fails before any
    // read.
    if (file.Size > maxBytes) {
        fault = TReadFault::TooLarge;
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.Size));
    char chunk[64 * 1024];
    // From the start, whoever read it before; a file that grows past the bound is refused too.
    for (off_t at = 0;;) {
        // pread at an explicit offset neither uses nor moves the descriptor's own position.
        const ssize_t got = ::pread(file.File.Get(), chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fault = TReadFault::Unreadable;
            return std::nullopt;
        }
        // End of file; a file that shrank since the open yields fewer bytes.
        if (got == 0) break;
        // bytes.size() never exceeds maxBytes, so the subtraction cannot wrap: with maxBytes 100
        // and 90 bytes held, a 20-byte chunk is refused.
        if (static_cast<std::uintmax_t>(got) > maxBytes - bytes.size()) {
            fault = TReadFault::TooLarge;
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return bytes;
}

std::optional<std::string> ReadWholeFile(const std::string& osPath, std::uintmax_t maxBytes, TReadFault& fault) {
    return ReadOpenedFile(OpenRegularFile(osPath), maxBytes, fault);
}

std::optional<std::string> ReadWholeFile(const std::string& osPath, std::uintmax_t maxBytes) {
    TReadFault fault = TReadFault::None;
    return ReadWholeFile(osPath, maxBytes, fault);
}

unsigned long long RaiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // When setrlimit fails, the old soft limit is the one returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

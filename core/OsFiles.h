#pragma once
// Small helpers for files named by OS paths, shared by every layer. A file is read by opening
// it once (never blocking on a pipe or device), asking the open file what it is and reading
// from that descriptor: no path is checked and then opened again by name.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "TFileDescriptor.h"

// Only regular files count (symbolic links followed): a folder is no document, and a pipe or a
// device could block a read. Never throws. For a yes or no only: a read opens the file itself.
bool IsRegularFile(const std::string& osPath);

// Owner of a stdio stream: closes it when it goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Why a file was not opened or read.
enum class TReadFault {
    None,
    Missing,     // nothing at the path
    Refused,     // outside what may be read, or reached through a link that leads out of it
    NotRegular,  // a folder, a pipe, a device, a socket
    TooLarge,    // over the size the reader allows
    Unreadable,  // no right to read it, or an input/output error
};

// The words a message uses for a fault, in Russian for the reader ("" for None).
std::string ReadFaultText(TReadFault fault);

// A file opened for reading, checked to be a regular file; Fault says why not otherwise.
struct TOpenedFile {
    TFileDescriptor File;
    TReadFault Fault = TReadFault::None;
    std::uintmax_t Size = 0;  // as fstat gave it when opened
    explicit operator bool() const { return Fault == TReadFault::None; }
};

// Opens with O_RDONLY | O_NONBLOCK | O_CLOEXEC (links followed) and checks with fstat that it
// is a regular file. For the program's own files and files the reader named.
TOpenedFile OpenRegularFile(const std::string& osPath);
// The same for a descriptor opened by other means: it is kept only when it is a regular file;
// errorOfOpen is errno when fd is negative.
TOpenedFile CheckOpenedFile(int fd, int errorOfOpen);

// All bytes of an opened file, read from its descriptor; nothing (and the fault) when it holds
// more than maxBytes or a read fails. The descriptor stays open.
std::optional<std::string> ReadOpenedFile(const TOpenedFile& file, std::uintmax_t maxBytes, TReadFault& fault);

// The bytes of a regular file; nothing when it is missing, is no regular file, cannot be read
// or holds more than maxBytes. Never throws (but on memory exhaustion).
std::optional<std::string> ReadWholeFile(const std::string& osPath, std::uintmax_t maxBytes = UINTMAX_MAX);
// The same, with the fault when it fails.
std::optional<std::string> ReadWholeFile(const std::string& osPath, std::uintmax_t maxBytes, TReadFault& fault);

// Raises the soft limit of open files to the hard one, once at start: a search across many
// books holds many files open. Returns the soft limit in force; never throws.
unsigned long long RaiseOpenFileLimit();

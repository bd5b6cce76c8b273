#pragma once
// Owner of a file descriptor: closed when it goes. Moves, never copies.
#include <unistd.h>

#include <utility>

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : Fd(fd) {}
    ~TFileDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        if (this != &other) {
            if (Fd >= 0) ::close(Fd);
            Fd = std::exchange(other.Fd, -1);
        }
        return *this;
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return Fd; }
    bool IsValid() const { return Fd >= 0; }
    // Hands the descriptor over to a new owner.
    int Release() { return std::exchange(Fd, -1); }
    // Reports a failed close.
    bool Close() { return ::close(std::exchange(Fd, -1)) == 0; }

private:
    int Fd = -1;
};

// Files in and out on plain POSIX calls, so that every failure is seen and none destroys a file.
#include "system/file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "system/memory.h"
#include "system/posix/file_calls.h"

namespace zelkon::sys {

namespace posix {

namespace {

FileCalls systemCalls() {
    return FileCalls{
        [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); },
        [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
        [](int fd) { return ::fsync(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](char* pathTemplate) { return ::mkostemp(pathTemplate, O_CLOEXEC); },
    };
}

}  // namespace

FileCalls& fileCalls() {
    static FileCalls calls = systemCalls();
    return calls;
}

void resetFileCalls() { fileCalls() = systemCalls(); }

}  // namespace posix

namespace {

using posix::fileCalls;

[[noreturn]] void fail(FileOp op, int err) { throw FileFailure(op, std::strerror(err)); }
[[noreturn]] void failRead() { throw FileFailure(FileOp::Read, {}); }
[[noreturn]] void failWrite() { throw FileFailure(FileOp::Write, {}); }

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes the descriptor unless it was handed over with release().
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Removes a file on scope exit unless dismissed: the temporary file of a failed replace, or a file that a
// failed save created itself.
class RemoveGuard {
public:
    explicit RemoveGuard(std::string path) : path_(std::move(path)) {}
    ~RemoveGuard() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    RemoveGuard(const RemoveGuard&) = delete;
    RemoveGuard& operator=(const RemoveGuard&) = delete;
    void dismiss() { path_.clear(); }

private:
    std::string path_;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the program; while this
// lives the signal is held back so that write() reports EPIPE, and a signal it caused is consumed.
class SigpipeHold {
public:
    SigpipeHold() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &old_);
    }
    ~SigpipeHold() {
        if (!pendingBefore_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t pipeOnly;
                sigemptyset(&pipeOnly);
                sigaddset(&pipeOnly, SIGPIPE);
                const timespec zero{0, 0};
                while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

private:
    sigset_t old_;
    bool pendingBefore_ = false;
};

// Hands bytes to one descriptor, continuing short writes and checking each one.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd), write_(fileCalls().write) {}

    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t done = write_(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), SSIZE_MAX));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) failWrite();
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
    }

private:
    int fd_;
    std::function<ssize_t(int, const void*, std::size_t)> write_;
};

void closeChecked(FdGuard& fd) {
    if (::close(fd.release()) != 0 && errno != EINTR) failWrite();
}

std::string canonicalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

using Content = std::function<void(ByteSink&)>;

// Replaces the regular file target (the file itself, links resolved) by a complete new copy: a temporary
// file in the same folder is written, flushed to disk and given the old file's mode, owner and group,
// then renamed over the old one. Returns false, having written nothing, when the folder takes no new
// file, so that the caller writes in place instead.
bool replaceFile(const std::string& target, const struct stat& old, const Content& content) {
    const std::string folder = folderOf(target);
    std::string temp = folder + "/.zelkon-XXXXXX";
    const int rawFd = fileCalls().createTemp(temp.data());
    if (rawFd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
        fail(FileOp::Create, errno);
    }
    FdGuard fd(rawFd);
    RemoveGuard removeTemp(temp);

    // Owner first: changing it may clear set-id bits, which the mode then restores.
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        // Not permitted for an ordinary user giving away a file; the file is then the user's own.
    }
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) fail(FileOp::Create, errno);

    FdSink sink(fd.get());
    content(sink);
    if (fileCalls().fsync(fd.get()) != 0) failWrite();
    closeChecked(fd);
    if (fileCalls().rename(temp.c_str(), target.c_str()) != 0) fail(FileOp::Create, errno);
    removeTemp.dismiss();

    // Make the rename itself durable; a failure here no longer puts the content at risk.
    const int dirFd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Writes straight into the file at path, creating it (mode 0666 less the umask) if it does not exist.
void writeInPlace(const std::string& path, bool existed, const Content& content) {
    const int rawFd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (rawFd < 0) fail(FileOp::Create, errno);
    FdGuard fd(rawFd);
    // A file this save created is removed again if the save fails; through a dangling link that is the
    // link's new target, not the link.
    RemoveGuard removeCreated(existed ? std::string() : canonicalPath(path));

    struct stat st {};
    const bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    {
        SigpipeHold holdSigpipe;
        FdSink sink(fd.get());
        content(sink);
    }
    if (regular && fileCalls().fsync(fd.get()) != 0) failWrite();
    closeChecked(fd);
    removeCreated.dismiss();
}

// Sizes the buffer to n bytes. A large buffer is first advised for huge pages: touching a 100 MB buffer
// page by page costs more than reading the file into it.
void growBuffer(std::string& bytes, std::size_t n) {
    reserveHuge(bytes, n);
    bytes.resize(n);
}

}  // namespace

std::string readFile(const std::string& path) {
    const int rawFd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (rawFd < 0) fail(FileOp::Open, errno);
    FdGuard fd(rawFd);

    struct stat st {};
    const bool statOk = ::fstat(fd.get(), &st) == 0;
    // Linux opens a directory for reading; it is no file to load.
    if (statOk && S_ISDIR(st.st_mode)) fail(FileOp::Open, EISDIR);

    // The size only sizes the buffer: the file may grow or shrink while it is read, and pipes have none.
    // One block to spare lets the read that finds the end go without growing the buffer.
    const std::size_t expected =
        statOk && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::string bytes;
    growBuffer(bytes, expected + kReadBlock);
    std::size_t used = 0;
    const auto& read = fileCalls().read;
    for (;;) {
        if (bytes.size() - used < kReadBlock) growBuffer(bytes, std::max(bytes.size() * 2, used + kReadBlock));
        const ssize_t got = read(fd.get(), bytes.data() + used, kReadBlock);
        if (got < 0) {
            if (errno == EINTR) continue;
            failRead();
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

void saveFile(const std::string& path, const Content& content) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Nothing there yet (or a dangling link): create it. Other stat failures show up at open.
        const bool missing = errno == ENOENT;
        writeInPlace(path, !missing, content);
        return;
    }
    // A single-link regular file is replaced whole; a link resolves to the file it names, so the link
    // stays. FIFOs, devices and files with more names than this one must keep their identity.
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && replaceFile(canonicalPath(path), st, content)) return;
    writeInPlace(path, true, content);
}

}  // namespace zelkon::sys

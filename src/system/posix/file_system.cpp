// Files in and out on plain POSIX calls, so that every failure is seen and none destroys a file.
#include "system/file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "system/posix/file_calls.h"
#include "system/read_relay.h"

namespace zelkon::sys {

namespace posix {

namespace {

// The first number after `key` in a file of "key value" lines (/proc/meminfo, memory.stat), or -1.
long long numberAfter(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
    }
    return -1;
}

// The single number in a file (a cgroup's limit or usage); -1 when it is missing or says "max".
long long numberIn(const std::string& file) {
    std::ifstream in(file);
    long long value = -1;
    if (!(in >> value)) return -1;
    return value;
}

// What is left under a cgroup's memory limit, or SIZE_MAX when no limit applies. Version 2 names the
// group as "0::/path"; version 1 as "N:memory:/path" (inside a container often the mount's root).
std::size_t cgroupRoom() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::size_t room = SIZE_MAX;
    auto consider = [&room](const std::string& limitFile, const std::string& usageFile) {
        const long long limit = numberIn(limitFile);
        const long long usage = numberIn(usageFile);
        if (limit <= 0 || usage < 0) return false;
        room = std::min(room, limit > usage ? static_cast<std::size_t>(limit - usage) : std::size_t{0});
        return true;
    };
    while (std::getline(in, line)) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (controllers.empty()) {
            consider("/sys/fs/cgroup" + group + "/memory.max", "/sys/fs/cgroup" + group + "/memory.current");
        } else if (controllers == "memory") {
            const std::string base = "/sys/fs/cgroup/memory";
            if (!consider(base + group + "/memory.limit_in_bytes", base + group + "/memory.usage_in_bytes"))
                consider(base + "/memory.limit_in_bytes", base + "/memory.usage_in_bytes");
        }
    }
    return room;
}

// Memory the program can still take: the least of what the system has available, what the process's
// address-space and data limits leave, and what its cgroup's limit leaves.
std::size_t systemAvailableMemory() {
    std::size_t room = SIZE_MAX;
    const long long kib = numberAfter("/proc/meminfo", "MemAvailable:");
    if (kib >= 0) {
        room = static_cast<std::size_t>(kib) * 1024;
    } else {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            room = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    }
    // statm: total program size and data + stack, in pages.
    std::size_t vmPages = 0, dataPages = 0, ignored = 0;
    {
        std::ifstream statm("/proc/self/statm");
        statm >> vmPages >> ignored >> ignored >> ignored >> ignored >> dataPages;
    }
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto underLimit = [&](int resource, std::size_t usedPages) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
        const std::size_t used = usedPages * pageSize;
        room = std::min(room, limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur - used) : 0);
    };
    underLimit(RLIMIT_AS, vmPages);
    underLimit(RLIMIT_DATA, dataPages);
    return std::min(room, cgroupRoom());
}

int reserveRoom(int fd, off_t size) {
    int err;
#if defined(__linux__)
    // fallocate itself, not posix_fallocate: where the file system cannot reserve, glibc would emulate it
    // by writing into the file, and the caller wants to know instead.
    do err = ::fallocate(fd, 0, 0, size) == 0 ? 0 : errno;
    while (err == EINTR);
#else
    err = ::posix_fallocate(fd, 0, size);
#endif
    if (err == 0) return 0;
    errno = err;
    return -1;
}

// Names an unnamed file through /proc (any user may), or directly where /proc is missing (which takes
// the right to open files by descriptor, root's).
int linkUnnamedFile(int fd, const char* path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
#if defined(AT_EMPTY_PATH)
    return ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
#else
    return -1;
#endif
}

FileCalls systemCalls() {
    return FileCalls{
        [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); },
        [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
        [](int fd) { return ::fsync(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](char* pathTemplate) { return ::mkostemp(pathTemplate, O_CLOEXEC); },
        [](const char* folder) {
#if defined(O_TMPFILE)
            return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
            (void)folder;
            errno = EOPNOTSUPP;
            return -1;
#endif
        },
        linkUnnamedFile,
        reserveRoom,
        [](int fd, const char* name, const void* value, std::size_t size) {
            return ::fsetxattr(fd, name, value, size, 0);
        },
        systemAvailableMemory,
    };
}

}  // namespace

FileCalls& fileCalls() {
    static FileCalls calls = systemCalls();
    return calls;
}

void resetFileCalls() {
    fileCalls() = systemCalls();
}

}  // namespace posix

namespace {

using posix::fileCalls;

[[noreturn]] void fail(FileOp op, int err) {
    throw FileFailure(op, std::strerror(err));
}
[[noreturn]] void failRead() {
    throw FileFailure(FileOp::Read, {});
}
[[noreturn]] void failWrite() {
    throw FileFailure(FileOp::Write, {});
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Files are opened without waiting (a FIFO's open would otherwise wait for the other side); once open,
// reads and writes wait as usual.
void makeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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
    void reset(std::string path) { path_ = std::move(path); }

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

// Hands bytes to one descriptor, continuing short writes and checking each one. It takes at most the
// size it was promised: the room reserved for the file covers no more.
class FdSink final : public ByteSink {
  public:
    FdSink(int fd, std::uint64_t size) : fd_(fd), size_(size), write_(fileCalls().write) {}

    void write(std::string_view bytes) override {
        if (bytes.size() > size_ - written_) failWrite();
        while (!bytes.empty()) {
            const ssize_t done = write_(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), SSIZE_MAX));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) failWrite();
            bytes.remove_prefix(static_cast<std::size_t>(done));
            written_ += static_cast<std::uint64_t>(done);
        }
    }
    std::uint64_t written() const { return written_; }
    // The content wrote everything it promised.
    void checkComplete() const {
        if (written_ != size_) failWrite();
    }

  private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t written_ = 0;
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

// Errors that say this folder, file system or path takes no new file here, so that the file is written
// in place instead: no permission, read-only, no inode or block left, a path too long for the new name.
bool takesNoNewFile(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT ||
           err == ENAMETOOLONG;
}

// Errors of a rename that only a write in place gets round: the target is a mount point (a file bound
// over another, as containers do with /etc/hosts), lies on another file system than its folder's, or
// belongs to another user in a sticky folder (/tmp), where only its owner may replace it.
bool renameImpossible(int err) {
    return err == EBUSY || err == EXDEV || err == ENAMETOOLONG || err == EPERM;
}

// Makes room for the new bytes in the open regular file `old` describes before anything of it is
// overwritten: the whole range [0, size), since the holes of a sparse file take new blocks as well.
// Returns whether the file grew. On failure the file's bytes are as they were.
bool reserveForInPlace(int fd, const struct stat& old, std::uint64_t size) {
    if (size == 0) return false;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) fail(FileOp::Create, EFBIG);
    const bool grows = size > static_cast<std::uint64_t>(old.st_size);
    if (fileCalls().reserve(fd, static_cast<off_t>(size)) == 0) return grows;
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) {
        // A reservation that failed half way may have grown the file.
        if (grows && ::ftruncate(fd, old.st_size) != 0) failWrite();
        fail(FileOp::Create, err);
    }
    // The file system cannot reserve: the free space against the blocks the file lacks is the best check
    // there is. It does not promise the room (another program may take it first), so a full disk can
    // still cut such a write short.
    const std::uint64_t allocated = static_cast<std::uint64_t>(old.st_blocks) * 512;
    struct statvfs vfs {};
    if (size > allocated && ::fstatvfs(fd, &vfs) == 0) {
        const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        if (free < size - allocated) fail(FileOp::Create, ENOSPC);
    }
    return false;
}

// Writes straight into the open file fd. The old bytes were not cut off at open: a regular file first
// gets room for the new size, then the new bytes go over the old ones and only then is the file cut to
// its new size and flushed. A failure before the first byte is written leaves the old file as it was.
void writeInPlace(int fd, std::uint64_t size, const Content& content) {
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool grew = regular && reserveForInPlace(fd, st, size);
    FdSink sink(fd, size);
    try {
        SigpipeHold holdSigpipe;
        content(sink);
        sink.checkComplete();
    } catch (...) {
        // The room reserved beyond the old end goes again; a file that cannot be cut back has changed.
        if (grew && sink.written() == 0 && ::ftruncate(fd, st.st_size) != 0) failWrite();
        throw;
    }
    if (regular) {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) failWrite();
        if (fileCalls().fsync(fd) != 0) failWrite();
    }
}

// Creates the missing file at path (mode 0666 less the umask) and writes it; a failed save removes it
// again. Through a dangling link the file is the link's new target, and that is what is removed.
void createAndWrite(const std::string& path, std::uint64_t size, const Content& content) {
    const int rawFd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (rawFd < 0) fail(FileOp::Create, errno);
    FdGuard fd(rawFd);
    RemoveGuard removeCreated(canonicalPath(path));
    makeBlocking(fd.get());
    writeInPlace(fd.get(), size, content);
    closeChecked(fd);
    removeCreated.dismiss();
}

// The bytes of an open file, from its start, as content for another write.
Content copyOf(int fd, std::uint64_t size) {
    return [fd, size](ByteSink& sink) {
        std::vector<char> block(std::size_t{1} << 20);
        for (std::uint64_t at = 0; at < size;) {
            const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) failWrite();  // the copy is ours: losing bytes of it is a failed write
            sink.write(std::string_view(block.data(), static_cast<std::size_t>(got)));
            at += static_cast<std::uint64_t>(got);
        }
    };
}

// Copies every extended attribute of the file at from (user attributes, ACLs, security labels) to the
// open file fd. False when one cannot be read or set.
bool copyAttributes(const std::string& from, int fd) {
    ssize_t listSize = ::listxattr(from.c_str(), nullptr, 0);
    if (listSize < 0) return errno == ENOTSUP;  // a file system without attributes has none to lose
    std::vector<char> names(static_cast<std::size_t>(listSize) + 1);
    listSize = ::listxattr(from.c_str(), names.data(), names.size());
    if (listSize < 0) return false;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + listSize; name += std::strlen(name) + 1) {
        const ssize_t valueSize = ::getxattr(from.c_str(), name, nullptr, 0);
        if (valueSize < 0) return false;
        value.resize(static_cast<std::size_t>(valueSize) + 1);
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0) return false;
        if (fileCalls().setAttribute(fd, name, value.data(), static_cast<std::size_t>(got)) != 0)
            return false;
    }
    return true;
}

// A name for a new file in folder that nothing has yet: ".zelkon-" and six letters or digits.
std::string freshName(const std::string& folder) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                   (static_cast<std::uint64_t>(::getpid()) << 32));
    std::string name = folder + "/.zelkon-";
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        name += letters[(state >> 33) % (sizeof letters - 1)];
    }
    return name;
}

// Replaces the regular file target (the file itself, links resolved) by a complete new copy: a new file
// in the same folder gets the old file's mode, owner, group and attributes, takes the content, is
// flushed to disk and is then renamed over the old one. Where the system allows, the new file has no
// name until just before the rename, so a kill part way leaves nothing behind. Returns false, having run
// nothing of content, when the file must be written in place instead; once the content is written and
// only the rename is refused, the copy is written in place here, through written, the old file opened for
// writing, which this then closes.
bool replaceFile(const std::string& target, const struct stat& old, std::uint64_t size,
                 const Content& content, FdGuard& written) {
    const std::string folder = folderOf(target);
    std::string temp;
    int rawFd = fileCalls().createUnnamed(folder.c_str());
    const bool unnamed = rawFd >= 0;
    if (!unnamed) {
        temp = folder + "/.zelkon-XXXXXX";
        rawFd = fileCalls().createTemp(temp.data());
        if (rawFd < 0) {
            if (takesNoNewFile(errno)) return false;
            fail(FileOp::Create, errno);
        }
    }
    FdGuard fd(rawFd);
    RemoveGuard removeTemp(temp);

    // Owner first: changing it may clear set-id bits, which the mode then restores. A new file that
    // cannot belong to the old one's owner and group (an ordinary user saving another's file, or a group
    // the user is not in) would give the file away; the old file is written in place instead.
    struct stat made {};
    if (::fstat(fd.get(), &made) != 0) fail(FileOp::Create, errno);
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) fail(FileOp::Create, errno);
    // An attribute that cannot go with the new file would be lost by the rename; the old file keeps them.
    if (!copyAttributes(target, fd.get())) return false;
    if (size > 0 && fileCalls().reserve(fd.get(), static_cast<off_t>(size)) != 0) {
        // Room for a whole new copy is short; the old file's own room may still take the new text.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;
    }

    FdSink sink(fd.get(), size);
    content(sink);
    sink.checkComplete();
    if (fileCalls().fsync(fd.get()) != 0) failWrite();

    if (unnamed) {
        for (int attempt = 0;; ++attempt) {
            std::string name = freshName(folder);
            if (fileCalls().linkUnnamed(fd.get(), name.c_str()) == 0) {
                temp = std::move(name);
                break;
            }
            if (errno == EEXIST && attempt < 100) continue;
            if (takesNoNewFile(errno)) {
                writeInPlace(written.get(), size, copyOf(fd.get(), size));
                closeChecked(written);
                return true;
            }
            fail(FileOp::Create, errno);
        }
        removeTemp.reset(temp);
    }
    if (fileCalls().rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (!renameImpossible(err)) fail(FileOp::Create, err);
        ::unlink(temp.c_str());
        removeTemp.dismiss();
        writeInPlace(written.get(), size, copyOf(fd.get(), size));
        closeChecked(written);
        return true;
    }
    removeTemp.dismiss();
    // The content is on disk (fsync succeeded), so closing can no longer lose any of it.
    ::close(fd.release());

    // Make the rename itself durable; a failure here no longer puts the content at risk.
    const int dirFd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

[[noreturn]] void failNoMemory() {
    fail(FileOp::Open, ENOMEM);
}

// Gives the buffer room for n bytes without writing them. Not advised for huge pages: where a virtual
// machine hands free memory back to its host, a fresh 2 MiB page costs the host's faults on all of it,
// and reading a 1 GB file measured three times slower with the advice than without.
void reserveRoom(std::string& bytes, std::size_t n) {
    try {
        bytes.reserve(n);
    } catch (const std::bad_alloc&) {
        failNoMemory();
    } catch (const std::length_error&) {
        failNoMemory();
    }
}

void reserveRoom(PageBuffer& bytes, std::size_t n) {
    try {
        bytes.reserve(n);
    } catch (const std::bad_alloc&) {
        failNoMemory();
    }
}

template <class Buffer>
Buffer readInto(const std::string& path, const ReadProgress& progress, const ReadArrived& arrived) {
    const int rawFd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (rawFd < 0) fail(FileOp::Open, errno);
    FdGuard fd(rawFd);
    // A FIFO opened without a writer now reads as empty at once; with a writer, reads wait for its data
    // until it closes.
    makeBlocking(fd.get());

    struct stat st {};
    const bool statOk = ::fstat(fd.get(), &st) == 0;
    // Linux opens a directory for reading; it is no file to load.
    if (statOk && S_ISDIR(st.st_mode)) fail(FileOp::Open, EISDIR);

    // The bytes may take half of the memory the program can still have: the lines' records, the
    // editor's work and everything else need the rest. An endless source (a device that never ends)
    // stops there instead of taking the whole machine.
    const std::size_t limit = fileCalls().availableMemory() / 2;
    // The size only sizes the buffer: the file may grow or shrink while it is read, and pipes have none.
    // One block to spare lets the read that finds the end go without growing the buffer.
    const std::size_t expected =
        statOk && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected > limit) failNoMemory();
    Buffer bytes;
    reserveRoom(bytes, std::min(expected + kReadBlock, limit));
    std::size_t used = 0;
    const auto& read = fileCalls().read;
    // Made after the buffer, so that it is gone, with nothing left running, before the buffer goes.
    ReadRelay relay(arrived, expected);
    const std::size_t block = relay.threaded() ? kRelayReadBlock : kReadBlock;
    for (;;) {
        if (bytes.capacity() - used < kReadBlock) {
            if (used + kReadBlock > limit) failNoMemory();
            relay.moving();
            reserveRoom(bytes, std::min(std::max(bytes.capacity() * 2, used + kReadBlock), limit));
        }
        // Only the block about to be read is zeroed, inside the room reserved: it is still in the cache
        // when the read overwrites it, where zeroing the whole buffer first would write it all twice.
        const std::size_t room = std::min(block, bytes.capacity() - used);
        bytes.resize(used + room);
        const ssize_t got = read(fd.get(), bytes.data() + used, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            failRead();
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (progress) progress(used, expected);
        relay.read(bytes.data(), used);
    }
    relay.finish(bytes.data(), used);
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::string readFile(const std::string& path, const ReadProgress& progress, const ReadArrived& arrived) {
    return readInto<std::string>(path, progress, arrived);
}

PageBuffer readFilePages(const std::string& path, const ReadProgress& progress, const ReadArrived& arrived) {
    return readInto<PageBuffer>(path, progress, arrived);
}

void saveFile(const std::string& path, std::uint64_t size, const Content& content) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Nothing there yet (or a dangling link): create it.
        if (errno != ENOENT) fail(FileOp::Create, errno);
        createAndWrite(path, size, content);
        return;
    }
    // A save may do only what opening the file for writing may: the file's own permission is asked once,
    // before a byte is written, by that open (without O_CREAT, which sticky folders may refuse, and
    // without cutting the file). The descriptor serves a write in place.
    const int rawFd = openRetrying(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (rawFd < 0) fail(FileOp::Create, errno);  // a FIFO without a reader: ENXIO
    FdGuard fd(rawFd);
    makeBlocking(fd.get());
    if (::fstat(fd.get(), &st) != 0) fail(FileOp::Create, errno);
    // A single-link regular file is replaced whole; a link resolves to the file it names, so the link
    // stays. FIFOs, devices and files with more names than this one must keep their identity.
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && replaceFile(canonicalPath(path), st, size, content, fd))
        return;
    writeInPlace(fd.get(), size, content);
    closeChecked(fd);
}

}  // namespace zelkon::sys

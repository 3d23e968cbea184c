// Reading and writing text files through the POSIX implementation: the error messages, and reads and saves
// that fail part way (the system calls replaced to make them fail), on FIFOs, mounts and full disks. The
// byte format, the same on every platform, is in file_io_test.cpp.
#include "editor/core/file_io.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/errors.h"
#include "private_mounts.h"
#include "scratch_files.h"
#include "system/posix/file_calls.h"

namespace fs = std::filesystem;
using namespace zelkon::editor;
// The system calls under the file operations, replaced to make them fail.
using zelkon::sys::posix::FileCalls;
using zelkon::sys::posix::fileCalls;
using zelkon::sys::posix::resetFileCalls;
using zelkon::testing::readBytes;
using zelkon::testing::ScratchDir;
using zelkon::testing::writeBytes;

namespace {

std::vector<std::string> linesOf(const LineStore& store) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < store.count(); ++i) out.emplace_back(store.line(i));
    return out;
}

LineStore storeOf(const std::vector<std::string>& lines) {
    LineStore store;
    store.insertMany(0, lines, ChangeState::None);
    return store;
}

std::string message(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& e) {
        return e.what();
    }
    return "(no error)";
}

ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Makes a system call fail with err.
template <class... Args>
auto failingWith(int err) {
    return [err](Args...) {
        errno = err;
        return -1;
    };
}

using zelkon::testing::privateMountNamespace;

// A scratch folder per test, and the system's own calls restored afterwards.
class FileIo : public ::testing::Test {
  protected:
    void TearDown() override {
        resetFileCalls();
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
    // Names in the folder, to see that no temporary file was left behind.
    std::vector<std::string> entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> entries() const { return entries(dir_); }
    // A small tmpfs (options as for mount -o) at the new folder `name` in a private mount namespace; empty
    // when mounted, else the reason the machine refused, for the test to skip with.
    std::string mountTmpfs(const std::string& name, const std::string& options) {
        if (auto why = privateMountNamespace(); !why.empty()) return "no private mount namespace: " + why;
        const fs::path at = dir_ / name;
        fs::create_directory(at);
        if (::mount("zelkon-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("mounting a tmpfs: ") + std::strerror(errno);
        mounts_.push_back(at);
        return {};
    }
    std::string bindMount(const fs::path& from, const fs::path& onto) {
        if (auto why = privateMountNamespace(); !why.empty()) return "no private mount namespace: " + why;
        if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("bind mount: ") + std::strerror(errno);
        mounts_.push_back(onto);
        return {};
    }

    ScratchDir scratch_{"zelkon-file-io"};
    const fs::path dir_ = scratch_.path();
    std::vector<fs::path> mounts_;
};

std::string crlfAll(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Reads and writes that move only a few bytes at a time must give the same result: a CR LF pair split
// between two reads is still one end, and a short write is continued, not lost.
TEST_F(FileIo, ShortReadsAndWritesLoseNothing) {
    fileCalls().read = [](int fd, void* buf, std::size_t n) {
        return ::read(fd, buf, std::min<std::size_t>(n, 3));
    };
    fileCalls().write = [](int fd, const void* buf, std::size_t n) {
        return ::write(fd, buf, std::min<std::size_t>(n, 5));
    };
    writeBytes(dir_ / "in", "ab\r\ncd\re\r\n\nfgh");
    LineStore store = readLines((dir_ / "in").string());
    EXPECT_EQ(linesOf(store), (std::vector<std::string>{"ab", "cd", "e", "", "fgh"}));
    writeLines((dir_ / "in").string(), store);
    EXPECT_EQ(readBytes(dir_ / "in"), "ab\r\ncd\r\ne\r\n\r\nfgh\r\n");
}

// A large file, whose lines are cut beside the read, gives the lines that cutting its bytes whole gives,
// breaks across the steps handed over included; also when it grows while read, so that the buffer moves
// under the cut, and when its reads come in odd pieces.
TEST_F(FileIo, LargeFileIsCutLikeItsWholeBytesEvenWhenItGrowsWhileRead) {
    std::mt19937 rng(3);
    const auto text = [&](std::size_t size) {
        const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
        std::string bytes;
        while (bytes.size() < size) bytes += std::string(rng() % 120, 'w') + ends[rng() % 5];
        bytes.resize(size);
        // A CR LF across every MiB: where the bytes are handed over.
        for (std::size_t at = std::size_t{1} << 20; at < size; at += std::size_t{1} << 20) {
            bytes[at - 1] = '\r';
            bytes[at] = '\n';
        }
        return bytes;
    };
    const std::string first = text((std::size_t{9} << 20) + 77);
    const std::string added = text(std::size_t{21} << 20);
    const fs::path path = dir_ / "big";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        writeBytes(path, first);
        bool grown = false;
        fileCalls().read = [&](int fd, void* buf, std::size_t n) -> ssize_t {
            if (round == 1 && !grown) {
                grown = true;
                std::ofstream(path, std::ios::binary | std::ios::app) << added;
            }
            return ::read(fd, buf, round == 2 ? std::min<std::size_t>(n, 1000 + rng() % 9000) : n);
        };
        const LineStore store = readLines(path.string());
        resetFileCalls();
        LineStore whole;
        whole.assign(readBytes(path), SplitRule::File);
        ASSERT_EQ(store.count(), whole.count());
        EXPECT_EQ(linesOf(store), linesOf(whole));
        EXPECT_EQ(store.byteCount(), whole.byteCount());
        EXPECT_EQ(store.checkInvariants(), "");
        EXPECT_EQ(round == 1, readBytes(path).size() > first.size());
    }
}

TEST_F(FileIo, OpenAndCreateErrorsNameThePathAndTheSystemReason) {
    const std::string missing = (dir_ / "missing.txt").string();
    const std::string folder = dir_.string();
    const std::string inMissingFolder = (dir_ / "nope" / "x.txt").string();
    const LineStore one = storeOf({"a"});
    EXPECT_EQ(message([&] { readLines(missing); }),
              "Unable to open file \"" + missing + "\": No such file or directory");
    EXPECT_EQ(message([&] { readLines(folder); }), "Unable to open file \"" + folder + "\": Is a directory");
    EXPECT_EQ(message([&] { writeLines(folder, one); }),
              "Unable to create file \"" + folder + "\": Is a directory");
    EXPECT_EQ(message([&] { writeLines(inMissingFolder, one); }),
              "Unable to create file \"" + inMissingFolder + "\": No such file or directory");
}

TEST_F(FileIo, ReadErrorPartWayIsReportedAndKeepsTheEditorsDocument) {
    writeBytes(dir_ / "big", std::string(3 * kReadBlock, 'z'));
    int calls = 0;
    fileCalls().read = [&](int fd, void* buf, std::size_t n) -> ssize_t {
        if (++calls == 2) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buf, n);
    };
    Editor editor;
    editor.setText("keep\r\nme");
    EXPECT_EQ(message([&] { editor.loadFromFile((dir_ / "big").string()); }), "Stream read error");
    EXPECT_EQ(editor.text(), "keep\r\nme\r\n");
}

// Each way a save can fail part way: the old file stays byte for byte, and no temporary file is left.
TEST_F(FileIo, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    struct FailCase {
        const char* name;
        std::function<void(FileCalls&)> inject;
        std::string message;
    };
    const std::string path = (dir_ / "doc.txt").string();
    std::vector<FailCase> cases = {
        {"disk full after some bytes",
         [](FileCalls& c) {
             auto budget = std::make_shared<std::size_t>(70000);
             c.write = [budget](int fd, const void* buf, std::size_t n) -> ssize_t {
                 if (*budget == 0) {
                     errno = ENOSPC;
                     return -1;
                 }
                 const ssize_t done = ::write(fd, buf, std::min(n, *budget));
                 if (done > 0) *budget -= static_cast<std::size_t>(done);
                 return done;
             };
         },
         "Stream write error"},
        {"write fails at once",
         [](FileCalls& c) {
             c.write = [](int, const void*, std::size_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
         },
         "Stream write error"},
        {"fsync fails",
         [](FileCalls& c) {
             c.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "Stream write error"},
        {"rename fails", [](FileCalls& c) { c.rename = failingWith<const char*, const char*>(EIO); },
         "Unable to create file \"" + path + "\": Input/output error"},
        {"no temporary file can be made",
         [](FileCalls& c) {
             c.createUnnamed = failingWith<const char*>(EOPNOTSUPP);
             c.createTemp = failingWith<char*>(EMFILE);
         },
         "Unable to create file \"" + path + "\": Too many open files"},
    };
    const std::string old = "old\xFF content\r\nkept\n";
    std::vector<std::string> newLines(3000, std::string(60, 'n'));
    const LineStore store = storeOf(newLines);
    // Each with the new file unnamed until the rename where the system has that, and with a named one.
    for (const bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary file" : ""));
            writeBytes(path, old);
            ::chmod(path.c_str(), 0640);
            resetFileCalls();
            if (named) fileCalls().createUnnamed = failingWith<const char*>(EOPNOTSUPP);
            c.inject(fileCalls());
            EXPECT_EQ(message([&] { writeLines(path, store); }), c.message);
            EXPECT_EQ(readBytes(path), old);
            EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
        }
    }
    // And with the system's calls the same save goes through, keeping the file's mode.
    resetFileCalls();
    writeLines(path, store);
    EXPECT_EQ(readBytes(path), crlfAll(newLines));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
}

TEST_F(FileIo, FailedSaveOfANewFileLeavesNoFile) {
    fileCalls().write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(message([&] { writeLines((dir_ / "new.txt").string(), storeOf({"a"})); }),
              "Stream write error");
    EXPECT_TRUE(entries().empty());
}

// The bytes of a save come from the caller, which may fail for its own reasons part way (out of memory,
// say): its exception passes through unchanged, and the file is left as a failed write would leave it.
TEST_F(FileIo, SaveWhoseContentThrowsKeepsTheOldFileAndCleansUp) {
    struct ContentFailed {};
    auto halfThenThrow = [](zelkon::sys::ByteSink& sink) {
        sink.write("half of the new text");
        throw ContentFailed{};
    };
    const std::string old = "old\r\n";
    writeBytes(dir_ / "doc", old);
    EXPECT_THROW(zelkon::sys::saveFile((dir_ / "doc").string(), 100, halfThenThrow), ContentFailed);
    EXPECT_EQ(readBytes(dir_ / "doc"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc"});

    fs::remove(dir_ / "doc");
    EXPECT_THROW(zelkon::sys::saveFile((dir_ / "new").string(), 100, halfThenThrow), ContentFailed);
    EXPECT_TRUE(entries().empty());
}

TEST_F(FileIo, NewFileGetsDefaultModeUnderTheUmask) {
    const mode_t old = ::umask(027);
    writeLines((dir_ / "new.txt").string(), storeOf({}));
    ::umask(old);
    EXPECT_EQ(fs::status(dir_ / "new.txt").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::file_size(dir_ / "new.txt"), 0u);
}

// Files whose identity matters are written in place: every name of a hard-linked file sees the new
// text, and a symbolic link stays a link to a file that now holds it.
TEST_F(FileIo, HardLinksAndSymbolicLinksKeepTheirShape) {
    writeBytes(dir_ / "a", "old\n");
    fs::create_hard_link(dir_ / "a", dir_ / "b");
    struct stat before {};
    ::stat((dir_ / "a").c_str(), &before);
    writeLines((dir_ / "b").string(), storeOf({"new"}));
    struct stat after {};
    ::stat((dir_ / "a").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readBytes(dir_ / "a"), "new\r\n");

    writeBytes(dir_ / "target", "old\n");
    fs::create_symlink("target", dir_ / "link");
    writeLines((dir_ / "link").string(), storeOf({"via link"}));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(readBytes(dir_ / "target"), "via link\r\n");

    fs::create_symlink("later", dir_ / "dangling");
    writeLines((dir_ / "dangling").string(), storeOf({"made"}));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(readBytes(dir_ / "later"), "made\r\n");
}

// A folder that takes no new file (no write permission on it) while the file itself is writable: the
// file is written in place instead of through a temporary file.
TEST_F(FileIo, FolderWithoutRoomForATemporaryFileGetsTheFileWrittenInPlace) {
    writeBytes(dir_ / "doc", "old\n");
    struct stat before {};
    ::stat((dir_ / "doc").c_str(), &before);
    fileCalls().createUnnamed = failingWith<const char*>(EACCES);
    fileCalls().createTemp = failingWith<char*>(EACCES);
    writeLines((dir_ / "doc").string(), storeOf({"new"}));
    struct stat after {};
    ::stat((dir_ / "doc").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readBytes(dir_ / "doc"), "new\r\n");
}

// Runs action on a thread of its own; false if it has not returned within a few seconds, in which case
// release() is called to let it return after all.
bool returnsPromptly(const std::function<void()>& action, const std::function<void()>& release) {
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker([&] {
        action();
        done.set_value();
    });
    const bool prompt = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) release();
    worker.join();
    return prompt;
}

// Reads a FIFO opened ahead of the writer until the writer has finished and closed it.
class FifoReader {
  public:
    explicit FifoReader(const fs::path& fifo) : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)) {
        thread_ = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t got = ::read(fd_, buf, sizeof buf);
                if (got > 0)
                    received_.append(buf, static_cast<std::size_t>(got));
                else if (got == 0 && writerDone_)
                    break;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoReader() {
        if (thread_.joinable()) finish();
    }
    std::string finish() {
        writerDone_ = true;
        thread_.join();
        ::close(fd_);
        return received_;
    }

  private:
    int fd_;
    std::atomic<bool> writerDone_{false};
    std::string received_;
    std::thread thread_;
};

// A FIFO is written in place and stays a FIFO; a reader that goes away part way is an error, not a crash.
// Opening never waits for the other side: with no writer a FIFO reads as empty, with no reader it cannot
// be written, and the window would otherwise hang for good.
TEST_F(FileIo, FifosNeverHangAndStayFifos) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        FifoReader reader(fifo);
        writeLines(fifo.string(), storeOf({"x", "y"}));
        EXPECT_EQ(reader.finish(), "x\r\ny\r\n");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A reader that leaves while far more than a pipe holds is still to come: the writer meets EPIPE.
    {
        const int readerFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::thread leave([readerFd] {
            char first = 0;
            while (::read(readerFd, &first, 1) != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::close(readerFd);
        });
        const LineStore plenty = storeOf(std::vector<std::string>(64, std::string(65536, 'p')));
        EXPECT_EQ(message([&] { writeLines(fifo.string(), plenty); }), "Stream write error");
        leave.join();
    }

    // No writer: an empty document, at once. The release opens the other side in case the read waits.
    Editor editor;
    editor.setText("before");
    const bool readPromptly = returnsPromptly([&] { editor.loadFromFile(fifo.string()); },
                                              [&] {
                                                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                                                  if (fd >= 0) ::close(fd);
                                              });
    EXPECT_TRUE(readPromptly) << "opening a FIFO without a writer waited";
    EXPECT_EQ(editor.lineCount(), 0);

    // A writer that sends something and closes: its lines.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (int i = 0; i < 3; ++i) {
            (void)::write(fd, "w\n", 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    // Wait until the writer is there, so that the read meets it and not an empty FIFO.
    const int probe = ::open(fifo.c_str(), O_RDONLY);
    std::string viaFifo;
    {
        LineStore lines = readLines(fifo.string());
        for (const auto& l : linesOf(lines)) viaFifo += l + ";";
    }
    ::close(probe);
    writer.join();
    EXPECT_EQ(viaFifo, "w;w;w;");

    // No reader: the create message with the system's reason, at once.
    std::string error;
    const bool writePromptly =
        returnsPromptly([&] { error = message([&] { writeLines(fifo.string(), storeOf({"z"})); }); },
                        [&] {
                            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                            if (fd >= 0) ::close(fd);
                        });
    EXPECT_TRUE(writePromptly) << "writing a FIFO without a reader waited";
    EXPECT_EQ(error, "Unable to create file \"" + fifo.string() + "\": No such device or address");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A source that never ends (a device) or is larger than the memory the program may take stops with the
// memory error, and the editor keeps the document it had. The limit is set small for the test.
TEST_F(FileIo, SourceLargerThanTheMemoryLeftStopsWithAMemoryErrorAndKeepsTheDocument) {
    fileCalls().availableMemory = [] { return std::size_t{8} << 20; };  // 4 MiB for the bytes
    writeBytes(dir_ / "big", std::string(std::size_t{5} << 20, 'b'));
    writeBytes(dir_ / "fits", std::string(std::size_t{3} << 20, 'f'));
    Editor editor;
    editor.setText("keep\r\nme");
    for (const std::string& source : {std::string("/dev/zero"), (dir_ / "big").string()}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(message([&] { editor.loadFromFile(source); }),
                  "Unable to open file \"" + source + "\": Cannot allocate memory");
        EXPECT_EQ(editor.text(), "keep\r\nme\r\n");
    }
    editor.loadFromFile((dir_ / "fits").string());
    EXPECT_EQ(editor.lineCount(), 1);
    EXPECT_EQ(editor.lines().byteCount(), std::int64_t{3} << 20);
}

// On a full disk an in-place write must fail before it overwrites anything: every name of a hard-linked
// file keeps the old bytes. A new text that fits in the old file's room still goes in, cut to its size.
TEST_F(FileIo, InPlaceWriteOnAFullDiskKeepsTheOldFile) {
    if (auto why = mountTmpfs("disk", "size=1m"); !why.empty()) GTEST_SKIP() << why;
    const fs::path disk = dir_ / "disk";
    const std::string old(200000, 'o');
    writeBytes(disk / "doc", old);
    fs::create_hard_link(disk / "doc", disk / "other-name");
    {
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    const std::string doc = (disk / "doc").string();
    const LineStore bigger = storeOf(std::vector<std::string>(5000, std::string(98, 'n')));  // 500 kB
    EXPECT_EQ(message([&] { writeLines(doc, bigger); }),
              "Unable to create file \"" + doc + "\": No space left on device");
    EXPECT_EQ(readBytes(disk / "doc"), old);
    EXPECT_EQ(readBytes(disk / "other-name"), old);

    // With one name: no room for a whole new copy, nor in place; still nothing lost or left behind.
    fs::remove(disk / "other-name");
    EXPECT_EQ(message([&] { writeLines(doc, bigger); }),
              "Unable to create file \"" + doc + "\": No space left on device");
    EXPECT_EQ(readBytes(disk / "doc"), old);
    EXPECT_EQ(entries(disk), (std::vector<std::string>{"doc", "filler"}));

    // Smaller than the old text: written in place, the rest cut off.
    const LineStore smaller = storeOf(std::vector<std::string>(1000, std::string(98, 's')));
    writeLines(doc, smaller);
    EXPECT_EQ(readBytes(disk / "doc"), crlfAll(std::vector<std::string>(1000, std::string(98, 's'))));
}

// A folder that takes no new file because the file system has no inode left: the file is written in
// place instead of failing.
TEST_F(FileIo, NoInodeLeftWritesInPlace) {
    if (auto why = mountTmpfs("disk", "size=1m,nr_inodes=8"); !why.empty()) GTEST_SKIP() << why;
    const fs::path disk = dir_ / "disk";
    writeBytes(disk / "doc", "old\n");
    const ino_t before = inodeOf(disk / "doc");
    for (int i = 0;; ++i) {
        const int fd = ::open((disk / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0) break;
        ::close(fd);
    }
    writeLines((disk / "doc").string(), storeOf({"new", "text"}));
    EXPECT_EQ(readBytes(disk / "doc"), "new\r\ntext\r\n");
    EXPECT_EQ(inodeOf(disk / "doc"), before);
}

// A read-only file system: neither a new file nor the old one can be written; the create message names
// the system's reason and the file stays as it was.
TEST_F(FileIo, ReadOnlyFileSystemFailsWithTheCreateMessageAndKeepsTheFile) {
    if (auto why = mountTmpfs("disk", "size=256k"); !why.empty()) GTEST_SKIP() << why;
    const fs::path disk = dir_ / "disk";
    writeBytes(disk / "doc", "old\n");
    ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const std::string doc = (disk / "doc").string();
    EXPECT_EQ(message([&] { writeLines(doc, storeOf({"new"})); }),
              "Unable to create file \"" + doc + "\": Read-only file system");
    EXPECT_EQ(readBytes(disk / "doc"), "old\n");
    EXPECT_EQ(entries(disk), std::vector<std::string>{"doc"});
}

// Files that a rename cannot replace are written in place: a file bind-mounted over another (as
// containers do with /etc/hosts), one on another file system than its folder's, another user's file in a
// sticky folder, and one whose path leaves no room for a temporary name.
TEST_F(FileIo, FilesARenameCannotReplaceAreWrittenInPlace) {
    const LineStore text = storeOf({"new", "text"});
    for (const int refusal : {EXDEV, EPERM}) {
        SCOPED_TRACE(std::string("rename refused: ") + std::strerror(refusal));
        writeBytes(dir_ / "doc", "old\n");
        const ino_t before = inodeOf(dir_ / "doc");
        fileCalls().rename = failingWith<const char*, const char*>(refusal);
        writeLines((dir_ / "doc").string(), text);
        resetFileCalls();
        EXPECT_EQ(readBytes(dir_ / "doc"), "new\r\ntext\r\n");
        EXPECT_EQ(inodeOf(dir_ / "doc"), before);
        EXPECT_EQ(entries(), std::vector<std::string>{"doc"});
        fs::remove(dir_ / "doc");
    }
    {
        SCOPED_TRACE("path too long for a temporary name");
        // The file's path is 4090 bytes long: itself fine, but ".zelkon-XXXXXX" beside it is not.
        std::string folder = dir_.string();
        while (4090 - folder.size() - 6 > 200) folder += "/" + std::string(200, 'd');
        folder += "/" + std::string(4090 - folder.size() - 7, 'e');
        fs::create_directories(folder);
        const std::string path = folder + "/f.txt";
        ASSERT_EQ(path.size(), 4090u);
        writeBytes(path, "old\n");
        writeLines(path, text);
        EXPECT_EQ(readBytes(path), "new\r\ntext\r\n");
        EXPECT_EQ(entries(folder), std::vector<std::string>{"f.txt"});
    }
    {
        SCOPED_TRACE("bind mount point (EBUSY)");
        writeBytes(dir_ / "hosts", "old\n");
        writeBytes(dir_ / "source", "old\n");
        if (auto why = bindMount(dir_ / "source", dir_ / "hosts"); !why.empty()) GTEST_SKIP() << why;
        writeLines((dir_ / "hosts").string(), text);
        EXPECT_EQ(readBytes(dir_ / "hosts"), "new\r\ntext\r\n");
        EXPECT_EQ(readBytes(dir_ / "source"), "new\r\ntext\r\n");
    }
}

// A save killed part way (SIGKILL, power loss) leaves the old file whole and nothing beside it.
TEST_F(FileIo, SaveKilledPartWayLeavesTheOldFileAndNothingElse) {
    const std::string old = "old text\r\n";
    writeBytes(dir_ / "doc", old);
    const LineStore text = storeOf(std::vector<std::string>(20000, std::string(98, 'k')));  // 2 MB
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto written = std::make_shared<std::size_t>(0);
        fileCalls().write = [written](int fd, const void* buf, std::size_t n) -> ssize_t {
            if (*written >= 500000) ::raise(SIGKILL);
            const ssize_t done = ::write(fd, buf, n);
            if (done > 0) *written += static_cast<std::size_t>(done);
            return done;
        };
        try {
            writeLines((dir_ / "doc").string(), text);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not cut short";
    EXPECT_EQ(readBytes(dir_ / "doc"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc"});
}

// The binary form of a POSIX access ACL: owner rw, user 12345 r, group r, mask r, others nothing.
std::string accessAcl() {
    std::string acl;
    auto put32 = [&acl](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        put32(id);
    };
    put32(2);  // version
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 12345);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

std::string attribute(const fs::path& p, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")"
                 : std::string(value, static_cast<std::size_t>(n));
}

// Extended attributes (user attributes, ACLs) go with the file's content into its replacement; where one
// cannot be set on the new file, the file is written in place and keeps them all.
TEST_F(FileIo, ExtendedAttributesAndAclsSurviveASave) {
    const fs::path doc = dir_ / "doc";
    writeBytes(doc, "old\n");
    if (::setxattr(doc.c_str(), "user.zelkon-test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the scratch folder's file system takes no user attributes: " << std::strerror(errno);
    const std::string acl = accessAcl();
    const bool withAcl = ::setxattr(doc.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const std::string aclBefore = withAcl ? attribute(doc, "system.posix_acl_access") : "";
    const auto permsBefore = fs::status(doc).permissions();

    writeLines(doc.string(), storeOf({"new"}));
    EXPECT_EQ(readBytes(doc), "new\r\n");
    EXPECT_EQ(attribute(doc, "user.zelkon-test"), "kept");
    if (withAcl) {
        EXPECT_EQ(attribute(doc, "system.posix_acl_access"), aclBefore);
    }
    EXPECT_EQ(fs::status(doc).permissions(), permsBefore);

    const ino_t before = inodeOf(doc);
    fileCalls().setAttribute = failingWith<int, const char*, const void*, std::size_t>(EPERM);
    writeLines(doc.string(), storeOf({"newer"}));
    EXPECT_EQ(readBytes(doc), "newer\r\n");
    EXPECT_EQ(inodeOf(doc), before);
    EXPECT_EQ(attribute(doc, "user.zelkon-test"), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"doc"});
}

// Seams for where the machine gives no private mount namespace: a file system that cannot reserve room
// is checked against its free space, and a reservation refused leaves a hard-linked file untouched.
TEST_F(FileIo, InPlaceReservationRefusedKeepsTheOldFile) {
    writeBytes(dir_ / "a", "old\n");
    fs::create_hard_link(dir_ / "a", dir_ / "b");
    const std::string a = (dir_ / "a").string();
    fileCalls().reserve = failingWith<int, off_t>(ENOSPC);
    EXPECT_EQ(message([&] { writeLines(a, storeOf({"longer than before"})); }),
              "Unable to create file \"" + a + "\": No space left on device");
    EXPECT_EQ(readBytes(dir_ / "b"), "old\n");
    fileCalls().reserve = failingWith<int, off_t>(EOPNOTSUPP);
    writeLines(a, storeOf({"longer than before"}));
    EXPECT_EQ(readBytes(dir_ / "b"), "longer than before\r\n");
}
}  // namespace

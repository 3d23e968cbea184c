// Reading and writing text files: the byte format, the error messages, and saves that fail part way.
#include "editor/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/errors.h"
#include "system/posix/file_calls.h"

namespace fs = std::filesystem;
using namespace zelkon::editor;
// The system calls under the file operations, replaced to make them fail.
using zelkon::sys::posix::FileCalls;
using zelkon::sys::posix::fileCalls;
using zelkon::sys::posix::resetFileCalls;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

// A scratch folder per test, and the system's own calls restored afterwards.
class FileIo : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zelkon-file-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        resetFileCalls();
        fs::remove_all(dir_);
    }
    // Names in the folder, to see that no temporary file was left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

struct FormatCase {
    const char* name;
    std::string in;
    std::vector<std::string> lines;
    std::string out;
};

std::string crlfAll(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

TEST_F(FileIo, ReadsLinesAndWritesThemBackWithCrLf) {
    using namespace std::string_literals;
    const std::string x16383(16383, 'x');
    const std::string longLine(100000, 'q');  // longer than a read block and than the write buffer
    std::vector<FormatCase> cases = {
        {"empty file", "", {}, ""},
        {"LF at end", "a\n", {"a"}, "a\r\n"},
        {"no terminator", "a", {"a"}, "a\r\n"},
        {"LF LF", "a\n\n", {"a", ""}, "a\r\n\r\n"},
        {"only CR LF", "\r\n", {""}, "\r\n"},
        {"mixed ends", "a\rb\nc\r\nd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd\r\n"},
        {"LF CR is two ends", "\n\r", {"", ""}, "\r\n\r\n"},
        {"CR CR LF", "\r\r\n", {"", ""}, "\r\n\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBFjá\n", {"\xEF\xBB\xBFjá"}, "\xEF\xBB\xBFjá\r\n"},
        {"invalid UTF-8", "\xFF\xFE\xC3(\n\x80", {"\xFF\xFE\xC3(", "\x80"}, "\xFF\xFE\xC3(\r\n\x80\r\n"},
        {"NUL bytes", "a\0b\n\0\0\nc\0"s, {"a\0b"s, "\0\0"s, "c\0"s}, "a\0b\r\n\0\0\r\nc\0\r\n"s},
        {"CR LF across the first block boundary", x16383 + "\r\ny", {x16383, "y"}, x16383 + "\r\ny\r\n"},
        {"long line between short ones", "s\n" + longLine + "\rt", {"s", longLine, "t"},
         "s\r\n" + longLine + "\r\nt\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spit(dir_ / "in", c.in);
        LineStore store = readLines((dir_ / "in").string());
        EXPECT_EQ(linesOf(store), c.lines);
        writeLines((dir_ / "out").string(), store);
        EXPECT_EQ(slurp(dir_ / "out"), c.out);
    }
}

// Reads and writes that move only a few bytes at a time must give the same result: a CR LF pair split
// between two reads is still one end, and a short write is continued, not lost.
TEST_F(FileIo, ShortReadsAndWritesLoseNothing) {
    fileCalls().read = [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, std::min<std::size_t>(n, 3)); };
    fileCalls().write = [](int fd, const void* buf, std::size_t n) {
        return ::write(fd, buf, std::min<std::size_t>(n, 5));
    };
    spit(dir_ / "in", "ab\r\ncd\re\r\n\nfgh");
    LineStore store = readLines((dir_ / "in").string());
    EXPECT_EQ(linesOf(store), (std::vector<std::string>{"ab", "cd", "e", "", "fgh"}));
    writeLines((dir_ / "in").string(), store);
    EXPECT_EQ(slurp(dir_ / "in"), "ab\r\ncd\r\ne\r\n\r\nfgh\r\n");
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
    spit(dir_ / "big", std::string(3 * kReadBlock, 'z'));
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

TEST_F(FileIo, EditorLoadReplacesTheDocumentAndSaveWritesIt) {
    spit(dir_ / "f", "one\ntwo");
    Editor editor;
    editor.setText("old");
    editor.setCaret(Pos{1, 3});
    editor.loadFromFile((dir_ / "f").string());
    EXPECT_EQ(editor.lineCount(), 2);
    EXPECT_EQ(editor.caret(), (Pos{1, 1}));
    editor.saveToFile((dir_ / "g").string());
    EXPECT_EQ(slurp(dir_ / "g"), "one\r\ntwo\r\n");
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
        {"rename fails",
         [](FileCalls& c) {
             c.rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         },
         "Unable to create file \"" + path + "\": Invalid cross-device link"},
        {"no room for the temporary file",
         [](FileCalls& c) {
             c.createTemp = [](char*) {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "Unable to create file \"" + path + "\": No space left on device"},
    };
    const std::string old = "old\xFF content\r\nkept\n";
    std::vector<std::string> newLines(3000, std::string(60, 'n'));
    const LineStore store = storeOf(newLines);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spit(path, old);
        ::chmod(path.c_str(), 0640);
        resetFileCalls();
        c.inject(fileCalls());
        EXPECT_EQ(message([&] { writeLines(path, store); }), c.message);
        EXPECT_EQ(slurp(path), old);
        EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    }
    // And with the system's calls the same save goes through, keeping the file's mode.
    resetFileCalls();
    writeLines(path, store);
    EXPECT_EQ(slurp(path), crlfAll(newLines));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
}

TEST_F(FileIo, FailedSaveOfANewFileLeavesNoFile) {
    fileCalls().write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(message([&] { writeLines((dir_ / "new.txt").string(), storeOf({"a"})); }), "Stream write error");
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
    spit(dir_ / "doc", old);
    EXPECT_THROW(zelkon::sys::saveFile((dir_ / "doc").string(), halfThenThrow), ContentFailed);
    EXPECT_EQ(slurp(dir_ / "doc"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc"});

    fs::remove(dir_ / "doc");
    EXPECT_THROW(zelkon::sys::saveFile((dir_ / "new").string(), halfThenThrow), ContentFailed);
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
    spit(dir_ / "a", "old\n");
    fs::create_hard_link(dir_ / "a", dir_ / "b");
    struct stat before {};
    ::stat((dir_ / "a").c_str(), &before);
    writeLines((dir_ / "b").string(), storeOf({"new"}));
    struct stat after {};
    ::stat((dir_ / "a").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(slurp(dir_ / "a"), "new\r\n");

    spit(dir_ / "target", "old\n");
    fs::create_symlink("target", dir_ / "link");
    writeLines((dir_ / "link").string(), storeOf({"via link"}));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(slurp(dir_ / "target"), "via link\r\n");

    fs::create_symlink("later", dir_ / "dangling");
    writeLines((dir_ / "dangling").string(), storeOf({"made"}));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(slurp(dir_ / "later"), "made\r\n");
}

// A folder that takes no new file (no write permission on it) while the file itself is writable: the
// file is written in place instead of through a temporary file.
TEST_F(FileIo, FolderWithoutRoomForATemporaryFileGetsTheFileWrittenInPlace) {
    spit(dir_ / "doc", "old\n");
    struct stat before {};
    ::stat((dir_ / "doc").c_str(), &before);
    fileCalls().createTemp = [](char*) {
        errno = EACCES;
        return -1;
    };
    writeLines((dir_ / "doc").string(), storeOf({"new"}));
    struct stat after {};
    ::stat((dir_ / "doc").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(slurp(dir_ / "doc"), "new\r\n");
}

TEST_F(FileIo, FifoIsWrittenInPlaceAndAGoneReaderIsAnErrorNotACrash) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = slurp(fifo); });
    writeLines(fifo.string(), storeOf({"x", "y"}));
    reader.join();
    EXPECT_EQ(received, "x\r\ny\r\n");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A reader that leaves at once: far more than a pipe holds is written, so the writer meets EPIPE.
    std::thread quitter([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        if (fd >= 0) ::close(fd);
    });
    const LineStore plenty = storeOf(std::vector<std::string>(64, std::string(65536, 'p')));
    EXPECT_EQ(message([&] { writeLines(fifo.string(), plenty); }), "Stream write error");
    quitter.join();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace

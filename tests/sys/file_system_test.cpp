// What readFile and saveFile promise on every system: bytes exactly as given, failures named by operation
// with the system's reason, an old file intact when a save fails part way, no temporary file left behind,
// hard links kept, and names taken as UTF-8.
#include "system/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zelkon::sys::ByteSink;
using zelkon::sys::FileFailure;
using zelkon::sys::FileOp;
using zelkon::sys::readFile;
using zelkon::sys::saveFile;

namespace {

class FileSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("zelkon-sys-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The path of an entry in the scratch folder as the UTF-8 bytes the interface takes.
    std::string at(const std::u8string& name) const {
        const auto text = (dir_ / fs::path(name)).u8string();
        return {text.begin(), text.end()};
    }
    static fs::path native(const std::string& utf8) {
        return fs::path(std::u8string(utf8.begin(), utf8.end()));
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const auto name = entry.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        return names;
    }
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream out(native(path), std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good());
    }
    static void save(const std::string& path, const std::string& bytes) {
        saveFile(path, bytes.size(), [&](ByteSink& sink) { sink.write(bytes); });
    }
    static FileFailure failureOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const FileFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no FileFailure";
        return FileFailure(FileOp::Read, {});
    }
    fs::path dir_;
};

// Every byte value, CR LF, lone CR and LF, a NUL and bytes that are no UTF-8; and sizes around the block.
TEST_F(FileSystem, BytesGoOutAndComeBackExactly) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string cases[] = {
        "",
        "a\r\nb\rc\nd",
        all,
        std::string(zelkon::sys::kReadBlock, 'x'),
        std::string(3 * zelkon::sys::kReadBlock + 5, '\xC3'),
    };
    for (const auto& bytes : cases) {
        save(at(u8"doc.txt"), bytes);
        EXPECT_EQ(readFile(at(u8"doc.txt")), bytes) << bytes.size() << " bytes";
        EXPECT_EQ(zelkon::sys::readFilePages(at(u8"doc.txt")).view(), bytes) << bytes.size() << " bytes";
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
}

// A long read tells how far it is after every block, against the size the file claims, and stops at
// once when its listener throws.
TEST_F(FileSystem, ReadTellsItsProgressAndStopsWhenTold) {
    const std::string bytes(5 * zelkon::sys::kReadBlock + 7, 'x');
    save(at(u8"doc.txt"), bytes);
    std::vector<std::uint64_t> seen;
    EXPECT_EQ(readFile(at(u8"doc.txt"),
                       [&](std::uint64_t read, std::uint64_t expected) {
                           EXPECT_EQ(expected, bytes.size());
                           seen.push_back(read);
                       }),
              bytes);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.front(), zelkon::sys::kReadBlock);
    EXPECT_EQ(seen.back(), bytes.size());

    struct Stop {};
    int calls = 0;
    EXPECT_THROW(readFile(at(u8"doc.txt"),
                          [&](std::uint64_t, std::uint64_t) {
                              if (++calls == 2) throw Stop{};
                          }),
                 Stop);
    EXPECT_EQ(calls, 2);
}

TEST_F(FileSystem, ContentArrivesInPiecesAndReplacesTheOldFile) {
    put(at(u8"doc.txt"), "old content that is longer than the new");
    saveFile(at(u8"doc.txt"), 10, [](ByteSink& sink) {
        sink.write("one\r\n");
        sink.write("");
        sink.write("two\r\n");
    });
    EXPECT_EQ(readFile(at(u8"doc.txt")), "one\r\ntwo\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});  // no temporary file stays
}

TEST_F(FileSystem, NamesAreUtf8) {
    const std::u8string name = u8"žluťoučký kůň – 日本.txt";
    save(at(name), "kůň\r\n");
    EXPECT_TRUE(fs::exists(dir_ / fs::path(name)));
    EXPECT_EQ(readFile(at(name)), "kůň\r\n");
}

TEST_F(FileSystem, ReadingWhatIsNoFileFailsToOpenWithTheSystemsReason) {
    fs::create_directory(dir_ / "folder");
    for (const auto& path : {at(u8"missing.txt"), at(u8"folder"), at(u8"no-folder/doc.txt")}) {
        const auto failure = failureOf([&] { readFile(path); });
        EXPECT_EQ(failure.op(), FileOp::Open) << path;
        EXPECT_FALSE(failure.reason().empty()) << path;
        EXPECT_EQ(failure.reason().find('\n'), std::string::npos) << failure.reason();
    }
}

TEST_F(FileSystem, SavingWhereNoFileCanBeFailsToCreateAndLeavesNothing) {
    fs::create_directory(dir_ / "folder");
    for (const auto& path : {at(u8"folder"), at(u8"no-folder/doc.txt")}) {
        const auto failure = failureOf([&] { save(path, "text\r\n"); });
        EXPECT_EQ(failure.op(), FileOp::Create) << path;
        EXPECT_FALSE(failure.reason().empty()) << path;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

// Content that writes more or fewer bytes than the size promised fails as a write and keeps the old file.
TEST_F(FileSystem, ContentOtherThanThePromisedSizeFailsAndKeepsTheOldFile) {
    put(at(u8"doc.txt"), "old\r\n");
    for (const std::uint64_t promised : {std::uint64_t{3}, std::uint64_t{5}}) {
        const auto failure = failureOf(
            [&] { saveFile(at(u8"doc.txt"), promised, [](ByteSink& sink) { sink.write("four"); }); });
        EXPECT_EQ(failure.op(), FileOp::Write) << promised;
        EXPECT_EQ(readFile(at(u8"doc.txt")), "old\r\n") << promised;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
}

// The caller's own exception from inside the content passes through untouched.
TEST_F(FileSystem, AFailedSaveKeepsTheOldFileAndLeavesNoTrace) {
    put(at(u8"doc.txt"), "old\r\n");
    const auto failing = [](ByteSink& sink) {
        sink.write(std::string(100000, 'n'));
        throw std::runtime_error("content failed");
    };
    EXPECT_THROW(saveFile(at(u8"doc.txt"), 200000, failing), std::runtime_error);
    EXPECT_EQ(readFile(at(u8"doc.txt")), "old\r\n");
    EXPECT_THROW(saveFile(at(u8"new.txt"), 200000, failing), std::runtime_error);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.txt"});
}

// A file with two names is written in place, so that both names still show the same, new content.
TEST_F(FileSystem, HardLinkedFilesAreWrittenInPlace) {
    put(at(u8"doc.txt"), "old content\r\n");
    fs::create_hard_link(native(at(u8"doc.txt")), native(at(u8"other-name.txt")));
    save(at(u8"doc.txt"), "new\r\n");
    EXPECT_EQ(readFile(at(u8"other-name.txt")), "new\r\n");
    // Still one file: a save through the other name shows under the first. (The C runtime's link count
    // on Windows is always 1, so the count itself proves nothing there.)
    save(at(u8"other-name.txt"), "newer\r\n");
    EXPECT_EQ(readFile(at(u8"doc.txt")), "newer\r\n");
}

}  // namespace

// What readFile and saveFile promise on every system: bytes exactly as given, failures named by operation
// with the system's reason, an old file intact when a save fails part way, no temporary file left behind,
// hard links kept, and names taken as UTF-8.
#include "system/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "system/read_relay.h"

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

// A file large enough for its listener to run beside the read: every call sees the bytes read so far
// exactly as in the file, in order and in large steps, the last call all of them; also when the file grows
// while read, so that the buffer moves while the listener is slow at work. A listener that throws there,
// or a progress that calls the read off here, ends the read with that exception, and no call of the
// listener is still running or comes after.
TEST_F(FileSystem, ALargeFileArrivesBesideTheReadAndEitherSideCanStopIt) {
    using zelkon::sys::kRelayStep;
    std::string bytes(zelkon::sys::kRelayThreshold + 3 * kRelayStep + 12345, '\0');
    std::string more(20 * kRelayStep + 99, '\0');
    std::mt19937 rng(5);
    for (char& c : bytes) c = static_cast<char>(rng());
    for (char& c : more) c = static_cast<char>(rng());

    struct Stop {};
    enum class Case { Whole, Grows, ListenerThrows, ProgressStops };
    for (const Case how : {Case::Whole, Case::Grows, Case::ListenerThrows, Case::ProgressStops}) {
        SCOPED_TRACE(static_cast<int>(how));
        save(at(u8"big.txt"), bytes);
        const std::string whole = how == Case::Grows ? bytes + more : bytes;
        std::vector<std::size_t> sizes;
        bool wrongBytes = false, onReadingThread = false;
        std::atomic<bool> running{false}, returned{false}, late{false};
        const auto reader = std::this_thread::get_id();
        const auto arrived = [&](const char* data, std::size_t size, std::uint64_t expected) {
            if (returned) late = true;
            running = true;
            const std::size_t before = sizes.empty() ? 0 : sizes.back();
            if (expected != bytes.size() || size <= before || size > whole.size()) {
                wrongBytes = true;
                size = before;
            }
            // Slow, so that the read runs ahead: it moves the buffer or is called off while a call runs,
            // which reads its bytes all the while.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            do {
                wrongBytes |= std::memcmp(data, whole.data(), 64) != 0 ||
                              std::memcmp(data + size - 64, whole.data() + size - 64, 64) != 0;
            } while ((how == Case::Grows || how == Case::ProgressStops) &&
                     std::chrono::steady_clock::now() < until);
            wrongBytes |= std::memcmp(data + before, whole.data() + before, size - before) != 0;
            onReadingThread |= std::this_thread::get_id() == reader;
            sizes.push_back(size);
            running = false;
            if (how == Case::ListenerThrows) throw Stop{};
        };
        bool grown = false;
        const auto progress = [&](std::uint64_t read, std::uint64_t) {
            if (how == Case::Grows && !grown) {
                grown = true;
                std::ofstream(native(at(u8"big.txt")), std::ios::binary | std::ios::app) << more;
            }
            // Past the room for the size claimed, the buffer moves next: while a call runs.
            if (how == Case::Grows && read > bytes.size() && read <= bytes.size() + zelkon::sys::kReadBlock) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (!running && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            }
            if (how == Case::ProgressStops && read >= bytes.size() / 2) throw Stop{};
        };
        if (how == Case::Whole || how == Case::Grows) {
            EXPECT_EQ(zelkon::sys::readFilePages(at(u8"big.txt"), progress, arrived).view(), whole);
            ASSERT_FALSE(sizes.empty());
            EXPECT_EQ(sizes.back(), whole.size());
            EXPECT_LE(sizes.size(), whole.size() / kRelayStep + 3) << "handed over block by block";
        } else {
            EXPECT_THROW(readFile(at(u8"big.txt"), progress, arrived), Stop);
            returned = true;
            EXPECT_FALSE(running) << "the listener still runs after the read";
            if (how == Case::ListenerThrows) {
                EXPECT_EQ(sizes.size(), 1u);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(late) << "the listener was called after the read";
        }
        EXPECT_FALSE(wrongBytes);
        EXPECT_FALSE(onReadingThread) << "the listener ran on the reading thread";
    }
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

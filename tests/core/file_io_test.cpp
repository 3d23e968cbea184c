// Reading and writing text files: the byte format, the same on every platform. Failures and the POSIX
// implementation's special files are in file_io_posix_test.cpp.
#include "editor/core/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "scratch_files.h"

namespace fs = std::filesystem;
using namespace zelkon::editor;
using zelkon::testing::readBytes;
using zelkon::testing::ScratchDir;
using zelkon::testing::writeBytes;

namespace {

// Copies the lines into owned strings so a whole store can be compared with a plain vector in one
// check. Store indexes start at 0, unlike the editor's positions.
std::vector<std::string> linesOf(const LineStore& store) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < store.count(); ++i) out.emplace_back(store.line(i));
    return out;
}

class FileIo : public ::testing::Test {
  protected:
    // Must stay declared before dir_, whose initializer calls scratch_.path().
    ScratchDir scratch_{"zelkon-file-io"};
    const fs::path dir_ = scratch_.path();
};

struct FormatCase {
    const char* name;
    // A std::string rather than a char pointer, so that NUL bytes count as content; literals
    // holding them need the s suffix to keep their full length.
    std::string in;
    std::vector<std::string> lines;
    std::string out;
};

// CR LF counts as one line end and any other CR or LF as one of its own, so "\r\r\n" gives two
// empty lines. A final terminator adds no extra line, and an unterminated tail gains CR LF when
// written.
TEST_F(FileIo, ReadsLinesAndWritesThemBackWithCrLf) {
    using namespace std::string_literals;
    // Puts the CR at offset 16383 and the LF at 16384, so the pair straddles a 16384-byte
    // boundary.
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
        {"long line between short ones",
         "s\n" + longLine + "\rt",
         {"s", longLine, "t"},
         "s\r\n" + longLine + "\r\nt\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir_ / "in", c.in);
        LineStore store = readLines((dir_ / "in").string());
        EXPECT_EQ(linesOf(store), c.lines);
        // The same path serves each case, so old content must go: "\r\n" follows the longer
        // "a\r\n\r\n".
        writeLines((dir_ / "out").string(), store);
        EXPECT_EQ(readBytes(dir_ / "out"), c.out);
    }
}

TEST_F(FileIo, EditorLoadReplacesTheDocumentAndSaveWritesIt) {
    writeBytes(dir_ / "f", "one\ntwo");
    Editor editor;
    editor.setText("old");
    // A caret away from the start makes the reset to 1, 1 after loading observable.
    editor.setCaret(Pos{1, 3});
    editor.loadFromFile((dir_ / "f").string());
    EXPECT_EQ(editor.lineCount(), 2);
    EXPECT_EQ(editor.caret(), (Pos{1, 1}));
    editor.saveToFile((dir_ / "g").string());
    EXPECT_EQ(readBytes(dir_ / "g"), "one\r\ntwo\r\n");
}

}  // namespace

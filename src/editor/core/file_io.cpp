// The text file format on top of the system's file operations: lines cut at every break on the way in,
// CR LF after every line on the way out, and the system's failures turned into the messages the user sees.
#include "editor/core/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "editor/core/errors.h"
#include "editor/core/progress.h"

namespace zelkon::editor {

namespace {

// The user's message for a failed file operation on path.
[[noreturn]] void throwFileError(const sys::FileFailure& f, const std::string& path) {
    switch (f.op()) {
        case sys::FileOp::Open:
            throw FileError("Unable to open file \"" + path + "\": " + f.reason());
        case sys::FileOp::Create:
            throw FileError("Unable to create file \"" + path + "\": " + f.reason());
        case sys::FileOp::Read:
            throw FileError("Stream read error");
        case sys::FileOp::Write:
            break;
    }
    throw FileError("Stream write error");
}

// Collects lines with their CR LF and hands them to the sink in large writes.
class LineWriter {
  public:
    explicit LineWriter(sys::ByteSink& sink) : sink_(sink) { buffer_.reserve(kWriteBuffer); }

    void put(std::string_view line) {
        if (buffer_.size() + line.size() + 2 > kWriteBuffer) {
            flush();
            if (line.size() + 2 > kWriteBuffer) {
                // A line longer than the buffer goes out straight from the document, not copied.
                sink_.write(line);
                buffer_.append("\r\n");
                return;
            }
        }
        buffer_.append(line);
        buffer_.append("\r\n");
    }

    void flush() {
        if (!buffer_.empty()) sink_.write(buffer_);
        buffer_.clear();
    }

  private:
    sys::ByteSink& sink_;
    std::string buffer_;
};

}  // namespace

namespace {

// The file's bytes, in a string or (for a document) a page buffer; `arrived` sees them as they come
// (sys::readFile).
template <class Bytes>
Bytes readBytes(const std::string& path, const sys::ReadArrived& arrived) {
    try {
        // Reading a large file takes a while of its own before any line is made: it ticks too.
        ProgressMeter progress(0);
        auto read = [&](std::uint64_t done, std::uint64_t expected) {
            progress.at(static_cast<std::int64_t>(done), static_cast<std::int64_t>(std::max(done, expected)));
        };
        if constexpr (std::is_same_v<Bytes, sys::PageBuffer>)
            return sys::readFilePages(path, read, arrived);
        else
            return sys::readFile(path, read, arrived);
    } catch (const sys::FileFailure& f) {
        throwFileError(f, path);
    }
}

}  // namespace

std::string readFileBytes(const std::string& path) {
    return readBytes<std::string>(path, {});
}

LineStore readLines(const std::string& path) {
    // The lines are cut as the bytes come in, those of a large file on a second thread beside the read
    // (the loader touches nothing else). The bytes stay in a page buffer, whose pages can go back to the
    // system once no line reads them.
    LineStore::Loader loader;
    try {
        sys::PageBuffer bytes =
            readBytes<sys::PageBuffer>(path, [&](const char* data, std::size_t size, std::uint64_t expected) {
                loader.feed(data, size, expected);
            });
        return loader.finish(std::move(bytes));
    } catch (const std::bad_alloc&) {
        // The bytes fitted but their lines do not: the same failure as a source too large to read.
        throwFileError(sys::FileFailure(sys::FileOp::Open, std::strerror(ENOMEM)), path);
    }
}

void writeLines(const std::string& path, const LineStore& lines) {
    try {
        // Every line and its CR LF: the size the system reserves before it overwrites anything.
        const auto size =
            static_cast<std::uint64_t>(lines.byteCount()) + 2 * static_cast<std::uint64_t>(lines.count());
        sys::saveFile(path, size, [&](sys::ByteSink& sink) {
            LineWriter out(sink);
            ProgressMeter progress(static_cast<std::int64_t>(size));
            lines.forEach(0, lines.count(), [&](std::int64_t, std::string_view text, ChangeState) {
                out.put(text);
                progress.advance(static_cast<std::int64_t>(text.size()) + 2);
            });
            out.flush();
        });
    } catch (const sys::FileFailure& f) {
        throwFileError(f, path);
    }
}

}  // namespace zelkon::editor

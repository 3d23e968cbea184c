// The file operations the editing core needs of the operating system: reading a whole file and saving a
// file so that a failure part way never destroys the old content.
//
// Failures throw FileFailure, which names the operation that failed and the system's reason; the caller
// turns it into the message the user sees. Paths are the caller's, in the system's own encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "system/memory.h"

namespace zelkon::sys {

// Size of one read from a file.
inline constexpr std::size_t kReadBlock = 16384;

// What a file operation was doing when it failed.
enum class FileOp {
    Open,    // opening a file for reading (the path is missing, a folder, not readable, ...)
    Create,  // creating, opening for writing, or putting a new file in the old one's place
    Read,    // reading bytes from an open file
    Write,   // writing bytes, flushing them to disk or closing the file
};

class FileFailure : public std::runtime_error {
  public:
    FileFailure(FileOp op, std::string reason)
        : std::runtime_error(reason.empty() ? std::string("file operation failed") : reason),
          op_(op),
          reason_(std::move(reason)) {}
    FileOp op() const { return op_; }
    // The system's description of the cause (empty for Read and Write, which report no cause).
    const std::string& reason() const { return reason_; }

  private:
    FileOp op_;
    std::string reason_;
};

// Every byte of the file at path, read in blocks of kReadBlock (larger while `arrived` runs on a second
// thread, below) until the end; the size the file claims is only a hint, since a file may change while it
// is read and pipes have none. A folder fails to open.
// Opening never waits: a FIFO without a writer reads as empty, one with a writer is read until it closes.
// A source larger than the memory the program can still take (an endless device, say) fails as Open
// with the system's text for ENOMEM once it has passed that limit, instead of exhausting the machine.
// `read` is told after every block the bytes read so far and the size the file claimed (0 when unknown),
// so that a long read can show its progress; it may throw to stop the read, which then leaves nothing.
// `arrived`, when given, is called with all the bytes read so far (where they are now: they move when a
// file grows past its size while read), so that they can be worked on while the read goes on: after every
// block, or for a file that claims a large size on a second thread, one call after another, every
// megabyte or so and at the end while the reading thread reads on (see ReadRelay); it must then touch
// nothing that `read` or the reading thread uses. It may throw like `read`, on either thread: the read
// throws that. Nothing of it runs any more once the read has returned.
using ReadProgress = std::function<void(std::uint64_t read, std::uint64_t expected)>;
using ReadArrived = std::function<void(const char* data, std::size_t size, std::uint64_t expected)>;
std::string readFile(const std::string& path, const ReadProgress& read = {}, const ReadArrived& arrived = {});
// The same read into memory of the program's own mapping, whose pages can go back to the system once
// nothing reads them: for bytes kept as long as a document.
PageBuffer readFilePages(const std::string& path, const ReadProgress& read = {},
                         const ReadArrived& arrived = {});

// Where a save puts its bytes. write() takes all of them or throws FileFailure(Write).
class ByteSink {
  public:
    virtual void write(std::string_view bytes) = 0;

  protected:
    ~ByteSink() = default;
};

// Saves the bytes that content writes into its sink (content runs once, and writes exactly size bytes;
// more or fewer is a Write failure) as the file at path.
//
// A save does only what opening the file for writing may do: an existing file is first opened for
// writing (neither created nor cut), and where that is refused (a read-only file, another user's) the
// save fails as Create with the system's reason before anything is written.
//
// A regular file with one name is replaced only once the new content is completely on disk: the bytes go
// to a new file in the same folder that gets the old file's mode, owner, group and extended attributes
// (ACLs and security labels included), is flushed and then takes the old file's place (through a symbolic
// link, the place of the file it names). Where the system allows, that new file has no name until that
// moment, so a save cut short by a kill leaves nothing behind.
//
// Everything else is written in place: FIFOs, devices, files with several hard links, files whose folder
// takes no new file, files whose owner, group or an attribute the new file cannot be given, and files
// that cannot be replaced by a rename (a mount point, another user's file in a sticky folder, a path too
// long for a temporary name). An in-place write of a regular file first reserves room for the whole new
// content, holes of a sparse file included, so that a full disk fails before the first old byte is
// overwritten and leaves the file as it was; only an I/O error half way can still leave it part old, part
// new. A missing file is created there (mode 0666 less the umask) and removed again if the save fails.
// Opening never waits: a FIFO without a reader fails as Create with the system's text. Writing to a pipe
// whose reader has gone is a Write failure, not the end of the program.
void saveFile(const std::string& path, std::uint64_t size, const std::function<void(ByteSink&)>& content);

}  // namespace zelkon::sys

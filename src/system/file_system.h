// The file operations the editing core needs of the operating system: reading a whole file and saving a
// file so that a failure part way never destroys the old content.
//
// Failures throw FileFailure, which names the operation that failed and the system's reason; the caller
// turns it into the message the user sees. Paths are the caller's, in the system's own encoding.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// Every byte of the file at path, read in blocks of kReadBlock until the end; the size the file claims is
// only a hint, since a file may change while it is read and pipes have none. A folder fails to open.
std::string readFile(const std::string& path);

// Where a save puts its bytes. write() takes all of them or throws FileFailure(Write).
class ByteSink {
public:
    virtual void write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Saves the bytes that content writes into its sink (content runs once) as the file at path.
//
// A regular file with one name is replaced only once the new content is completely on disk: the bytes go
// to a temporary file in the same folder that gets the old file's mode, owner and group, is flushed and
// is then renamed over the old file (through a symbolic link, over the file it names). FIFOs, devices,
// files with several hard links and files in folders that take no new file are written in place; a
// missing file is created there (mode 0666 less the umask) and removed again if the save fails. Writing
// to a pipe whose reader has gone is a Write failure, not the end of the program.
void saveFile(const std::string& path, const std::function<void(ByteSink&)>& content);

}  // namespace zelkon::sys

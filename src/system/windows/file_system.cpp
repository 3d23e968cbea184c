// Files in and out on plain Win32 calls, with the same rules as on POSIX systems: every write, flush and
// close is checked, and a regular file is only replaced once its new content is completely on disk.
#include "system/file_system.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>

#include "system/memory.h"
#include "system/read_relay.h"

namespace zelkon::sys {

namespace {

using Content = std::function<void(ByteSink&)>;

std::string toUtf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), bytes, nullptr, nullptr);
    return result;
}

// The system's own text for an error code, in the user's language, without the line break it ends with.
std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text = toUtf8(buffer, static_cast<int>(length));
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "Windows error " + std::to_string(code);
    return text;
}

[[noreturn]] void fail(FileOp op, DWORD code) {
    throw FileFailure(op, systemMessage(code));
}
[[noreturn]] void failRead() {
    throw FileFailure(FileOp::Read, {});
}
[[noreturn]] void failWrite() {
    throw FileFailure(FileOp::Write, {});
}

// The path's UTF-8 bytes as the UTF-16 name Windows takes. Bytes that are no UTF-8 name no file: the
// operation fails with the system's text for that.
std::wstring toWide(const std::string& path, FileOp op) {
    if (path.empty()) fail(op, ERROR_PATH_NOT_FOUND);
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                             static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) fail(op, ::GetLastError());
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), length);
    return wide;
}

// Closes the handle unless it was handed over with release().
class HandleGuard {
  public:
    explicit HandleGuard(HANDLE handle) : handle_(handle) {}
    ~HandleGuard() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE handle_;
};

// Deletes a file on scope exit unless dismissed: the temporary file of a failed replace, or a file that a
// failed save created itself.
class RemoveGuard {
  public:
    explicit RemoveGuard(std::wstring path = {}) : path_(std::move(path)) {}
    ~RemoveGuard() {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
    }
    RemoveGuard(const RemoveGuard&) = delete;
    RemoveGuard& operator=(const RemoveGuard&) = delete;
    void arm(std::wstring path) { path_ = std::move(path); }
    void dismiss() { path_.clear(); }

  private:
    std::wstring path_;
};

// Hands bytes to one handle, continuing short writes and checking each one. A pipe whose reader has gone
// fails the write like any other error.
class HandleSink final : public ByteSink {
  public:
    explicit HandleSink(HANDLE handle) : handle_(handle) {}

    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD done = 0;
            if (!::WriteFile(handle_, bytes.data(), chunk, &done, nullptr) || done == 0) failWrite();
            bytes.remove_prefix(done);
        }
    }

  private:
    HANDLE handle_;
};

void closeChecked(HandleGuard& handle) {
    if (!::CloseHandle(handle.release())) failWrite();
}

// The folder part of a path, with either slash; "." for a bare name.
std::wstring folderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// What saveFile needs to know of an existing entry, through links: whether it is a regular file on disk
// with this one name, and the final path of the file a link names.
struct Existing {
    bool found = false;
    bool replaceable = false;  // a disk file, no folder, one name
    std::wstring finalPath;
};

Existing inspect(const std::wstring& path) {
    Existing existing;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return existing;  // missing, or a dangling link
    existing.found = true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return existing;  // the create below reports it
    HandleGuard handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) return existing;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle.get(), &info) ||
        info.nNumberOfLinks != 1)
        return existing;
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle.get(), buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    existing.finalPath = length > 0 && length < MAX_PATH * 4 ? std::wstring(buffer, length) : path;
    existing.replaceable = true;
    return existing;
}

// Replaces the file target by a complete new copy: a temporary file in the same folder is written,
// flushed to disk and closed, then put in the old one's place by ReplaceFileW, which keeps the old file's
// attributes, security and streams. Returns false, having written nothing, when the folder takes no new
// file, so that the caller writes in place instead.
bool replaceFile(const std::wstring& target, const Content& content) {
    wchar_t temp[MAX_PATH * 4];
    if (::GetTempFileNameW(folderOf(target).c_str(), L"zlk", 0, temp) == 0) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) return false;
        fail(FileOp::Create, code);
    }
    RemoveGuard removeTemp(temp);  // before the handle: see writeInPlace
    HandleGuard handle(
        ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) fail(FileOp::Create, ::GetLastError());
    HandleSink sink(handle.get());
    content(sink);
    if (!::FlushFileBuffers(handle.get())) failWrite();
    closeChecked(handle);
    if (!::ReplaceFileW(target.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        // Some file systems cannot replace; a plain move over the old file keeps the content just as safe.
        const DWORD code = ::GetLastError();
        if (!::MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(FileOp::Create, code);
    }
    removeTemp.dismiss();
    return true;
}

// Writes straight into the file at path: an existing file (a device, a pipe, a file with several names)
// keeps its identity and is emptied first if it is a disk file; a missing one is created and removed again
// if the save fails.
void writeInPlace(const std::wstring& path, bool existed, const Content& content) {
    // Made before the handle, so that the handle is closed first: Windows deletes no file that is open.
    RemoveGuard removeCreated;
    HandleGuard handle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) fail(FileOp::Create, ::GetLastError());
    if (!existed) removeCreated.arm(path);
    const bool disk = ::GetFileType(handle.get()) == FILE_TYPE_DISK;
    if (disk && !::SetEndOfFile(handle.get())) fail(FileOp::Create, ::GetLastError());
    HandleSink sink(handle.get());
    content(sink);
    if (disk && !::FlushFileBuffers(handle.get())) failWrite();
    closeChecked(handle);
    removeCreated.dismiss();
}

void growBuffer(std::string& bytes, std::size_t n) {
    reserveHuge(bytes, n);
    bytes.resize(n);
}

void growBuffer(PageBuffer& bytes, std::size_t n) {
    bytes.reserve(n);
    bytes.resize(n);
}

template <class Buffer>
Buffer readInto(const std::string& path, const ReadProgress& progress, const ReadArrived& arrived) {
    const std::wstring wide = toWide(path, FileOp::Open);
    HandleGuard handle(::CreateFileW(wide.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) fail(FileOp::Open, ::GetLastError());

    // The size only sizes the buffer: the file may change while it is read, and pipes have none.
    LARGE_INTEGER size{};
    const std::size_t expected = ::GetFileType(handle.get()) == FILE_TYPE_DISK &&
                                         ::GetFileSizeEx(handle.get(), &size) && size.QuadPart > 0
                                     ? static_cast<std::size_t>(size.QuadPart)
                                     : 0;
    Buffer bytes;
    growBuffer(bytes, expected + kReadBlock);
    std::size_t used = 0;
    // Made after the buffer, so that it is gone, with nothing left running, before the buffer goes.
    ReadRelay relay(arrived, expected);
    const std::size_t block = relay.threaded() ? kRelayReadBlock : kReadBlock;
    for (;;) {
        if (bytes.size() - used < kReadBlock) {
            relay.moving();
            growBuffer(bytes, std::max(bytes.size() * 2, used + kReadBlock));
        }
        DWORD got = 0;
        const auto room = static_cast<DWORD>(std::min(block, bytes.size() - used));
        if (!::ReadFile(handle.get(), bytes.data() + used, room, &got, nullptr)) {
            // The writer of a pipe closing its end is the end of the data, not an error.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            failRead();
        }
        if (got == 0) break;
        used += got;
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

// Passes bytes on and holds the content to the size it promised, as every system's save does.
class SizedSink final : public ByteSink {
  public:
    SizedSink(ByteSink& out, std::uint64_t size) : out_(out), left_(size) {}
    void write(std::string_view bytes) override {
        if (bytes.size() > left_) failWrite();
        out_.write(bytes);
        left_ -= bytes.size();
    }
    void finish() const {
        if (left_ != 0) failWrite();
    }

  private:
    ByteSink& out_;
    std::uint64_t left_;
};

void saveFile(const std::string& path, std::uint64_t size, const Content& content) {
    const std::wstring wide = toWide(path, FileOp::Create);
    const Existing existing = inspect(wide);
    const Content sized = [&](ByteSink& out) {
        SizedSink sink(out, size);
        content(sink);
        sink.finish();
    };
    if (existing.replaceable && replaceFile(existing.finalPath, sized)) return;
    writeInPlace(wide, existing.found, sized);
}

}  // namespace zelkon::sys

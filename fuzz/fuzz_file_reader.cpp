// The file reader fed in blocks of random sizes: the lines read and written back equal the input with every
// line end (CR LF, LF, CR) made CR LF and a CR LF after a last line that had none, by a reference that
// knows nothing of the reader's blocks.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "editor/core/file_io.h"
#include "fuzz_support.h"
#include "system/posix/file_calls.h"

namespace {

std::string reference(std::string_view in) {
    std::string out, line;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        out += line + "\r\n";
        line.clear();
        if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
    }
    if (!line.empty()) out += line + "\r\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelkon;
    FuzzedDataProvider in(data, size);
    auto blocks = std::make_shared<std::vector<std::size_t>>();
    const int blockCount = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < blockCount; ++i) blocks->push_back(in.ConsumeIntegralInRange<std::size_t>(1, 40000));
    const std::string content = in.ConsumeRemainingBytesAsString();

    const std::string from = fuzz::scratchFolder() + "/in", to = fuzz::scratchFolder() + "/out";
    {
        std::ofstream out(from, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    auto& calls = sys::posix::fileCalls();
    auto next = std::make_shared<std::size_t>(0);
    calls.read = [blocks, next](int fd, void* buf, std::size_t n) {
        const std::size_t block = (*blocks)[(*next)++ % blocks->size()];
        return ::read(fd, buf, std::min(n, block));
    };
    calls.fsync = [](int) { return 0; };  // durability is not what is checked here; flushing costs the most

    const editor::LineStore lines = editor::readLines(from);
    editor::writeLines(to, lines);
    std::ifstream back(to, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()};
    fuzz::check(written == reference(content), "lines written back differ from the input with CR LF ends");
    fuzz::check(lines.checkInvariants().empty(), "line store invariants");
    return 0;
}

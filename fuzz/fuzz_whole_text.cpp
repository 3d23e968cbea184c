// The whole-text write's splitting: CR, LF, CR LF and LF CR each end a line, CR CR and LF LF are two ends,
// and text after the last end is a line only when it is not empty; the whole-text read gives the lines back
// with CR LF after each. Checked against a reference written from that rule alone.
#include <vector>

#include "editor/core/editor.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string> reference(std::string_view t) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        const char pair = c == '\r' ? '\n' : '\r';
        if (i + 1 < t.size() && t[i + 1] == pair) ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelkon;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    editor::Editor e;
    e.setText("something before\r\nto replace");
    e.setText(text);
    const std::vector<std::string> expected = reference(text);
    fuzz::check(e.lineCount() == static_cast<std::int64_t>(expected.size()), "line count");
    for (std::size_t i = 0; i < expected.size(); ++i)
        fuzz::check(e.lineText(static_cast<std::int64_t>(i) + 1) == expected[i], "line text");
    fuzz::check(e.text() == fuzz::crlfJoined(expected), "whole-text read");
    fuzz::check(!e.canUndo(), "a whole-text write leaves nothing to undo");
    return 0;
}

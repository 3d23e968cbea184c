// Many spans of one line replaced in one pass: what replace-all does to every line it changes.
#include <algorithm>

#include "editor/core/document.h"
#include "system/memory.h"

namespace zelkon::editor {

namespace {

// A replace-all over a large document records hundreds of megabytes of undo records and texts; their
// buffers grow in few large steps, advised for huge pages before the first byte is written.
//
// Makes room for `extra` more elements. `scale` estimates how many times the current size the container
// will finally hold (the part of the document still to go), so that a long run grows it once or twice
// rather than by a dozen doublings, each copying everything.
template <class Container>
void ensureRoom(Container& c, std::size_t extra, double scale) {
    const std::size_t need = c.size() + extra;
    if (need <= c.capacity()) return;
    // Early in the document the estimate is a guess: trust it from the first hundredth on.
    const double estimate = scale <= 100 ? static_cast<double>(need) * scale * 1.1 : 0;
    const std::size_t doubled = c.capacity() * 2;
    const std::size_t wanted =
        estimate > static_cast<double>(doubled) ? static_cast<std::size_t>(estimate) : doubled;
    Container bigger;
    bigger.reserve(std::max({need, wanted, std::size_t{4096}}));
    sys::adviseHugePages(bigger.data(), bigger.capacity() * sizeof(*bigger.data()));
    bigger.insert(bigger.end(), c.begin(), c.end());
    c.swap(bigger);
}

}  // namespace

void Document::replaceSpans(std::int64_t line, const std::vector<LineSpan>& spans, std::string_view with,
                            double scale) {
    if (spans.empty()) return;
    const std::int64_t line0 = line - 1;
    if (with.size() >= kRecordLimit) {  // records hold 32-bit lengths: let the primitive split such texts
        std::int64_t delta = 0;
        for (const LineSpan& s : spans) {
            replaceText(line, static_cast<std::size_t>(static_cast<std::int64_t>(s.offset) + delta), s.length,
                        with);
            delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(s.length);
        }
        return;
    }
    const std::string_view cur = lines_.line(line0);
    std::size_t removed = 0;
    for (const LineSpan& s : spans) removed += s.length;
    ensureRoom(pending_.records, spans.size(), scale);
    ensureRoom(pending_.bytes, removed + spans.size() * with.size(), scale);
    // Everything that can fail to allocate happens before the line changes, and nothing stays recorded
    // for a line that did not change: the undo history always matches the text.
    const std::size_t firstRecord = pending_.records.size();
    const std::size_t base = pending_.bytes.size();
    const ChangeState before = lines_.state(line0);
    std::int64_t delta = 0;
    for (const LineSpan& s : spans) {
        UndoRecord& r = pending_.records.emplace_back();
        r.kind = UndoRecord::Kind::Replace;
        r.state = pending_.records.size() - 1 == firstRecord ? before : ChangeState::Changed;
        r.line = line0;
        r.offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(s.offset) + delta);
        r.text = pending_.bytes.size();
        r.oldLen = static_cast<std::uint32_t>(s.length);
        r.newLen = static_cast<std::uint32_t>(with.size());
        pending_.bytes.append(cur.substr(s.offset, s.length));
        pending_.bytes.append(with);
        delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(s.length);
    }
    try {
        rewriteRun(cur, &pending_.records[firstRecord], &pending_.records.back(), pending_.bytes, true);
    } catch (...) {
        pending_.records.resize(firstRecord);
        pending_.bytes.resize(base);
        throw;
    }
}

}  // namespace zelkon::editor

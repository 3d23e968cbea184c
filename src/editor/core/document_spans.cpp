// Many spans of lines replaced by one text: what replace-all does to every line it changes. The undo
// record of a whole run of lines is one ReplaceInLines record whose entries keep, per occurrence, only
// where it was and the bytes it replaced; the unchanged bytes between are not kept twice. The document's
// primitive writes such records; the history replays them.
#include <algorithm>
#include <cstring>

#include "editor/core/document.h"
#include "editor/core/history.h"
#include "editor/core/progress.h"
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

std::size_t varintSize(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

// Seven bits a byte, low bits first; a set high bit says another byte follows.
char* putVarint(char* out, std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) *out++ = static_cast<char>((v & 0x7F) | 0x80);
    *out++ = static_cast<char>(v);
    return out;
}

// Bytes of a line's entry: its head, the number of spans, and per span the distance from the last one, its
// length where it is not the usual one, and its old bytes.
std::size_t entrySize(std::uint64_t head, const std::vector<LineSpan>& spans, std::size_t usual) {
    std::size_t size = varintSize(head) + varintSize(spans.size());
    std::size_t end = 0;
    for (const LineSpan& s : spans) {
        const bool same = s.length == usual;
        size += varintSize((s.offset - end) << 1 | same) + (same ? 0 : varintSize(s.length)) + s.length;
        end = s.offset + s.length;
    }
    return size;
}

std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t unzigzag(std::uint64_t z) {
    return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

std::uint64_t getVarint(const char*& in) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*in++);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return v;
    }
}

}  // namespace

void Document::replaceSpans(std::int64_t line, const std::vector<LineSpan>& spans, std::string_view with,
                            double scale) {
    if (spans.empty()) return;
    const std::int64_t line0 = line - 1;
    if (line0 < 0 || line0 >= text_.lines().count()) return;
    if (with.size() >= kRecordLimit) {  // records hold 32-bit lengths: let the primitive split such texts
        std::int64_t delta = 0;
        for (const LineSpan& s : spans) {
            replaceText(line, static_cast<std::size_t>(static_cast<std::int64_t>(s.offset) + delta), s.length,
                        with);
            delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(s.length);
        }
        return;
    }
    const std::string_view cur = text_.lines().line(line0);
    // The newest record goes on when it replaces by the same text on lines above this one; its entries
    // end the arena.
    UndoRecord* open = nullptr;
    if (!history_.pending().records.empty()) {
        UndoRecord& last = history_.pending().records.back();
        if (last.kind == UndoRecord::Kind::ReplaceInLines && last.lineCount < kRecordLimit &&
            static_cast<std::int64_t>(last.offset) < line0 &&
            std::string_view(history_.pending().bytes).substr(last.text, last.oldLen) == with)
            open = &last;
    }
    const std::uint64_t distance = open ? static_cast<std::uint64_t>(line0) - open->offset : 0;
    const std::uint64_t head = distance << 2 | static_cast<std::uint64_t>(text_.lines().state(line0));
    // A line that is a view of the loaded bytes is put back there by its undo.
    UndoStep& step = history_.pending();
    sys::PageBuffer* pages = text_.lines().pagesOf(line0);
    std::uint64_t origin = 0;
    const std::uint64_t endBefore = open ? step.originEnd : 0;
    std::uint64_t originAt = 0;
    if (pages != nullptr && (step.origin == nullptr || step.origin == pages)) {
        originAt = static_cast<std::uint64_t>(cur.data() - pages->data());
        origin = zigzag(static_cast<std::int64_t>(originAt - endBefore)) + 1;
    }
    const std::size_t usual =
        open ? open->newLen
             : static_cast<std::size_t>(std::min<std::uint64_t>(spans[0].length, kRecordLimit - 1));
    const std::size_t size = (open ? 0 : with.size()) + entrySize(head, spans, usual) + varintSize(origin);
    // Everything that can fail to allocate happens before the line changes, and nothing stays recorded
    // for a line that did not change: the undo history always matches the text.
    if (open == nullptr) ensureRoom(history_.pending().records, 1, scale);
    ensureRoom(history_.pending().bytes, size, scale);
    if (origin != 0 && step.origin == nullptr) {
        step.originOwner = text_.lines().ownerOf(pages);
        step.origin = pages;
    }
    const std::size_t base = history_.pending().bytes.size();
    const std::uint64_t lastBefore = open ? open->offset : 0;
    if (open == nullptr) {
        open = &history_.pending().records.emplace_back();
        open->kind = UndoRecord::Kind::ReplaceInLines;
        open->line = line0;
        open->text = base;
        open->oldLen = static_cast<std::uint32_t>(with.size());
        open->newLen = static_cast<std::uint32_t>(usual);
        open->state = text_.lines().state(line0);
        history_.pending().bytes.append(with);
    }
    const std::size_t entry = history_.pending().bytes.size();
    history_.pending().bytes.resize(base + size);
    char* out = history_.pending().bytes.data() + entry;
    out = putVarint(out, head);
    out = putVarint(out, origin);
    out = putVarint(out, spans.size());
    std::size_t end = 0;
    for (const LineSpan& s : spans) {
        const bool same = s.length == usual;
        out = putVarint(out, (s.offset - end) << 1 | same);
        if (!same) out = putVarint(out, s.length);
        out = std::copy_n(cur.data() + s.offset, s.length, out);
        end = s.offset + s.length;
    }
    open->lineCount += 1;
    open->offset = static_cast<std::uint64_t>(line0);
    step.originEnd = origin != 0 ? originAt + cur.size() : endBefore;
    try {
        const char* at = history_.pending().bytes.data() + entry + varintSize(head) + varintSize(origin);
        history_.rewriteInLine(line0, text_.lines().state(line0), at, *open, with, true, nullptr, 0);
    } catch (...) {
        step.originEnd = endBefore;
        history_.pending().bytes.resize(base);
        if (open->lineCount == 1) {
            history_.pending().records.pop_back();
        } else {
            open->lineCount -= 1;
            open->offset = lastBefore;
        }
        throw;
    }
}

// The entry at `at` (its head already read): forward puts `with` in place of each occurrence of the old
// line, backward puts the old bytes back in place of each `with` of the new line.
History::Lengths History::rewriteInLine(std::int64_t line0, ChangeState state, const char*& at,
                                        const UndoRecord& r, std::string_view with, bool forward,
                                        const UndoStep* origin, std::uint64_t originAt) {
    // An occurrence: its gap from the one before, shifted left by one, with the low bit set when its old
    // length is the record's usual one; else that length follows.
    const std::size_t usual = r.newLen;
    auto occurrence = [usual](const char*& p, std::size_t& len) {
        const std::uint64_t word = getVarint(p);
        len = (word & 1) ? usual : static_cast<std::size_t>(getVarint(p));
        return static_cast<std::size_t>(word >> 1);
    };
    const std::uint64_t count = getVarint(at);
    const ChangeState after = forward ? ChangeState::Changed : state;
    std::size_t oldBytes = 0;
    bool sameLengths = true;  // every occurrence as long as `with`
    {
        const char* p = at;
        for (std::uint64_t k = 0; k < count; ++k) {
            std::size_t len = 0;
            occurrence(p, len);
            p += len;
            oldBytes += len;
            sameLengths = sameLengths && len == with.size();
        }
    }
    // Texts of the same length go where they were, over the line's own bytes when it is a view of the
    // loaded bytes: nothing else moves, and nothing is allocated.
    if (sameLengths) {
        const char* next = at;
        std::size_t length = 0;
        const bool patched = text_.rawPatchLine(line0, after, [&](char* bytes, std::size_t size) {
            length = size;
            std::size_t pos = 0;
            for (std::uint64_t k = 0; k < count; ++k) {
                std::size_t len = 0;
                pos += occurrence(next, len);
                std::memcpy(bytes + pos, forward ? with.data() : next, len);
                pos += len;
                next += len;
            }
        });
        if (patched) {
            at = next;
            return {length, length};
        }
    }
    const std::string_view cur = text_.lines().line(line0);
    const std::size_t withBytes = static_cast<std::size_t>(count) * with.size();
    const std::size_t size = forward ? cur.size() - oldBytes + withBytes : cur.size() - withBytes + oldBytes;
    std::string& scratch = text_.scratch();
    scratch.clear();
    scratch.reserve(size);
    std::size_t src = 0;
    const char* next = at;  // a local, which the appends cannot overwrite
    for (std::uint64_t k = 0; k < count; ++k) {
        std::size_t len = 0;
        const std::size_t gap = occurrence(next, len);
        scratch.append(cur.substr(src, gap));
        src += gap;
        if (forward) {
            scratch.append(with);
            src += len;
        } else {
            scratch.append(next, len);
            src += with.size();
        }
        next += len;
    }
    at = next;
    scratch.append(cur.substr(std::min(src, cur.size())));
    const Lengths lengths{cur.size(), scratch.size()};
    if (origin != nullptr)
        text_.rawSetLineAt(line0, scratch, origin->originOwner, origin->origin,
                           static_cast<std::size_t>(originAt));
    else
        text_.rawSetLine(line0, scratch, 0);
    text_.rawSetState(line0, after);
    return lengths;
}

void History::replayInLines(const UndoRecord& r, const UndoStep& step, bool forward) {
    const std::string& arena = step.arena();
    const std::string_view with(arena.data() + r.text, r.oldLen);
    const char* const first = arena.data() + r.text + r.oldLen;
    const char* at = first;
    std::int64_t line0 = r.line;
    std::uint32_t done = 0;
    // Where the old lines sat in the loaded bytes: undone, they become views of them again.
    std::uint64_t end = 0;
    ProgressMeter progress(r.lineCount, kProgressBlock / 64);
    // Redone over a large document, the loaded bytes left unread go back every third, as in the command.
    const std::uint32_t third =
        std::max<std::uint32_t>(r.lineCount / 3, static_cast<std::uint32_t>(kManyLines));
    try {
        for (; done < r.lineCount; ++done) {
            progress.at(done);
            if (forward && done > 0 && done % third == 0) giveBackPages();
            const std::uint64_t head = getVarint(at);
            line0 += static_cast<std::int64_t>(head >> 2);
            const std::uint64_t origin = getVarint(at);
            const std::uint64_t originAt = end + static_cast<std::uint64_t>(unzigzag(origin - 1));
            const bool back = origin != 0 && !forward && step.origin != nullptr;
            const Lengths lengths = rewriteInLine(line0, static_cast<ChangeState>(head & 3), at, r, with,
                                                  forward, back ? &step : nullptr, originAt);
            // The old line's end: before the rewrite forward, after it backward.
            if (origin != 0) end = originAt + (forward ? lengths.before : lengths.after);
        }
    } catch (...) {
        // The lines rewritten so far go back, so that the record is replayed whole or not at all.
        try {
            at = first;
            line0 = r.line;
            for (std::uint32_t k = 0; k < done; ++k) {
                const std::uint64_t head = getVarint(at);
                line0 += static_cast<std::int64_t>(head >> 2);
                getVarint(at);
                rewriteInLine(line0, static_cast<ChangeState>(head & 3), at, r, with, !forward, nullptr, 0);
            }
        } catch (...) {
            historyBroken_ = true;
        }
        throw;
    }
}

}  // namespace zelkon::editor

#include "editor/view/line_geometry.h"

#include <algorithm>

#include "editor/core/columns.h"
#include "editor/core/editor.h"

namespace zelkon::view {

namespace {
constexpr std::size_t kMaxCachedLines = 256;
}

void LineGeometry::invalidateFrom(std::int64_t line) {
    std::erase_if(cache_, [line](const auto& kv) { return kv.first >= line; });
}

void LineGeometry::invalidate(std::int64_t first, std::int64_t last) {
    std::erase_if(cache_, [first, last](const auto& kv) { return kv.first >= first && kv.first <= last; });
}

LineGeometry::Checkpoints& LineGeometry::checkpointsFor(const DisplayLine& l) {
    auto it = cache_.find(l.number);
    // The data pointer and size guard against a change that was not reported.
    if (it != cache_.end() && it->second.data == l.text.data() && it->second.size == l.text.size())
        return it->second;
    if (it == cache_.end() && cache_.size() >= kMaxCachedLines) cache_.clear();
    Checkpoints& c = cache_[l.number];
    c = Checkpoints{};
    c.data = l.text.data();
    c.size = l.text.size();
    c.points.emplace_back(0, 0);
    return c;
}

void LineGeometry::extend(Checkpoints& c, std::string_view text) {
    auto [byte, cell] = c.points.back();
    const auto n = static_cast<std::int64_t>(text.size());
    const std::int64_t stop = std::min(n, byte + kCheckpointBytes);
    while (byte < stop) {
        editor::Glyph g = editor::glyphAt(text, static_cast<std::size_t>(byte), cell);
        byte += std::max(1, g.bytes);
        cell += g.cells;
    }
    c.points.emplace_back(byte, cell);
    if (byte >= n) c.complete = true;
}

std::pair<std::int64_t, std::int64_t> LineGeometry::byByte(const DisplayLine& l, std::int64_t at) {
    Checkpoints& c = checkpointsFor(l);
    while (!c.complete && c.points.back().first < at) extend(c, l.text);
    auto it = std::upper_bound(c.points.begin(), c.points.end(), at,
                               [](std::int64_t v, const auto& p) { return v < p.first; });
    return *std::prev(it);
}

std::pair<std::int64_t, std::int64_t> LineGeometry::byCell(const DisplayLine& l, std::int64_t cell) {
    Checkpoints& c = checkpointsFor(l);
    while (!c.complete && c.points.back().second <= cell) extend(c, l.text);
    auto it = std::upper_bound(c.points.begin(), c.points.end(), cell,
                               [](std::int64_t v, const auto& p) { return v < p.second; });
    return *std::prev(it);
}

const editor::Editor* LineGeometry::sourceFor(const DisplayLine& l) const {
    if (!source_ || l.number < 1 || l.number > source_->lineCount()) return nullptr;
    const std::string_view t = source_->lineText(l.number);
    return t.data() == l.text.data() && t.size() == l.text.size() ? source_ : nullptr;
}

std::int64_t LineGeometry::textCells(const DisplayLine& l) {
    if (static_cast<std::int64_t>(l.text.size()) >= kCheckpointBytes)
        if (const editor::Editor* ed = sourceFor(l)) return ed->textCells(l.number);
    return cellOfByte(DisplayLine{l.number, l.text, {}}, static_cast<std::int64_t>(l.text.size()));
}

std::int64_t LineGeometry::cellOfByte(const DisplayLine& l, std::int64_t at) {
    const auto n = static_cast<std::int64_t>(l.text.size());
    if (at > n) {
        std::int64_t base = textCells(l);
        return editor::cellOfByteFrom(l.held, 0, base, at - n);
    }
    if (n < kCheckpointBytes) return editor::cellOfByte(l.text, at);
    if (const editor::Editor* ed = sourceFor(l)) return ed->cellOfByte(l.number, at);
    auto [b, c] = byByte(l, at);
    return editor::cellOfByteFrom(l.text, b, c, at);
}

std::int64_t LineGeometry::byteOfCell(const DisplayLine& l, std::int64_t cell) {
    const auto n = static_cast<std::int64_t>(l.text.size());
    if (!l.held.empty()) {
        std::int64_t base = textCells(l);
        if (cell >= base) return n + editor::byteOfCellFrom(l.held, 0, base, cell);
    }
    if (n < kCheckpointBytes) return editor::byteOfCell(l.text, cell);
    if (const editor::Editor* ed = sourceFor(l)) return ed->byteOfCell(l.number, cell);
    auto [b, c] = byCell(l, cell);
    return editor::byteOfCellFrom(l.text, b, c, cell);
}

std::pair<std::int64_t, std::int64_t> LineGeometry::boundaryBefore(const DisplayLine& l, std::int64_t cell) {
    if (static_cast<std::int64_t>(l.text.size()) < kCheckpointBytes) return {0, 0};
    if (const editor::Editor* ed = sourceFor(l)) return ed->boundaryBefore(l.number, cell);
    return byCell(l, cell);
}

}  // namespace zelkon::view

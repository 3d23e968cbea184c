// Characters of the lines: counted per block when first asked and kept beside the block's byte count,
// which forgets them whenever the block changes.
#include <algorithm>

#include "editor/core/line_store_impl.h"
#include "editor/core/text.h"

namespace zelkon::editor {

std::int64_t blockChars(const Block& blk) {
    if (blk.bytes.chars >= 0) return blk.bytes.chars;
    std::size_t n = 0;
    if (!blk.compact()) {
        for (std::size_t k = 0; k < blk.size; ++k) n += text::charCount(blk.recs[k].view());
    } else {
        for (std::size_t p = 0; p < blk.phys; ++p)
            if (!blk.dead(p)) n += text::charCount(blk.slotText(p));
    }
    blk.bytes.chars = static_cast<std::int64_t>(n);
    return blk.bytes.chars;
}

std::int64_t LineStore::charsBefore(std::int64_t i) const {
    const Impl& d = *impl_;
    i = std::clamp<std::int64_t>(i, 0, d.total);
    std::int64_t chars = 0;
    std::int64_t start = 0;
    for (const Group& g : d.groups) {
        for (const Block& blk : g.blocks) {
            const auto size = static_cast<std::int64_t>(blk.size);
            if (start + size > i) {
                // The part of the block before line i, counted from the nearer end of the block.
                std::int64_t part = 0;
                const bool fromEnd = i - start > size / 2;
                forEach(fromEnd ? i : start, fromEnd ? start + size : i,
                        [&](std::int64_t, std::string_view t, ChangeState) {
                            part += static_cast<std::int64_t>(text::charCount(t));
                        });
                return chars + (fromEnd ? blockChars(blk) - part : part);
            }
            chars += blockChars(blk);
            start += size;
        }
    }
    return chars;
}

std::int64_t LineStore::lineAtChar(std::int64_t offset, std::int64_t& lineStart) const {
    const Impl& d = *impl_;
    lineStart = 0;
    if (d.total == 0) return -1;
    offset = std::max<std::int64_t>(offset, 0);
    std::int64_t before = 0;  // characters and line ends before the block
    std::int64_t start = 0;
    for (const Group& g : d.groups) {
        for (const Block& blk : g.blocks) {
            const auto size = static_cast<std::int64_t>(blk.size);
            const std::int64_t span = blockChars(blk) + size;  // with a line end after each line
            if (offset < before + span || start + size == d.total) {
                std::int64_t found = start + size - 1;
                std::int64_t at = before;
                forEach(start, start + size, [&](std::int64_t n, std::string_view t, ChangeState) {
                    if (found < start + size - 1 || n == found) return;
                    const auto len = static_cast<std::int64_t>(text::charCount(t)) + 1;
                    if (offset < at + len) {
                        found = n;
                        return;
                    }
                    at += len;
                });
                lineStart = at;
                return found;
            }
            before += span;
            start += size;
        }
    }
    return -1;
}

}  // namespace zelkon::editor

// Planning a rewrite of every line beside the old lines, and writing it over their bytes at the end.
#include "editor/core/line_rewrite.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "editor/core/progress.h"

namespace zelkon::editor {

namespace {

// Lines are planned in chunks of whole blocks.
constexpr std::size_t kChunk = 4 * LineStore::kDefaultBlockRecords;

std::uintptr_t address(const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

class ViewSource final : public LineSource {
  public:
    explicit ViewSource(const std::vector<std::string_view>& lines) : lines_(lines) {}
    std::size_t size() const override { return lines_.size(); }
    std::string_view next(ChangeState& state) override {
        state = ChangeState::None;
        return lines_[next_++];
    }

  private:
    const std::vector<std::string_view>& lines_;
    std::size_t next_ = 0;
};

// Lines back to back in one text, by their lengths.
class LengthSource final : public LineSource {
  public:
    LengthSource(const std::string& text, const std::vector<std::size_t>& lengths)
        : text_(text), lengths_(lengths) {}
    std::size_t size() const override { return lengths_.size(); }
    std::string_view next(ChangeState& state) override {
        state = ChangeState::None;
        const std::string_view line(text_.data() + at_, lengths_[next_++]);
        at_ += line.size();
        return line;
    }

  private:
    const std::string& text_;
    const std::vector<std::size_t>& lengths_;
    std::size_t next_ = 0;
    std::size_t at_ = 0;
};

}  // namespace

RewrittenLines::RewrittenLines(const LineStore& old, const LineRewrite& rewrite, std::size_t blockBytes)
    : old_(old), rewrite_(rewrite) {
    const std::int64_t total = old.byteCount() + old.count();
    // About 64 blocks of the document, between 64 KiB (few buffers for a small document) and 1 MiB (the
    // copies made on the way stay small beside a big one).
    target_ = blockBytes > 0 ? blockBytes
                             : std::clamp<std::size_t>(static_cast<std::size_t>(total) / 64,
                                                       std::size_t{1} << 16, std::size_t{1} << 20);
    // Small blocks (in tests) make small chunks too.
    chunkLines_ = std::clamp<std::size_t>(target_ / 16, 4, kChunk);
    chunk_.reserve(chunkLines_);
    kept_.reserve(chunkLines_);
    lengths_.resize(chunkLines_);
    ProgressMeter progress(total, static_cast<std::int64_t>(target_));
    std::int64_t done = 0;
    old.forEach(0, old.count(), [&](std::int64_t i, std::string_view line, ChangeState) {
        if (chunk_.empty()) chunkFirst_ = i;
        chunk_.push_back(line);
        if (chunk_.size() == chunkLines_) planChunk();
        done += static_cast<std::int64_t>(line.size()) + 1;
        progress.at(done);
    });
    planChunk();
    flushCopied();
    // Where the new store keeps a short kept line inside its record (in a block that is not compact, which
    // a later join of blocks may also make), that copy is taken before the text is written: commit() writes
    // it in those chunks.
    out_.forEach(0, out_.count(), [this](std::int64_t i, std::string_view line, ChangeState) {
        const std::size_t c = static_cast<std::size_t>(i) / chunkLines_;
        const std::string_view in = keptIn_[c];
        if (in.data() != nullptr && !line.empty() &&
            (line.data() < in.data() || line.data() > in.data() + in.size()))
            copiesShort_[c] = true;
    });
    keptIn_ = {};
    kept_ = {};
    lengths_ = {};
    copied_.reset();
    copiedLengths_ = {};
    commitLine_ = [this](std::int64_t i, std::string_view line, ChangeState) {
        if (chunk_.empty()) chunkFirst_ = i;
        chunk_.push_back(line);  // within the room reserved
        if (chunk_.size() == chunkLines_) commitChunk();
    };
}

RewrittenLines::Buffer* RewrittenLines::keeperOfChunk(bool add) {
    if (chunk_.empty()) return nullptr;
    const void* owner = old_.bufferOf(chunk_.front());
    if (owner == nullptr) return nullptr;
    auto it =
        std::find_if(buffers_.begin(), buffers_.end(), [owner](const Buffer& b) { return b.id == owner; });
    std::uintptr_t end = it == buffers_.end() ? 0 : it->lastEnd;
    // A line lying before the end of one kept earlier (never the case for the loaded lines, which stay
    // in the file's order) could be overwritten before it is read.
    for (std::string_view line : chunk_) {
        if (address(line.data()) < end || old_.bufferOf(line) != owner) return nullptr;
        end = address(line.data() + line.size());
    }
    if (it == buffers_.end()) {
        if (!add) return nullptr;
        buffers_.push_back(Buffer{owner, old_.sharedBytes(owner), 0, 0});
        it = buffers_.end() - 1;
    }
    return &*it;
}

void RewrittenLines::planChunk() {
    if (chunk_.empty()) return;
    copiesShort_.push_back(false);
    keptIn_.emplace_back();
    if (Buffer* b = keeperOfChunk(true)) {
        flushCopied();
        kept_.clear();
        rewrite_.measure(chunk_.data(), chunk_.size(), lengths_.data());
        // The new text goes between where the first line's moves back to and the last line's end: pages of
        // the loaded bytes given back there (no line read them) are taken back first.
        const char* from = chunk_.front().data() - b->lost;
        const char* to = chunk_.back().data() + chunk_.back().size();
        if (b->bytes.pages != nullptr && !b->bytes.pages->takeBack(from, static_cast<std::size_t>(to - from)))
            throw std::bad_alloc();
        for (std::size_t k = 0; k < chunk_.size(); ++k) {
            kept_.push_back(std::string_view(chunk_[k].data() - b->lost, lengths_[k]));
            b->lost += chunk_[k].size() - lengths_[k];
        }
        b->lastEnd = address(chunk_.back().data() + chunk_.back().size());
        ViewSource source(kept_);
        out_.insertMany(out_.count(), source, b->bytes);
        keptIn_.back() = std::string_view(b->bytes.data, b->bytes.size);
    } else {
        for (std::string_view line : chunk_) copy(line);
    }
    chunk_.clear();
}

void RewrittenLines::copy(std::string_view line) {
    if (line.size() >= target_) {
        // A long line on its own, rewritten straight into its buffer.
        flushCopied();
        auto own = std::make_shared<std::string>();
        own->resize(line.size());
        own->resize(rewrite_.rewrite(line.data(), line.size(), own->data()));
        const std::shared_ptr<const std::string> pin = std::move(own);
        std::vector<std::size_t> one{pin->size()};
        LengthSource source(*pin, one);
        out_.insertMany(out_.count(), source, pin);
        return;
    }
    if (!copied_) copied_ = std::make_unique_for_overwrite<char[]>(2 * target_);
    copiedLengths_.push_back(rewrite_.rewrite(line.data(), line.size(), copied_.get() + copiedBytes_));
    copiedBytes_ += copiedLengths_.back();
    if (copiedBytes_ >= target_) flushCopied();
}

void RewrittenLines::flushCopied() {
    if (copiedLengths_.empty()) return;
    // The block's buffer of exactly its size.
    const std::shared_ptr<const std::string> pin = std::make_shared<std::string>(copied_.get(), copiedBytes_);
    LengthSource source(*pin, copiedLengths_);
    out_.insertMany(out_.count(), source, pin);
    copiedLengths_.clear();
    copiedBytes_ = 0;
}

void RewrittenLines::commit(LineStore& fresh) noexcept {
    fresh_ = &fresh;
    for (Buffer& b : buffers_) {
        b.lastEnd = 0;
        b.lost = 0;
    }
    chunk_.clear();
    chunkIndex_ = 0;
    old_.forEach(0, old_.count(), commitLine_);
    commitChunk();
    writeRun();
}

void RewrittenLines::commitChunk() noexcept {
    if (chunk_.empty()) return;
    Buffer* b = keeperOfChunk(false);
    const bool copiesShort = copiesShort_[chunkIndex_++];
    if (b == nullptr) {
        writeRun();
    } else {
        for (std::size_t k = 0; k < chunk_.size(); ++k)
            commitLine(chunkFirst_ + static_cast<std::int64_t>(k), chunk_[k], *b, copiesShort);
        b->lastEnd = address(chunk_.back().data() + chunk_.back().size());
    }
    chunk_.clear();
}

void RewrittenLines::commitLine(std::int64_t i, std::string_view line, Buffer& b, bool copiesShort) noexcept {
    // Line breaks are never part of a rewritten letter, so a run of lines and the breaks between them is
    // rewritten as one text: each line as on its own, the breaks as they were.
    const auto onlyBreaks = [](const char* from, const char* to) {
        for (; from < to; ++from)
            if (*from != '\r' && *from != '\n') return false;
        return true;
    };
    if (&b != run_ || line.data() < runEnd_ || line.data() - runEnd_ > 2 ||
        !onlyBreaks(runEnd_, line.data())) {
        writeRun();
        run_ = &b;
        runStart_ = line.data();
    }
    runEnd_ = line.data() + line.size();
    if (!copiesShort) return;
    // Where the new store keeps a short line inside its record (in a block that is not compact), that copy
    // was taken before the text was written: it is written now.
    const std::string_view kept = fresh_->line(i);
    const LineStore::SharedBytes& bytes = b.bytes;
    if (kept.empty() || (kept.data() >= bytes.data && kept.data() <= bytes.data + bytes.size)) return;
    writeRun();
    const char* newEnd = line.data() + line.size() - b.lost;
    std::memcpy(const_cast<char*>(kept.data()), newEnd - kept.size(), kept.size());
}

void RewrittenLines::writeRun() noexcept {
    if (run_ == nullptr) return;
    // The old bytes of the lines after the run lie behind it, so they are still there to be read.
    const auto n = static_cast<std::size_t>(runEnd_ - runStart_);
    char* to = const_cast<char*>(runStart_) - run_->lost;
    run_->lost += n - rewrite_.rewrite(runStart_, n, to);
    run_ = nullptr;
}

}  // namespace zelkon::editor

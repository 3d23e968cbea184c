// A rewrite of every line of a document that never lengthens a line (diacritics removal), without a second
// copy of the document.
//
// It goes in two steps. The new lines are first planned beside the old ones, a block at a time: this may run
// out of memory or be called off, and changes nothing of the old lines. A line that is a span of a buffer the
// store shares (the loaded file, an undo step's bytes) keeps to that buffer: its new text is to be written
// over its old bytes, moved back by what the lines before it in the buffer lost, so the new store only
// refers to those bytes and needs no room for the text. Every other line is rewritten at once into a buffer
// of its own block. Then, at the point of no return, commit() writes the planned text over the old bytes;
// it never fails, and the old lines must go right after it (Editor::replaceAllLines with commit as its
// last step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/line_store.h"

namespace zelkon::editor {

class LineRewrite {
  public:
    // The lengths of the new texts of lines[0, n) (each at most the line's size) into `lengths`. The lines
    // are spans of one buffer, each behind the one before, so the bytes between them may be read too.
    virtual void measure(const std::string_view* lines, std::size_t n, std::size_t* lengths) const = 0;
    // Writes the new text of in[0, n) to out and returns its length, the one measure() gives. `out` may lie
    // at or before `in` and overlap it. Never fails.
    virtual std::size_t rewrite(const char* in, std::size_t n, char* out) const noexcept = 0;

  protected:
    ~LineRewrite() = default;
};

class RewrittenLines {
  public:
    // Plans the new lines of `old`, which must not change until commit() or until this goes. Ticks the
    // current progress; throws on a lack of memory or a cancel, and `old` is as it was. `blockBytes`: text
    // per block, 0 to choose it from the document's size (tests pass small ones to reach many blocks, and
    // chunks of a few lines).
    RewrittenLines(const LineStore& old, const LineRewrite& rewrite, std::size_t blockBytes = 0);
    RewrittenLines(const RewrittenLines&) = delete;
    RewrittenLines& operator=(const RewrittenLines&) = delete;

    // The new lines. Those kept in shared buffers read their new text only after commit().
    LineStore take() { return std::move(out_); }
    // Writes the new text of the lines kept in shared buffers over their old bytes, and into `fresh` (the
    // store take() gave) where it keeps a copy of a short one. Allocates nothing and never fails; the old
    // store then shows text that is no longer its own and must be dropped unread.
    void commit(LineStore& fresh) noexcept;

  private:
    // A shared buffer with the place reached in it: where the last line kept in it ended, and how many
    // bytes the lines kept in it so far lost.
    struct Buffer {
        const void* id;  // as LineStore::bufferOf() names it
        LineStore::SharedBytes bytes;
        std::uintptr_t lastEnd;
        std::size_t lost;
    };
    // The lines go in chunks of whole blocks. A chunk is kept in its buffer when all its lines are spans of
    // one shared buffer, each behind the one before and behind the lines kept there so far; otherwise
    // every line of it is copied. Planning and commit() cut the same chunks and decide alike.
    Buffer* keeperOfChunk(bool add);
    void planChunk();
    void copy(std::string_view line);
    void flushCopied();
    // commit(): a kept chunk's lines, and the run of kept lines written in one go, which grows while only
    // line breaks lie between its lines.
    void commitChunk() noexcept;
    void commitLine(std::int64_t i, std::string_view line, Buffer& b, bool copiesShort) noexcept;
    void writeRun() noexcept;

    const LineStore& old_;
    const LineRewrite& rewrite_;
    std::size_t target_;
    std::vector<Buffer> buffers_;
    std::size_t chunkLines_;
    std::vector<std::string_view> chunk_;  // room for a whole chunk from the start
    std::int64_t chunkFirst_ = 0;
    std::vector<std::string_view> kept_;
    std::vector<std::size_t> lengths_;
    // Chunks whose new lines the new store keeps apart from the buffer (short ones inside their records,
    // where a block is not compact): commit() writes their text there too.
    std::vector<bool> copiesShort_;
    std::vector<std::string_view> keptIn_;  // per chunk: the bytes of the buffer it is kept in, or none
    std::size_t chunkIndex_ = 0;
    std::unique_ptr<char[]> copied_;  // the copied lines' new text, back to back
    std::size_t copiedBytes_ = 0;
    std::vector<std::size_t> copiedLengths_;
    LineStore out_;
    const LineStore* fresh_ = nullptr;
    Buffer* run_ = nullptr;
    const char* runStart_ = nullptr;
    const char* runEnd_ = nullptr;
    // Made beforehand, so that commit() allocates nothing.
    std::function<void(std::int64_t, std::string_view, ChangeState)> commitLine_;
};

}  // namespace zelkon::editor

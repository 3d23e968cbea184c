// The document's lines: byte strings without terminators, each with its change state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/text.h"
#include "editor/core/types.h"
#include "system/memory.h"

namespace zelkon::editor {

namespace detail {
struct CompactCut;
}

// How much of each page of the loaded bytes (page buffers) lines read, gathered over the document's store
// and the stores that share its bytes (the undo history's), so that the pages none reads can go back to
// the system.
struct PageUse {
    struct Buffer {
        std::shared_ptr<const void> owner;  // keeps the buffer while it is looked at
        sys::PageBuffer* pages = nullptr;
        const char* base = nullptr;
        const char* end = nullptr;
        unsigned shift = 12;              // log2 of the page size
        std::vector<std::uint32_t> used;  // per page: bytes of the document's lines on it
        std::vector<bool> kept;           // per page: read by another store
    };
    std::vector<Buffer> buffers;
};

// Lines handed to LineStore::insertMany one at a time, in order.
class LineSource {
  public:
    virtual std::size_t size() const = 0;
    // The next line's text (valid until the next call) and its state.
    virtual std::string_view next(ChangeState& state) = 0;

  protected:
    ~LineSource() = default;
};

// Ordered list of lines. Lines are indexed from 0 here; editor positions count from 1.
// Views returned by line() stay valid until the next change of the store.
//
// Lines are grouped in blocks so that inserting or erasing a line moves at most one block's lines. Lines
// that came in through assign(), or through insertMany() from a pinned buffer, stay spans of those bytes
// in compact blocks: a 32-bit offset and one byte (state, terminator length) per line, 5 bytes beside the
// text. The first edit of a line other than its state turns its block into 16-byte records; lines set or
// inserted one by one own their bytes (up to 8 bytes are kept inside the record). Erasing or inserting
// many lines works on whole blocks. An index out of range reads as an empty line in state None and is
// ignored by the setters. Reads move a cursor kept inside the store, so even const access must stay on
// one thread at a time.
class LineStore {
  public:
    // Most lines a block holds. A full block is split in halves; a block under a quarter of this joins a
    // neighbour that has room.
    static constexpr std::size_t kDefaultBlockRecords = 1024;

    LineStore();
    // A store with a different block size (at least 4); small sizes exercise splits and merges in tests.
    explicit LineStore(std::size_t blockRecords);
    // Also narrower compact blocks: none covers more than compactSpan bytes of its buffer (the 32-bit
    // offsets allow 4 GiB). Tests use small spans to reach the records kept for lines beyond it.
    LineStore(std::size_t blockRecords, std::size_t compactSpan);
    ~LineStore();
    // A store moved from is empty and usable, with the default block sizes.
    LineStore(LineStore&&) noexcept;
    LineStore& operator=(LineStore&&) noexcept;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    std::int64_t count() const;
    bool empty() const { return count() == 0; }
    std::string_view line(std::int64_t i) const;
    ChangeState state(std::int64_t i) const;

    // The changes below either happen whole or throw and leave the store as it was; erase, truncate and
    // setState never fail.
    void setState(std::int64_t i, ChangeState s);
    // Replaces the text of line i; its state stays as it is.
    void setLine(std::int64_t i, std::string_view text);
    // Replaces bytes [offset, offset + len) of line i (clamped to the line) by text, which must not lie
    // inside line i itself; its state stays as it is. The line is edited in place: the first such
    // edit of a line gives it an allocation of its own with room to spare, later ones move only the bytes
    // after the edit and grow the room by half when it runs out, so typing at the end of a long line
    // costs what is typed.
    void replaceBytes(std::int64_t i, std::size_t offset, std::size_t len, std::string_view text);
    // Cuts line i to its first n bytes without copying them.
    void truncate(std::int64_t i, std::size_t n) noexcept;
    // Inserts one line before index at (at == count() appends).
    void insert(std::int64_t at, std::string_view text, ChangeState s);
    // Inserts lines before index at, all in state s.
    void insertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s);
    // Inserts the lines of `source` before index at, each copied once straight from the source's bytes.
    // With `pin`, a buffer holding every line the source hands out, the lines are not copied at all: they
    // refer to the buffer, which the store keeps alive as long as any of them does.
    void insertMany(std::int64_t at, LineSource& source, const std::shared_ptr<const std::string>& pin = {});
    void erase(std::int64_t at, std::int64_t n = 1) noexcept;
    void clear();

    // Replaces every line by the lines cut out of bytes by rule; every line gets state None. The store
    // keeps the bytes and refers to them instead of copying each line.
    void assign(std::string&& bytes, SplitRule rule);
    // The same for bytes in a page buffer (the loaded file): the pages that no line reads any more can
    // then go back to the system (giveBackPages).
    void assign(sys::PageBuffer&& bytes, SplitRule rule);

    // While on, lines set or inserted one by one go into chunks shared by many lines rather than one
    // allocation each: for the lines a whole-document command writes. A chunk goes when its last line
    // does. Turning it off lets go of the chunk being filled.
    void setPacking(bool on) noexcept;

    // Cuts a file's bytes into lines while it is read (below).
    class Loader;

    // Calls fn for lines [first, last) in order; faster than line() for long runs.
    void forEach(std::int64_t first, std::int64_t last,
                 const std::function<void(std::int64_t, std::string_view, ChangeState)>& fn) const;

    // A buffer the store shares, as a whole-document rewrite writes over it: its owner, its bytes, and
    // the page buffer they are when they are one.
    struct SharedBytes {
        std::shared_ptr<const void> owner;
        char* data = nullptr;
        std::size_t size = 0;
        std::size_t held = 0;  // heap bytes it takes, when not a page buffer
        sys::PageBuffer* pages = nullptr;
    };
    // The buffer the store shares that `line` (a view this store handed out) is a span of: the loaded
    // bytes, an undo step's, a whole-document rewrite's; nullptr when the line holds bytes of its own or
    // sits in a chunk of lines moved off the loaded bytes (whose bytes before each line say where it came
    // from). The value only names the buffer, and stays valid while the store is not changed.
    const void* bufferOf(std::string_view line) const;
    // The buffer that bufferOf() named.
    SharedBytes sharedBytes(const void* buffer) const;
    // insertMany() for lines that are spans of a buffer the store shares, which they then keep on.
    void insertMany(std::int64_t at, LineSource& source, const SharedBytes& pin);

    // Index of the nearest line at or before i that holds text, -1 when there is none.
    std::int64_t lastNonEmptyAtOrBefore(std::int64_t i) const;

    // Sum of the lengths of all lines (terminators not counted).
    std::int64_t byteCount() const;
    // Characters of lines [0, i) under the strict UTF-8 decoding (an invalid byte counts one), line ends not
    // counted. Each block's count is kept until the block changes, so a query counts only the blocks
    // changed since the last one.
    std::int64_t charsBefore(std::int64_t i) const;
    // With each line end counted as one character: the line holding character `offset` (its end
    // included; the last line for an offset beyond the text) and, in `lineStart`, the offset of its
    // first character. -1 for an empty store.
    std::int64_t lineAtChar(std::int64_t offset, std::int64_t& lineStart) const;
    // One pass over every line: the indexes of the lines not in state None go to `marked`, and the
    // lengths of the lines at least minLength bytes long to `longLengths` (a tight loop, for documents
    // of millions of lines).
    void survey(std::size_t minLength, std::vector<std::int64_t>& marked,
                std::vector<std::size_t>& longLengths) const;

    // Appends every line followed by terminator to out, reserving the room once.
    void appendText(std::string& out, std::string_view terminator) const;

    // The page buffer (loaded bytes) that line i is a view of, nullptr when it is none; and the shared
    // owner of a buffer this store reads, which keeps it alive.
    sys::PageBuffer* pagesOf(std::int64_t i) const;
    std::shared_ptr<const void> ownerOf(const sys::PageBuffer* pages) const;
    // Makes line i a view of the page buffer `pages` (whose owner is `owner`) at offset `at`, after
    // writing text there, where the buffer held exactly that text when it was loaded: its pages come
    // back from the system if they were given back. Its state stays. Without memory for the pages the
    // line becomes a copy as with setLine.
    void setLineAt(std::int64_t i, std::string_view text, const std::shared_ptr<const void>& owner,
                   sys::PageBuffer* pages, std::size_t at);

    // Line i, when its bytes may be written over where they lie (keeping its length): a line that is a
    // view of loaded bytes (a page buffer, not a chunk of moved or packed lines), which no other line of
    // the store reads. Its state becomes s and its block counts it as changed. nullptr, with nothing
    // changed, for any other line. Other stores (an undo step's held lines) may read the same bytes: a
    // change written in place is undone in place before their step comes back, so that they read them
    // again as they were.
    char* bytesInPlace(std::int64_t i, ChangeState s, std::size_t& length);

    // Blocks whose lines are all views of one page buffer, in its order, become compact again (5 bytes
    // a line beside the text instead of 16): after an undo put many lines back as views. Never fails:
    // without memory a block stays as it is.
    void compactViews() noexcept;

    // Adds the pages this store's lines read to use: the document's store (`document`) adds the
    // buffers it reads and counts their bytes per page, any other store only marks the pages it reads
    // of those buffers as kept.
    void notePageUse(PageUse& use, bool document) const;
    // The document's store, given the use of every store: lines alone on pages they use little (an
    // eighth of a page or less, kept by no other store) are copied into packed chunks, and every page
    // that no line reads any more goes back to the system. The text stays as it was; views returned
    // before are no longer valid. Gives back less, never fails, when memory is short.
    void giveBackPages(PageUse& use) noexcept;

    // Bytes the store holds on the heap (line bytes, line records, block index).
    std::size_t memoryUsage() const;

    // Checks the internal structure (block sizes, index, byte counts); returns what is wrong, or an empty
    // string. For tests.
    std::string checkInvariants() const;

  private:
    struct Impl;
    // The empty Impl that every store moved from shares; nothing writes to it.
    static Impl* movedFrom() noexcept;
    // impl_, made the store's own first if it is the shared empty one (with the default block sizes).
    Impl& own();
    // insertMany(), with the lines spans of pin where it is given.
    void insertPinned(std::int64_t at, LineSource& source, const SharedBytes* pin);

    Impl* impl_;
};

// Cuts a file's bytes into lines under SplitRule::File while it is read, each piece while it is still
// in the cache, and hands the store of them over at the end: the same store as assign() makes of the
// whole bytes.
class LineStore::Loader {
  public:
    Loader();
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // data[0, size): every byte read so far, those fed before included (they may have moved since);
    // expected is the size the file claims, 0 when unknown. Throws std::bad_alloc.
    void feed(const char* data, std::size_t size, std::uint64_t expected);
    // The store of every line of bytes, which begin with every byte fed: the cut goes on where feeding
    // stopped. Throws std::bad_alloc, and leaves the loader empty either way.
    LineStore finish(std::string&& bytes);
    LineStore finish(sys::PageBuffer&& bytes);

  private:
    template <class Bytes>
    LineStore finishWith(Bytes&& bytes);

    LineStore store_;
    std::unique_ptr<detail::CompactCut> cut_;
    std::size_t fed_ = 0;
    bool whole_ = false;  // bytes beyond the offsets' span: cut whole by finish()
};

}  // namespace zelkon::editor

// The document's primitives: each writes its undo record and then changes the text through the same raw
// operations that undo and redo replay the records with.
#include "editor/core/document.h"

#include <algorithm>
#include <memory>

#include "editor/core/grow.h"

namespace zelkon::editor {

namespace {

void putU32(std::string& out, std::size_t v) {
    const auto x = static_cast<std::uint32_t>(v);
    out.append(reinterpret_cast<const char*>(&x), sizeof x);
}

}  // namespace

void Document::replaceText(std::int64_t line, std::size_t offset, std::size_t len, std::string_view with) {
    const std::int64_t line0 = line - 1;
    if (line0 < 0 || line0 >= text_.lines().count()) return;
    {
        // Keep a caller's range inside the line rather than reading past it.
        const std::size_t size = text_.lines().line(line0).size();
        offset = std::min(offset, size);
        len = std::min(len, size - offset);
    }
    if (len == 0 && with.empty()) return;
    if (len >= kRecordLimit || with.size() >= kRecordLimit) {
        // Texts of 4 GiB or more: split so that every record's lengths fit.
        for (std::size_t left = len; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, kRecordLimit - 1);
            replaceText(line, offset, n, {});
            left -= n;
        }
        for (std::size_t at = 0; at < with.size(); at += kRecordLimit - 1)
            replaceText(line, offset + at, 0, with.substr(at, kRecordLimit - 1));
        return;
    }
    history_.prepareRecord(len + with.size());
    const std::size_t base = history_.pending().bytes.size();
    UndoRecord& r = history_.record(UndoRecord::Kind::Replace, line0);
    r.offset = offset;
    r.oldLen = static_cast<std::uint32_t>(len);
    r.newLen = static_cast<std::uint32_t>(with.size());
    const std::string_view cur = text_.lines().line(line0);
    history_.pending().bytes.append(cur.substr(offset, len));
    history_.pending().bytes.append(with);
    try {
        history_.rewriteRun(cur, &r, &r, history_.pending().bytes, true);
    } catch (...) {
        history_.dropRecord(base);
        throw;
    }
}

void Document::splitLine(std::int64_t line, std::size_t offset) {
    history_.prepareRecord(0);
    const std::size_t base = history_.pending().bytes.size();
    UndoRecord& r = history_.record(UndoRecord::Kind::Split, line - 1);
    r.offset = offset;
    try {
        text_.rawSplit(line - 1, offset, ChangeState::Changed, ChangeState::Changed);
    } catch (...) {
        history_.dropRecord(base);
        throw;
    }
}

void Document::joinLines(std::int64_t line) {
    history_.prepareRecord(0);
    const std::size_t base = history_.pending().bytes.size();
    UndoRecord& r = history_.record(UndoRecord::Kind::Join, line - 1);
    r.nextState = text_.lines().state(line);
    r.offset = text_.lines().line(line - 1).size();
    try {
        text_.rawJoin(line - 1, ChangeState::Changed);
    } catch (...) {
        history_.dropRecord(base);
        throw;
    }
}

void Document::insertLines(std::int64_t at, const std::vector<std::string_view>& texts) {
    if (texts.empty()) return;
    const std::int64_t at0 = at - 1;
    for (std::string_view t : texts)
        if (t.size() >= kRecordLimit) {  // a line of 4 GiB or more: its text goes in by pieces
            insertLines(at, std::vector<std::string_view>(texts.size()));
            for (std::size_t k = 0; k < texts.size(); ++k)
                insertText(at + static_cast<std::int64_t>(k), 0, texts[k]);
            return;
        }
    if (texts.size() > kRecordLimit) {
        const auto piece = static_cast<std::ptrdiff_t>(kRecordLimit);
        insertLines(at, std::vector<std::string_view>(texts.begin(), texts.begin() + piece));
        insertLines(at + piece, std::vector<std::string_view>(texts.begin() + piece, texts.end()));
        return;
    }
    std::size_t total = 0;
    for (std::string_view t : texts) total += sizeof(std::uint32_t) + t.size();
    history_.prepareRecord(total);
    const std::size_t base = history_.pending().bytes.size();
    UndoRecord& r = history_.record(UndoRecord::Kind::InsertLines, at0);
    r.state = ChangeState::Changed;
    r.lineCount = static_cast<std::uint32_t>(texts.size());
    for (std::string_view t : texts) {
        putU32(history_.pending().bytes, t.size());
        history_.pending().bytes.append(t);
    }
    // The lines go in straight from the record's bytes.
    try {
        history_.putRecordedLines(r, history_.pending().bytes, false, {});
    } catch (...) {
        history_.dropRecord(base);
        throw;
    }
}

void Document::removeLines(std::int64_t at, std::int64_t n) {
    const std::int64_t at0 = at - 1;
    n = std::min(n, text_.lines().count() - at0);
    if (n <= 0 || at0 < 0) return;
    if (text_.fewStay(at0, n)) {
        removeLinesByHolding(at0, n);
        return;
    }
    if (static_cast<std::uint64_t>(n) > kRecordLimit) {
        removeLines(at, static_cast<std::int64_t>(kRecordLimit));
        removeLines(at, n - static_cast<std::int64_t>(kRecordLimit));
        return;
    }
    bool huge = false;
    std::size_t total = 0;
    text_.lines().forEach(at0, at0 + n, [&](std::int64_t, std::string_view t, ChangeState) {
        huge = huge || t.size() >= kRecordLimit;
        total += t.size() + sizeof(std::uint32_t) + 1;
    });
    if (huge) {  // a line of 4 GiB or more: its text goes out by pieces first
        for (std::int64_t k = 0; k < n; ++k) removeText(at + k, 0, text_.lines().line(at0 + k).size());
        total = static_cast<std::size_t>(n) * (sizeof(std::uint32_t) + 1);
    }
    history_.prepareRecord(total);
    UndoRecord& r = history_.record(UndoRecord::Kind::RemoveLines, at0);
    r.lineCount = static_cast<std::uint32_t>(n);
    text_.lines().forEach(at0, at0 + n, [&](std::int64_t, std::string_view t, ChangeState st) {
        putU32(history_.pending().bytes, t.size());
        history_.pending().bytes.push_back(static_cast<char>(st));
        history_.pending().bytes.append(t);
    });
    text_.rawRemoveLines(at0, n);  // cannot fail
    if (static_cast<std::uint64_t>(n) >= kManyLines) history_.giveBackPages();
}

void Document::removeLinesByHolding(std::int64_t at0, std::int64_t n) {
    history_.prepareRecord(0);
    UndoStep& step = history_.pending();
    growFor(step.held, 1);
    std::unique_ptr<HeldLines> other = text_.rawHoldOthers(at0, n);
    // From here nothing fails.
    UndoRecord& r = history_.record(UndoRecord::Kind::TakeLines, at0);
    r.offset = static_cast<std::uint64_t>(n);
    r.text = step.held.size();
    step.held.push_back(std::move(other));
    text_.rawSwapHeld(at0, n, *step.held.back(), true);
}

void Document::replaceAll(LineStore&& lines, const std::function<void(LineStore&)>& lastStep) {
    // The histories are emptied also when the document had no lines: their steps refer to lines that
    // are gone and would corrupt the new text if replayed.
    text_.rawReplaceAll(std::move(lines), lastStep);
    history_.clear();
    // New lines that keep reading some of the old bytes leave the rest of them unread.
    history_.giveBackPages();
}

void Document::markSaved() {
    text_.rawMarkSaved();
    history_.closeGroup();
}

}  // namespace zelkon::editor

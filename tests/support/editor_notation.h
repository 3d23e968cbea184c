// Text notation for editor tests.
//
// Lines are separated by '\n'. '|' marks the caret; '[' and ']' the two ends of a selection, '[' at the
// earlier position and ']' at the later one (the end without the caret is the anchor); '~' pads a line
// with virtual columns beyond its end, so that "ab~~|" puts the caret at column 5 of "ab". In rendered
// results, blanks held apart from the caret's line are shown as '.' (space) and '>' (tab) after the
// stored text.
//
// A selection has one of three shapes. A normal selection has no tag; a column or line selection is
// written with the tag "column:" or "line:" in front of the whole text, and its brackets mark the anchor
// and the caret as they are: "column:a[bc\nde]|f" is the block from column 2 of line 1 to column 3 of
// line 2 ("b" and "e"), with the caret at its end, and "line:a[b\ncd]|" selects both lines whole.
// Without brackets a tag is ignored, and a rendering shows a tag only while there is a selection. A text
// that really starts with one of the tags cannot be written in this notation.
//
// Keys: "{ecLineBreak}" runs a command by name, any other character is typed (a whole UTF-8 character at
// a time).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor/core/editor.h"

namespace zelkon::editor::test {

struct Parsed {
    std::vector<std::string> lines;
    Pos caret{1, 1};
    Pos anchor{1, 1};
    bool hasSel = false;
    SelMode shape = SelMode::Normal;
};

inline constexpr std::string_view kColumnTag = "column:";
inline constexpr std::string_view kLineTag = "line:";

inline Parsed parseNotation(std::string_view s) {
    Parsed p;
    if (s.starts_with(kColumnTag)) {
        p.shape = SelMode::Column;
        s.remove_prefix(kColumnTag.size());
    } else if (s.starts_with(kLineTag)) {
        p.shape = SelMode::Line;
        s.remove_prefix(kLineTag.size());
    }
    p.lines.emplace_back();
    Pos open{0, 0}, close{0, 0};
    bool caretSet = false;
    auto here = [&]() {
        return Pos{static_cast<std::int64_t>(p.lines.size()),
                   static_cast<std::int64_t>(p.lines.back().size()) + 1};
    };
    std::int64_t virt = 0;
    for (char c : s) {
        Pos at = here();
        at.col += virt;
        switch (c) {
            case '\n':
                p.lines.emplace_back();
                virt = 0;
                break;
            case '|':
                p.caret = at;
                caretSet = true;
                break;
            case '[':
                open = at;
                break;
            case ']':
                close = at;
                break;
            case '~':
                ++virt;
                break;
            default:
                p.lines.back().push_back(c);
        }
    }
    if (open.line != 0) {
        p.hasSel = true;
        p.anchor = (caretSet && p.caret == open) ? close : open;
        if (!caretSet) p.caret = close;
    } else {
        p.anchor = p.caret;
    }
    return p;
}

inline LineStore storeOf(const std::vector<std::string>& lines) {
    LineStore s;
    for (std::size_t i = 0; i < lines.size(); ++i)
        s.insert(static_cast<std::int64_t>(i), lines[i], ChangeState::None);
    return s;
}

// Loads the notation as a fresh document (all lines unmarked, empty histories).
inline void load(Editor& e, std::string_view notation) {
    Parsed p = parseNotation(notation);
    e.replaceAllLines(storeOf(p.lines));
    if (p.hasSel)
        e.setSelection(p.anchor, p.caret, p.shape);
    else
        e.setCaret(p.caret);
}

inline std::string render(const Editor& e) {
    std::string out;
    const Pos c = e.caret(), a = e.anchor();
    const bool sel = e.hasSelection();
    if (sel && e.selectionShape() == SelMode::Column) out += kColumnTag;
    if (sel && e.selectionShape() == SelMode::Line) out += kLineTag;
    const Pos from = std::min(a, c), to = std::max(a, c);
    const std::int64_t n = std::max<std::int64_t>(1, e.lineCount());
    for (std::int64_t l = 1; l <= n; ++l) {
        std::string t(l <= e.lineCount() ? e.lineText(l) : std::string_view());
        const std::size_t stored = t.size();
        if (e.heldBlanksLine() == l)
            for (char b : e.heldBlanks()) t.push_back(b == '\t' ? '>' : '.');
        // Markers from right to left so that offsets stay valid.
        struct Mark {
            std::int64_t col;
            std::string s;
        };
        std::vector<Mark> marks;
        if (sel && from.line == l) marks.push_back({from.col, c == from ? "[|" : "["});
        if (sel && to.line == l) marks.push_back({to.col, c == to ? "]|" : "]"});
        if (!sel && c.line == l) marks.push_back({c.col, "|"});
        std::sort(marks.begin(), marks.end(), [](const Mark& x, const Mark& y) { return x.col > y.col; });
        for (const Mark& m : marks) {
            auto at = static_cast<std::size_t>(m.col - 1);
            if (at > t.size()) t.append(at - t.size(), '~');
            t.insert(at, m.s);
        }
        (void)stored;
        out += t;
        if (l != n) out += '\n';
    }
    return out;
}

// The keys of the text notation one call at a time: "{ecName}" or one UTF-8 character.
inline std::vector<std::string> splitKeys(std::string_view keys) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(keys[i]);
        if (keys[i] == '{')
            len = keys.find('}', i) + 1 - i;
        else if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        out.emplace_back(keys.substr(i, len));
        i += len;
    }
    return out;
}

// Runs keys: "{ecName}" runs that command, any other character is typed.
inline void press(Editor& e, std::string_view keys) {
    for (const std::string& key : splitKeys(keys)) {
        if (key.front() == '{') {
            const std::string_view name = std::string_view(key).substr(1, key.size() - 2);
            auto cmd = commandFromName(name);
            EXPECT_TRUE(cmd.has_value()) << "unknown command " << name;
            if (cmd) e.execute(*cmd);
        } else {
            e.typeText(key);
        }
    }
}

struct DocState {
    std::vector<std::string> lines;
    std::vector<ChangeState> states;
    friend bool operator==(const DocState&, const DocState&) = default;
};

inline DocState docState(const Editor& e) {
    DocState s;
    e.lines().forEach(0, e.lineCount(), [&](std::int64_t, std::string_view t, ChangeState st) {
        s.lines.emplace_back(t);
        s.states.push_back(st);
    });
    return s;
}

inline std::string describe(const DocState& s) {
    std::string out;
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        out += std::to_string(static_cast<int>(s.states[i])) + ":" + s.lines[i] + "\n";
    return out;
}

// Undoes everything, expecting `original`, then redoes everything, expecting the state before.
inline void expectRoundTrip(Editor& e, const DocState& original, const std::string& ctx) {
    const DocState end = docState(e);
    const std::string endView = render(e);
    while (e.canUndo()) e.undo();
    EXPECT_EQ(describe(docState(e)), describe(original)) << "undo all: " << ctx;
    while (e.canRedo()) e.redo();
    EXPECT_EQ(describe(docState(e)), describe(end)) << "redo all: " << ctx;
    EXPECT_EQ(render(e), endView) << "redo all: " << ctx;
}

}  // namespace zelkon::editor::test

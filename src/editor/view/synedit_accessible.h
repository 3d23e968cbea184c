// The editor control on the accessibility bus: an accessible multi-line editable text over the document,
// and the bridge that tells a screen reader what changed. Nothing is computed or sent while no assistive
// technology listens (QAccessible::isActive()), so typing costs the same as without one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/text_offsets.h"

class QAccessibleEvent;

namespace zelkon::view {

class TSynEdit;

// Longest text one request returns, in characters: a reader asking for the whole of a huge document gets
// it in pieces of this size, asking on from where the last piece ended.
inline constexpr int kMaxAccessibleText = 1 << 20;

class AccessibleBridge {
  public:
    explicit AccessibleBridge(TSynEdit& edit) : edit_(edit) {}

    // Registers the accessible factory for the editor control (once per process).
    static void install();

    // Who listens: Qt's accessibility (QAccessible::isActive(), QAccessible::updateAccessibility) unless a
    // listener is put in its place. Tests do that, since Qt off screen has no bridge and drops every event.
    struct Listener {
        bool (*active)();
        void (*send)(QAccessibleEvent* event);
    };
    static void listenInstead(const Listener* listener);  // nullptr: Qt's again

    // The editor's notifications, passed on by the control. `bulk`: a replace-all is running, whose
    // changes go out as one update of the text on screen. They never throw: short of memory the bridge
    // forgets what it held, and the next notification starts from the text as it is then.
    void linesChanged(std::int64_t first, std::int64_t last) noexcept;
    void linesStructure(std::int64_t at) noexcept;
    void documentReset() noexcept;
    void caretMoved(bool bulk) noexcept;
    void scrolled() noexcept;

    // The line start the control's offsets are measured from; kept across edits below it.
    editor::TextOffsets::Known& known() { return known_; }

  private:
    using Range = editor::TextOffsets::Range;
    // The lines a coming edit can change (those on screen and the caret's and anchor's), as they were after
    // the last notification, and the caret and selections then.
    struct Held {
        bool valid = false;
        std::int64_t first = 1;
        std::vector<std::string> lines;
        std::int64_t count = 0;  // lines of the document
        std::int64_t caret = 0;
        std::vector<Range> selections;
    };

    void tell(bool bulk);
    void hold();
    void sendTextChange(bool bulk);

    TSynEdit& edit_;
    editor::TextOffsets::Known known_;
    Held held_;
    std::int64_t changedFirst_ = 0;  // 0: no text change since the last burst
    std::int64_t changedLast_ = 0;
    bool structure_ = false;
    bool reset_ = false;
};

}  // namespace zelkon::view

// Checks that an editor call is all or nothing: it runs again and again with the first, second, third ...
// allocation failing, until it gets through; after every failure the editor must be as it was before.
// The test program must link failing_allocation.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/errors.h"
#include "editor_notation.h"
#include "failing_allocation.h"

namespace zelkon::editor::test {

// Everything a call may change, as text: the rendering (text, caret, selection, held blanks), the change
// states, and every state the histories lead to, undone step by step to the start and then redone to the
// end. Walks the histories, so the editor is left at the end of its redo history.
inline std::string fullState(Editor& e) {
    auto now = [&e] {
        std::string s = render(e) + "\n(";
        e.lines().forEach(0, e.lineCount(), [&s](std::int64_t, std::string_view, ChangeState st) {
            s += static_cast<char>('0' + static_cast<int>(st));
        });
        s += e.canUndo() ? ") undo" : ") -";
        s += e.canRedo() ? " redo" : " -";
        return s;
    };
    std::string out = now();
    while (e.canUndo()) {
        e.undo();
        out += "\n<undo>\n" + now();
    }
    while (e.canRedo()) {
        e.redo();
        out += "\n<redo>\n" + now();
    }
    return out;
}

// Runs `action` on editors prepared by `setup`, with allocation n failing for n = 1, 2, ... until the
// action makes fewer than n allocations. A run that throws must leave the full state as it was before;
// a run that absorbed the failure must end as a run without failures. Returns how many runs threw.
inline long expectAllOrNothing(const std::function<void(Editor&)>& setup,
                               const std::function<void(Editor&)>& action, const std::string& what) {
    std::string before;
    std::string success;
    {
        Editor e;
        setup(e);
        before = fullState(e);
    }
    {
        Editor e;
        setup(e);
        action(e);
        success = fullState(e);
    }
    long threwCount = 0;
    for (long n = 1;; ++n) {
        Editor e;
        setup(e);
        bool threw = false;
        long fired = 0;
        {
            zelkon::testing::AllocationFailureScope failing(n);
            try {
                action(e);
            } catch (const std::bad_alloc&) {
                threw = true;
            } catch (const zelkon::editor::FileError& error) {
                // Loading reports a lack of memory as the open error with the system's text.
                EXPECT_NE(std::string_view(error.what()).find(std::strerror(ENOMEM)), std::string_view::npos)
                    << what << ": " << error.what();
                threw = true;
            }
            fired = zelkon::testing::failedAllocations();
        }
        if (fired == 0) break;  // the action made fewer than n allocations
        if (threw) ++threwCount;
        const std::string after = fullState(e);
        const std::string& expected = threw ? before : success;
        if (after != expected) {
            ADD_FAILURE() << what << ": allocation " << n
                          << (threw ? " failed and threw" : " failed, absorbed") << "; expected:\n"
                          << expected << "\n--- got:\n"
                          << after;
            break;
        }
    }
    return threwCount;
}

}  // namespace zelkon::editor::test

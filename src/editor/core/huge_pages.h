// Forwards the memory hints, now in system/memory.h, to code that still names them in zelkon::editor.
#pragma once

#include "system/memory.h"

namespace zelkon::editor {
using sys::adviseHugePages;
using sys::kHugePageBytes;
using sys::reserveHuge;
}  // namespace zelkon::editor

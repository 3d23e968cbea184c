// Partners of brackets and quotes, for the bold pair at the caret and for jumping to the partner.
#pragma once

#include <optional>

#include "editor/core/document.h"

namespace zelkon::editor {

// Bytes a bracket search looks at before giving up, so that a caret move never freezes on a huge text.
inline constexpr std::int64_t kBracketScanLimit = 8 * 1024 * 1024;

// The partner of the bracket or quote at p (the character at column p.col of line p.line), if any.
std::optional<Pos> bracketPartner(const Document& doc, Pos p);

}  // namespace zelkon::editor

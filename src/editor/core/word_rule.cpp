// The word rule: blanks, the 29 break characters, and word characters.
#include "editor/core/editor_impl.h"

namespace zelkon::editor {

CharClass charClass(unsigned char c) {
    if (c == ' ' || c == '\t') return CharClass::Blank;
    if (c == '#' || c == '$' || c == '_') return CharClass::Word;
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126))
        return CharClass::Break;
    return CharClass::Word;
}

}  // namespace zelkon::editor

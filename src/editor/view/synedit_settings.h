// The editor's configuration, read from its block of a form description into plain values.
//
// This is the one place that knows how the block is written: the names of its entries, how numbers,
// colours and key-binding items are stored, and which entries are left alone. The widget takes the
// result through TSynEdit::applySettings and never sees the description itself. Entries that are missing
// or cannot be read stay empty here, so that the control keeps its own value for them; an empty stored
// list is read as no list at all, since reading a form clears a collection only for a list with items.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/types.h"
#include "editor/view/key_mapping.h"

class QJsonObject;
class QJsonValue;

namespace zelkon::view {

struct SynEditFontSettings {
    enum class Quality { Default, NonAntialiased, Antialiased };
    std::optional<QString> name;
    std::optional<int> pixelSize;  // the character height in pixels
    bool fixedPitch = false;
    Quality quality = Quality::Default;
};

struct SynEditSettings {
    std::optional<SynEditFontSettings> font;
    // The stored lines as one text, CR LF after each; only for a list with items.
    std::optional<std::string> text;
    // The readable items of the key-binding list in stored order; empty keeps the control's bindings.
    std::vector<KeyBinding> keystrokes;
    // Empty keeps the control's options.
    QStringList options;
    std::optional<int> rightEdge;
    // Bar colours of the gutter's changes column; its other columns size and colour themselves.
    std::optional<editor::Colour> modifiedColour;
    std::optional<editor::Colour> savedColour;
};

SynEditSettings readSynEditSettings(const QJsonObject& block);

// The readable items of a stored key-binding list, {"Command": name, "ShortCut": value}, in order.
std::vector<KeyBinding> readKeystrokes(const QJsonValue& list);

// A whole number stored as a number or as a decimal string; nothing for anything else.
std::optional<int> intOf(const QJsonValue& v);

// A colour as a form description stores it: a number (0x00BBGGRR), "$BBGGRR", or a named colour.
// Gives nothing for names it does not know (system colours) and for clNone.
std::optional<editor::Colour> parseColour(const QJsonValue& v);

}  // namespace zelkon::view

/*
 * Turns the JSON block of an editor into a SynEditSettings value. readSynEditSettings looks up
 * each entry by name and passes it to a converter for its kind: font, text, key list, string list,
 * number or colour. Looking up a missing entry gives an undefined value, which the converters
 * treat like one of the wrong type, so no presence checks are needed. A bad single value comes
 * back as nullopt, while a bad list item is dropped and its neighbours are kept. No state is
 * shared between calls.
 */
#include "editor/view/synedit_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zelkon::view {

namespace {

// toArray() gives an empty array for anything that is not an array, so a missing list and a list
// without strings both come back empty.
QStringList stringsOf(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& item : v.toArray())
        if (item.isString()) out << item.toString();
    return out;
}

// Gives nullopt only when the value is no object. An object with no readable entry still yields a
// font, with its defaults in place.
std::optional<SynEditFontSettings> fontOf(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject f = v.toObject();
    SynEditFontSettings font;
    if (f.value(QStringLiteral("Name")).isString()) font.name = f.value(QStringLiteral("Name")).toString();
    // A negative height is the character height in pixels; a positive one the cell height, which for
    // this purpose is close enough to the same pixel size.
    if (auto h = intOf(f.value(QStringLiteral("Height"))); h && *h != 0) font.pixelSize = std::abs(*h);
    // A missing or different pitch leaves this false, and quality names other than the two below
    // keep Default.
    font.fixedPitch = f.value(QStringLiteral("Pitch")).toString() == QLatin1String("fpFixed");
    const QString quality = f.value(QStringLiteral("Quality")).toString();
    if (quality == QLatin1String("fqNonAntialiased"))
        font.quality = SynEditFontSettings::Quality::NonAntialiased;
    else if (quality == QLatin1String("fqAntialiased"))
        font.quality = SynEditFontSettings::Quality::Antialiased;
    return font;
}

// Takes its argument by value because a list may be wrapped in an object; the wrapper is then
// replaced by its "Strings" entry. The items "a" and "b" become "a\r\nb\r\n", so the last line is
// terminated too.
std::optional<std::string> textOf(QJsonValue lines) {
    if (lines.isObject()) lines = lines.toObject().value(QStringLiteral("Strings"));
    if (!lines.isArray() || lines.toArray().isEmpty()) return std::nullopt;
    std::string text;
    for (const QString& s : stringsOf(lines)) {
        text += s.toStdString();
        text += "\r\n";
    }
    return text;
}

}  // namespace

std::optional<int> intOf(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range is tested before the cast, since converting a double outside int's range is
        // undefined. 80.0 gives 80, while 80.5 and 3000000000 give nothing.
        if (std::trunc(d) == d && d >= INT_MIN && d <= INT_MAX) return static_cast<int>(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const int n = v.toString().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<editor::Colour> parseColour(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d >= 0 && d <= 0xFFFFFF) return static_cast<editor::Colour>(d);
        return std::nullopt;
    }
    const QString s = v.toString();
    // The digits after the $ are hexadecimal with blue highest: "$0000FF" gives 255, the same
    // value as clRed. A lone "$" has no digits to convert and gives nothing.
    if (s.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const uint n = s.mid(1).toUInt(&ok, 16);
        if (ok && n <= 0xFFFFFF) return n;
        return std::nullopt;
    }
    static const std::pair<const char*, editor::Colour> kNamed[] = {
        {"clBlack", 0x000000},  {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    };
    // The comparison is case-sensitive, so "clred" is not found. A value that is neither number
    // nor string arrives here as an empty string and matches no name.
    for (const auto& [name, colour] : kNamed)
        if (s == QLatin1String(name)) return colour;
    return std::nullopt;
}

std::vector<KeyBinding> readKeystrokes(const QJsonValue& list) {
    std::vector<KeyBinding> out;
    for (const QJsonValue& item : list.toArray()) {
        const QJsonObject o = item.toObject();
        const auto command =
            editor::commandFromName(o.value(QStringLiteral("Command")).toString().toStdString());
        // Both spellings of the entry are accepted. When "ShortCut" is present it decides alone,
        // even if its value turns out to be unreadable.
        const QJsonValue stored = o.contains(QStringLiteral("ShortCut"))
                                      ? o.value(QStringLiteral("ShortCut"))
                                      : o.value(QStringLiteral("Shortcut"));
        const auto shortcut = intOf(stored);
        // Zero never becomes a binding, and the upper limit keeps the value within 16 bits before
        // the cast. A rejected item does not end the loop.
        if (!command || !shortcut || *shortcut <= 0 || *shortcut > 0xFFFF) continue;
        out.push_back({*command, static_cast<editor::Shortcut>(*shortcut)});
    }
    return out;
}

SynEditSettings readSynEditSettings(const QJsonObject& block) {
    SynEditSettings s;
    s.font = fontOf(block.value(QStringLiteral("Font")));
    s.text = textOf(block.value(QStringLiteral("Lines")));
    s.keystrokes = readKeystrokes(block.value(QStringLiteral("Keystrokes")));
    s.options = stringsOf(block.value(QStringLiteral("Options")));
    s.rightEdge = intOf(block.value(QStringLiteral("RightEdge")));
    // If several parts have the matching class, the last readable value wins for each colour
    // separately; an unreadable one leaves the earlier result standing.
    for (const QJsonValue& part :
         block.value(QStringLiteral("Gutter")).toObject().value(QStringLiteral("Parts")).toArray()) {
        const QJsonObject o = part.toObject();
        if (o.value(QStringLiteral("Class")).toString() != QLatin1String("TSynGutterChanges")) continue;
        if (auto c = parseColour(o.value(QStringLiteral("ModifiedColor")))) s.modifiedColour = c;
        if (auto c = parseColour(o.value(QStringLiteral("SavedColor")))) s.savedColour = c;
    }
    return s;
}

}  // namespace zelkon::view

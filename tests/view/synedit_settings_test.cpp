// The editor's block of a form description read into settings: the program's own block, numbers and
// what is left empty so that the control keeps its values.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "editor/core/commands.h"
#include "editor/view/key_mapping.h"
#include "editor/view/synedit_settings.h"

namespace zelkon::view {
namespace {

using editor::Command;

// Checks how the editor block of a form description, held as JSON, becomes SynEditSettings, where
// an absent or unreadable entry stays empty. This helper opens the JSON document named by
// ZELKON_FORM_DESCRIPTION and picks the component called SynEdit1; two tests pass that block to
// readSynEditSettings, and a third passes hand-built blocks. The last two call intOf and
// parseColour directly with one value at a time. If no block is found, the helper records a
// failure and returns an empty object.
QJsonObject programEditorBlock() {
    QFile file(QStringLiteral(ZELKON_FORM_DESCRIPTION));
    // EXPECT rather than ASSERT, because a fatal assertion returns no value and so cannot be used
    // in a function that returns one. After a failed open the read yields nothing and the search
    // ends at the failure below.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << ZELKON_FORM_DESCRIPTION;
    for (const QJsonValue& c : QJsonDocument::fromJson(file.readAll()).object().value("Components").toArray())
        if (c.toObject().value("Name").toString() == QLatin1String("SynEdit1")) return c.toObject();
    ADD_FAILURE() << "no SynEdit1 block";
    return {};
}

TEST(SynEditSettings, TheProgramsBlock) {
    const SynEditSettings s = readSynEditSettings(programEditorBlock());
    // Fatal, since the next lines dereference the optional font.
    ASSERT_TRUE(s.font);
    EXPECT_EQ(s.font->name, QStringLiteral("Courier New"));
    EXPECT_EQ(s.font->pixelSize, 13) << "a negative height is the character height";
    EXPECT_TRUE(s.font->fixedPitch);
    EXPECT_EQ(s.font->quality, SynEditFontSettings::Quality::NonAntialiased);
    EXPECT_EQ(s.text, "SynEdit1\r\n");
    // Also fatal: front() and back() need a list that is not empty.
    ASSERT_EQ(s.keystrokes.size(), 105u);
    EXPECT_EQ(s.keystrokes.front().command, Command::ecUp);
    EXPECT_EQ(s.keystrokes.front().shortcut, 38);
    EXPECT_EQ(s.keystrokes.back().command, Command::ecColSelEditorBottom);
    EXPECT_EQ(s.keystrokes.back().shortcut, 57379);
    EXPECT_EQ(s.options, (QStringList{"eoAutoIndent", "eoBracketHighlight", "eoGroupUndo", "eoScrollPastEol",
                                      "eoSmartTabs", "eoTabsToSpaces", "eoTrimTrailingSpaces"}));
    EXPECT_EQ(s.rightEdge, std::nullopt) << "the control's own right edge stays";
    // 59900 is 0x00E9FC, the same pair ParseColour checks.
    EXPECT_EQ(s.modifiedColour, 59900u);
    EXPECT_EQ(s.savedColour, 0x008000u);
}

// The program's stored key list and the control's defaults are two copies of one table: every stored
// binding is a default one and they are as many, so neither can change alone.
TEST(SynEditSettings, TheProgramsKeystrokesAreTheControlsDefaults) {
    const std::vector<KeyBinding> stored = readSynEditSettings(programEditorBlock()).keystrokes;
    const KeyBindings defaults = KeyBindings::defaults();
    KeyBindings fromForm = defaults;
    fromForm.replace(stored);
    EXPECT_EQ(fromForm.size(), stored.size()) << "a shortcut stored twice";
    EXPECT_EQ(defaults.size(), stored.size());
    // Looking up in one direction is enough here: with equal sizes and no shortcut stored twice, a
    // default missing from the form would leave some stored binding without a match.
    for (const KeyBinding& b : stored)
        EXPECT_EQ(defaults.find(b.shortcut), b.command)
            << b.shortcut << " runs " << editor::commandName(b.command) << " in the form";
}

TEST(SynEditSettings, EmptyListsAndUnreadableEntriesStayEmpty) {
    const SynEditSettings s = readSynEditSettings(QJsonObject{
        {"Font", "nonsense"},
        {"Lines", QJsonObject{{"Strings", QJsonArray()}}},
        {"Keystrokes", QJsonArray()},
        {"Options", QJsonArray{1, 2}},
        {"RightEdge", "eighty"},
        {"Gutter", QJsonObject{{"Parts", QJsonArray{QJsonObject{{"Class", "TSynGutterChanges"},
                                                                {"ModifiedColor", "clNone"},
                                                                {"SavedColor", "clBtnFace"}}}}}},
    });
    EXPECT_FALSE(s.font);
    // No text at all, rather than an empty string, so applying these settings does not clear the
    // control.
    EXPECT_FALSE(s.text);
    EXPECT_TRUE(s.keystrokes.empty());
    EXPECT_TRUE(s.options.isEmpty());
    EXPECT_FALSE(s.rightEdge);
    EXPECT_FALSE(s.modifiedColour);
    EXPECT_FALSE(s.savedColour);
    // Lines as a bare list or under Strings; a stored height of 0 leaves the size alone.
    const SynEditSettings t = readSynEditSettings(QJsonObject{
        {"Lines", QJsonArray{"a", "b"}}, {"Font", QJsonObject{{"Height", 0}}}, {"RightEdge", "72"}});
    // Each entry ends in CR LF, the last one included.
    EXPECT_EQ(t.text, "a\r\nb\r\n");
    // The Font object itself is readable, so a font exists with only its size unset, unlike the
    // "nonsense" string above.
    ASSERT_TRUE(t.font);
    EXPECT_FALSE(t.font->pixelSize);
    EXPECT_EQ(t.rightEdge, 72);
}

// Only a value that is wholly an int counts: 1.5 has a fraction, 1e12 exceeds the int range, "12a"
// has trailing text, and true is not taken as 1.
TEST(SynEditSettings, WholeNumbersAsNumbersOrText) {
    struct Case {
        QJsonValue v;
        std::optional<int> expected;
    } cases[] = {
        {38, 38},
        {-13, -13},
        {QStringLiteral("16474"), 16474},
        {QStringLiteral("-5"), -5},
        {1.5, std::nullopt},
        {1e12, std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {true, std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(intOf(c.v), c.expected) << c.v.toVariant().toString().toStdString();
}

// A colour may come as a number, as hex after a dollar sign or as a name, so 59900 and "$00E9FC"
// must agree. Names without a fixed value, bad hex digits and negative numbers give no colour.
TEST(ParseColour, NumbersHexAndNames) {
    struct Case {
        QJsonValue v;
        std::optional<editor::Colour> expected;
    } cases[] = {
        {59900, 0x00E9FC},
        {QStringLiteral("clGreen"), 0x008000},
        {QStringLiteral("$00E9FC"), 0x00E9FC},
        {QStringLiteral("clGray"), 0x808080},
        {QStringLiteral("clNone"), std::nullopt},
        {QStringLiteral("clBtnFace"), std::nullopt},
        {QStringLiteral("$zz"), std::nullopt},
        {-1, std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseColour(c.v), c.expected) << c.v.toVariant().toString().toStdString();
}

}  // namespace
}  // namespace zelkon::view

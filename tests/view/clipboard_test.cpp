// The clipboard record, copy / cut / paste through the system clipboard, and the middle button.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>

#include "editor/view/clipboard.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Pos;
using editor::SelMode;

TEST(SelectionRecord, RoundTripKeepsShapeAndEveryByte) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // It also has a byte that is not valid UTF-8 and a CR LF pair.
    const std::string raw("a\xff\0b\r\nc", 7);
    for (SelMode shape : {SelMode::Normal, SelMode::Column, SelMode::Line}) {
        // The empty text is tried with each shape too, so the shape must survive even when there
        // are no bytes to carry.
        for (const std::string& text : {std::string(), std::string("plain"), raw}) {
            auto data = makeSelectionMimeData(text, shape);
            const ClipboardContent back = readMimeData(data.get());
            EXPECT_EQ(back.text, text);
            EXPECT_EQ(back.shape, shape);
        }
    }
}

TEST(SelectionRecord, MalformedRecordFallsBackToPlainText) {
    // A good record would be "zelkon-selection 1 column 3", a line feed and exactly three bytes.
    // Each entry breaks that somewhere. The last number, 18446744073709551619, is 2 to the power
    // 64 plus 3, so a 64-bit count that wrapped round would become 3 and match "abc".
    const QByteArray bad[] = {
        "",
        "zelkon-selection 1 column",
        "zelkon-selection 1 column 3",
        "zelkon-selection 1 column 3\nab",    // too short
        "zelkon-selection 1 column 3\nabcd",  // too long
        "zelkon-selection 1 diagonal 3\nabc",
        "zelkon-selection 2 column 3\nabc",
        "zelkon-selection 1 column -3\nabc",
        "zelkon-selection 1 column 3x\nabc",
        "zelkon-selection 1 column \nabc",
        "zelkon-selection 1 column 99999999999999999999999\nabc",
        "zelkon-selection 1 column 18446744073709551619\nabc",
        "ZELKON-SELECTION 1 column 3\nabc",
    };
    for (const QByteArray& record : bad) {
        QMimeData data;
        // Plain text stands beside the bad record. It must come back with the normal shape, even
        // where the record names a column.
        data.setText(QStringLiteral("plain"));
        data.setData(kSelectionMime, record);
        const ClipboardContent c = readMimeData(&data);
        EXPECT_EQ(c.text, "plain") << record.toStdString();
        EXPECT_EQ(c.shape, SelMode::Normal) << record.toStdString();
    }
    // Null is accepted and reads as empty content.
    EXPECT_EQ(readMimeData(nullptr).text, "");
}

class ClipboardTest : public ViewTest {};

TEST_F(ClipboardTest, CopyPutsTextAndShapeOnTheSystemClipboard) {
    setText("one\r\ntwo\r\n");
    // The block covers column 2 on both lines, which is the "n" of "one" and the "w" of "two".
    edit.editor().setSelection(Pos{1, 2}, Pos{2, 3}, SelMode::Column);
    edit.copyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasText());
    const ClipboardContent c = readClipboard();
    EXPECT_EQ(c.shape, SelMode::Column);
    EXPECT_EQ(c.text, edit.editor().selectedText());
    EXPECT_EQ(c.text, "n\r\nw");  // the record keeps the editor's own bytes
#if defined(Q_OS_WIN)
    EXPECT_EQ(data->text().toStdString(), "n\r\nw");
#else
    EXPECT_EQ(data->text().toStdString(), "n\nw");  // other programs get the platform's line end
#endif
}

// The primary selection offers the current selection's text, made only when asked for, and nothing once
// the editor is gone.
TEST(PrimarySelection, OffersTheCurrentTextWithPlatformLineEnds) {
    // The owner is on the heap so that the test can destroy it while the data object lives on.
    auto owner = std::make_unique<QObject>();
    std::string current = "ab\r\ncd";
    auto data = makePrimaryMimeData(owner.get(), [&] { return current; });
    // Plain text is the sole format on offer, so the selection's shape does not travel this way.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
#if !defined(Q_OS_WIN)
    EXPECT_EQ(data->text(), QStringLiteral("ab\ncd"));
#endif
    // The same data object gives the new text, which shows that the callback runs at each request
    // and nothing is kept from the first.
    current = "x";
    EXPECT_EQ(data->text(), QStringLiteral("x"));
    owner.reset();
    EXPECT_EQ(data->text(), QString());
}

TEST_F(ClipboardTest, CopyWithoutSelectionLeavesTheClipboard) {
    // The marker text shows whether either call wrote to the clipboard. Cutting with nothing
    // selected must leave the document alone too.
    QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    setText("abc\r\n");
    edit.copyToClipboard();
    edit.cutToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    EXPECT_EQ(edit.Text(), "abc\r\n");
}

TEST_F(ClipboardTest, ColumnCutPastesBackAsAColumn) {
    setText("abcd\r\nefgh\r\nijkl\r\n");
    // Columns 2 up to 4 hold "bc" and "fg", and cutting them joins what stood on either side into
    // "ad" and "eh".
    edit.editor().setSelection(Pos{1, 2}, Pos{2, 4}, SelMode::Column);
    edit.cutToClipboard();
    EXPECT_EQ(edit.Text(), "ad\r\neh\r\nijkl\r\n");
    edit.editor().setCaret(Pos{2, 2});
    edit.pasteFromClipboard();
    EXPECT_EQ(edit.Text(), "ad\r\nebch\r\nifgjkl\r\n");
}

TEST_F(ClipboardTest, ForeignTextPastesAsNormalText) {
    setText("xy\r\n");
    // Text set this way carries no selection record, so it is pasted as normal text. Its single
    // line feed becomes CR LF in the document.
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n2"));
    edit.editor().setCaret(Pos{1, 2});
    edit.pasteFromClipboard();
    EXPECT_EQ(edit.Text(), "x1\r\n2y\r\n");
}

class MiddleButtonTest : public ViewTest {
  protected:
    // The press is sent straight to the viewport, in the viewport's own coordinates, and has been
    // handled by the time this returns.
    void middleClick(QPoint p) {
        QMouseEvent ev(QEvent::MouseButtonPress, p, edit.viewport()->mapToGlobal(p), Qt::MiddleButton,
                       Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &ev);
    }
};

TEST_F(MiddleButtonTest, InsertsTheSelectionAtThePressedPosition) {
    setText("hello world\r\nxy\r\n");
    edit.editor().setSelection(Pos{1, 1}, Pos{1, 6}, SelMode::Normal);
    middleClick(edit.pointOf(Pos{2, 2}) + QPoint(1, 2));
    EXPECT_EQ(edit.Text(), "hello world\r\nxhelloy\r\n");
    // The selection supplied the text but is gone afterwards, and the caret has moved to the line
    // that was pressed.
    EXPECT_FALSE(edit.editor().hasSelection());
    EXPECT_EQ(edit.editor().caret().line, 2);
}

TEST_F(MiddleButtonTest, WithoutSelectionNothingHappens) {
    setText("abc\r\n");
    edit.editor().setCaret(Pos{1, 2});
    middleClick(edit.pointOf(Pos{1, 3}) + QPoint(1, 2));
    EXPECT_EQ(edit.Text(), "abc\r\n");
    // The press was at column 3, but with nothing to insert even the caret stays where it was.
    EXPECT_EQ(edit.editor().caret(), (Pos{1, 2}));
}

}  // namespace
}  // namespace zelkon::view::testing

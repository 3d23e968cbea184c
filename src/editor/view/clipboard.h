// The clipboard: plain text for other programs, plus a record of our own that keeps the selection's
// shape and its exact bytes, so that a column block pastes back as a column and no byte is lost.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/core/types.h"

class QMimeData;
class QObject;

namespace zelkon::view {

inline const QString kSelectionMime = QStringLiteral("application/x-zelkon-selection");

struct ClipboardContent {
    std::string text;
    editor::SelMode shape = editor::SelMode::Normal;
};

// The record: "zelkon-selection 1 <normal|column|line> <byte count>\n" followed by exactly that many bytes.
QByteArray encodeSelectionRecord(const std::string& text, editor::SelMode shape);
// Reads a record; anything malformed gives nothing, so the caller falls back to the plain text.
std::optional<ClipboardContent> decodeSelectionRecord(const QByteArray& record);

std::unique_ptr<QMimeData> makeSelectionMimeData(const std::string& text, editor::SelMode shape);
// Our record when it is present and sound, otherwise the plain text as a normal selection.
ClipboardContent readMimeData(const QMimeData* data);

// The text with the platform's line end for other programs: LF, or CR LF on Windows. The record keeps the
// editor's own bytes.
QString platformText(const std::string& text);

// Puts the selection on the system clipboard (replacing whatever was there) / reads it back.
void putOnClipboard(const std::string& text, editor::SelMode shape);
ClipboardContent readClipboard();

// Offers a selection as the platform's primary selection (X11), asking for its text only when another
// program pastes it; `text` gives the current selection's text, empty once there is none.
void offerPrimarySelection(QObject* owner, std::function<std::string()> text);
// The data offered: plain text only, made from `text` when asked for while `owner` lives.
std::unique_ptr<QMimeData> makePrimaryMimeData(QObject* owner, std::function<std::string()> text);
// Takes the offer back if the primary selection is still ours.
void withdrawPrimarySelection();

}  // namespace zelkon::view

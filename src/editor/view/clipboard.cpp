/*
 * Moves a selection to and from Qt's clipboard. Copying builds one QMimeData that carries the text
 * twice, as plain text and as a record with shape and byte count; pasting takes the record if it
 * parses and the plain text if not. The primary selection is offered through an object that holds
 * only a callback and produces text on request. QClipboard owns whatever setMimeData receives, so
 * both callers release their unique_ptr there.
 */
#include "editor/view/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <charconv>
#include <optional>
#include <string_view>

namespace zelkon::view {

using editor::SelMode;

namespace {

// Ends in the space before the shape name, so decoding can search for the next space straight
// after it.
constexpr std::string_view kMagic = "zelkon-selection 1 ";

std::string_view shapeName(SelMode s) {
    switch (s) {
        case SelMode::Column:
            return "column";
        case SelMode::Line:
            return "line";
        case SelMode::Normal:
            break;
    }
    // Also the answer for a value outside the three cases, so a record is never written without a
    // shape.
    return "normal";
}

std::optional<SelMode> shapeFromName(std::string_view n) {
    if (n == "normal") return SelMode::Normal;
    if (n == "column") return SelMode::Column;
    if (n == "line") return SelMode::Line;
    return std::nullopt;
}

}  // namespace

QByteArray encodeSelectionRecord(const std::string& text, SelMode shape) {
    std::string head(kMagic);
    head.append(shapeName(shape));
    head.push_back(' ');
    head.append(std::to_string(text.size()));
    head.push_back('\n');
    QByteArray out;
    out.reserve(static_cast<qsizetype>(head.size() + text.size()));
    out.append(head.data(), static_cast<qsizetype>(head.size()));
    out.append(text.data(), static_cast<qsizetype>(text.size()));
    return out;
}

std::optional<ClipboardContent> decodeSelectionRecord(const QByteArray& record) {
    std::string_view r(record.constData(), static_cast<std::size_t>(record.size()));
    if (!r.starts_with(kMagic)) return std::nullopt;
    r.remove_prefix(kMagic.size());
    std::size_t space = r.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto shape = shapeFromName(r.substr(0, space));
    if (!shape) return std::nullopt;
    r.remove_prefix(space + 1);
    std::size_t nl = r.find('\n');
    // nl is the number of digits. Nineteen nines still fit in 64 unsigned bits, so from_chars
    // below can't overflow.
    if (nl == std::string_view::npos || nl == 0 || nl > 19) return std::nullopt;
    std::string_view digits = r.substr(0, nl);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t count = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    r.remove_prefix(nl + 1);
    // The count has to match what is left exactly, so a cut-off record and one with bytes added
    // are both refused; the text itself may hold line feeds or zero bytes.
    if (count != r.size()) return std::nullopt;
    return ClipboardContent{std::string(r), *shape};
}

// Bytes that are not valid UTF-8 become replacement characters here; only the record carries them
// unchanged.
QString platformText(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
#if !defined(Q_OS_WIN)
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return s;
}

std::unique_ptr<QMimeData> makeSelectionMimeData(const std::string& text, SelMode shape) {
    auto data = std::make_unique<QMimeData>();
    data->setText(platformText(text));
    data->setData(kSelectionMime, encodeSelectionRecord(text, shape));
    return data;
}

ClipboardContent readMimeData(const QMimeData* data) {
    if (!data) return {};
    if (data->hasFormat(kSelectionMime)) {
        if (auto c = decodeSelectionRecord(data->data(kSelectionMime))) return *c;
    }
    QByteArray utf8 = data->text().toUtf8();
    return ClipboardContent{std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                            SelMode::Normal};
}

void putOnClipboard(const std::string& text, SelMode shape) {
    QGuiApplication::clipboard()->setMimeData(makeSelectionMimeData(text, shape).release());
}

ClipboardContent readClipboard() {
    return readMimeData(QGuiApplication::clipboard()->mimeData());
}

namespace {

// Plain text made only when a program asks for it, so that selecting by dragging over a huge text
// copies nothing.
class LazySelection : public QMimeData {
  public:
    LazySelection(QObject* owner, std::function<std::string()> text)
        : owner_(owner), text_(std::move(text)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mime) const override { return mime == QLatin1String("text/plain"); }

  protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        // Once the owner is destroyed the QPointer is null, and the callback, which may use the
        // owner, is no longer run.
        if (mime != QLatin1String("text/plain") || !owner_) return {};
        return platformText(text_());
    }

  private:
    QPointer<QObject> owner_;
    std::function<std::string()> text_;
};

}  // namespace

std::unique_ptr<QMimeData> makePrimaryMimeData(QObject* owner, std::function<std::string()> text) {
    return std::make_unique<LazySelection>(owner, std::move(text));
}

void offerPrimarySelection(QObject* owner, std::function<std::string()> text) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb->supportsSelection()) return;
    cb->setMimeData(makePrimaryMimeData(owner, std::move(text)).release(), QClipboard::Selection);
}

void withdrawPrimarySelection() {
    QClipboard* cb = QGuiApplication::clipboard();
    // Without the ownership test this would wipe a selection that another program has made since.
    if (cb->supportsSelection() && cb->ownsSelection()) cb->clear(QClipboard::Selection);
}

}  // namespace zelkon::view

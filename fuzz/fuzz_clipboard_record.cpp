// The clipboard record decoder on any bytes: it never reads outside the record, and what it accepts is a
// header naming the shape followed by exactly the text it gives (the count may carry leading zeros).
#include "editor/view/clipboard.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelkon;
    const QByteArray record(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto content = view::decodeSelectionRecord(record)) {
        const QByteArray head = view::encodeSelectionRecord({}, content->shape);  // "... <shape> 0\n"
        fuzz::check(record.startsWith(head.left(head.size() - 2)), "an accepted record names another shape");
        fuzz::check(record.endsWith(QByteArray::fromStdString(content->text)) &&
                        record.size() > static_cast<qsizetype>(content->text.size()) &&
                        record[record.size() - static_cast<qsizetype>(content->text.size()) - 1] == '\n',
                    "the text of an accepted record is not all that follows its header");
    }
    // And every text in every shape survives the round trip.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto shape : {editor::SelMode::Normal, editor::SelMode::Column, editor::SelMode::Line}) {
        const auto back = view::decodeSelectionRecord(view::encodeSelectionRecord(text, shape));
        fuzz::check(back && back->text == text && back->shape == shape, "round trip");
    }
    return 0;
}

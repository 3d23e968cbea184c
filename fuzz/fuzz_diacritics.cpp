// RemoveDiacritics, one pass over the text, against what it stands for: the 54 rows of Diac and Ascii run
// in order as case-sensitive byte-wise replace-alls.
#include <string>

#include "app/diacritics.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string expected = text;
    for (std::size_t row = 0; row < Diac.size(); ++row) {
        std::string next;
        std::size_t at = 0;
        for (std::size_t hit; (hit = expected.find(Diac[row], at)) != std::string::npos;
             at = hit + Diac[row].size()) {
            next.append(expected, at, hit - at);
            next.append(Ascii[row]);
        }
        next.append(expected, at, std::string::npos);
        expected = std::move(next);
    }
    zelkon::fuzz::check(RemoveDiacritics(text) == expected,
                        "RemoveDiacritics differs from the 54 replace-alls");
    return 0;
}

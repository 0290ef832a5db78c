// The title of an HTML page: any bytes give a title that is valid UTF-8, and reading the
// same bytes from a page file gives the same title.
#include "FuzzSupport.h"
#include "links/DocumentTitle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1F;
            least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0F;
            least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i - 1 < n) {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::string title = HtmlDocumentTitle(page);
    if (!IsValidUtf8(title)) {
        fuzz::PrintBytes("title", title);
        fuzz::Fail("the title is not valid UTF-8");
    }

    const std::string path = fuzz::ScratchDir() + "x.html";
    fuzz::Check(fuzz::WriteWholeFile(path, page), "cannot write the page file");
    const DocumentTitle fromFile = ExtractDocumentTitle(path, true);
    if (fromFile.title != title) {
        fuzz::PrintBytes("from the bytes", title);
        fuzz::PrintBytes("from the file", fromFile.title);
        fuzz::Fail("the title read from the file differs from the title of its bytes");
    }
    fuzz::Check(fromFile.extension == "html", "the extension of x.html is not html");
    return 0;
}

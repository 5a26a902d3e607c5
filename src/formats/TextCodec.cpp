// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace orvik::formats {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One conversion descriptor per thread and code page: an iconv_t keeps state and must
// not be shared, and opening one for every short tag field would cost more than the
// conversion.
class SingleByteDecoder {
public:
    explicit SingleByteDecoder(const char *codePage) : cd(iconv_open("UTF-8", codePage)) {}
    ~SingleByteDecoder()
    {
        if (usable())
            iconv_close(cd);
    }
    SingleByteDecoder(const SingleByteDecoder &) = delete;
    SingleByteDecoder &operator=(const SingleByteDecoder &) = delete;

    std::string decode(std::string_view bytes)
    {
        std::string out;
        out.reserve(bytes.size() * 2);
        if (!usable()) {
            // Without the gconv module only ASCII can be trusted.
            for (char c : bytes) {
                if (static_cast<unsigned char>(c) < 0x80)
                    out += c;
                else
                    out += kReplacement;
            }
            return out;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Every byte of these code pages is at most three bytes of UTF-8.
        char buffer[3 * 64];
        char *in = const_cast<char *>(bytes.data());
        std::size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char *outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // A byte the code page leaves undefined (0x98 in 1251; 0x81, 0x8D,
                // 0x8F, 0x90 and 0x9D in 1252).
                out += kReplacement;
                ++in;
                --inLeft;
            }
        }
        return out;
    }

private:
    bool usable() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd;
};

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes above 0x7F that are letters in both pages: 0xC0 to 0xFF (Cyrillic А to я, or
// the accented Latin letters), and the few that are Ukrainian, Belarusian, Serbian or
// Macedonian letters in 1251 and Š, Œ, Ž, Ÿ and their kind in 1252. The rest are
// punctuation and signs.
bool isHighLetter(unsigned char c)
{
    if (c >= 0xC0)
        return true;
    switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xA1:
    case 0xA2:
    case 0xA5:
    case 0xA8:
    case 0xAA:
    case 0xAF:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB8:
    case 0xBA:
    case 0xBF:
        return true;
    default:
        return false;
    }
}

// An apostrophe joins the parts of a word: "C'è", "Rock'n'Roll".
bool isApostrophe(unsigned char c) { return c == '\'' || c == 0x92; }

// à À è È é É ò Ò ó Ó ö Ö å Å in Windows-1252.
bool isWesternOneLetterWord(unsigned char c)
{
    switch (c) {
    case 0xE0:
    case 0xC0:
    case 0xE8:
    case 0xC8:
    case 0xE9:
    case 0xC9:
    case 0xF2:
    case 0xD2:
    case 0xF3:
    case 0xD3:
    case 0xF6:
    case 0xD6:
    case 0xE5:
    case 0xC5:
        return true;
    default:
        return false;
    }
}

} // namespace

CodePage guessCodePage(std::string_view bytes)
{
    std::size_t cyrillic = 0, western = 0;
    bool loneLetters = false, loneLettersAllWestern = true, asciiLetters = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        if (!isAsciiLetter(at(i)) && !isHighLetter(at(i))) {
            ++i;
            continue;
        }
        // One word: letters of either kind, joined by apostrophes.
        std::size_t ascii = 0, high = 0, run = 0, longestRun = 0;
        unsigned char lastHigh = 0;
        for (; i < bytes.size(); ++i) {
            const unsigned char c = at(i);
            if (isHighLetter(c)) {
                ++high;
                longestRun = std::max(longestRun, ++run);
                lastHigh = c;
            } else if (isAsciiLetter(c)) {
                ++ascii;
                run = 0;
            } else if (isApostrophe(c)) {
                run = 0;
            } else {
                break;
            }
        }
        asciiLetters = asciiLetters || ascii > 0;
        if (ascii == 0 && high == 1) {
            loneLetters = true;
            loneLettersAllWestern = loneLettersAllWestern && isWesternOneLetterWord(lastHigh);
        } else if (ascii == 0 || longestRun >= 3) {
            cyrillic += high;
        } else {
            western += high;
        }
    }
    if (cyrillic > western)
        return CodePage::Windows1251;
    if (western > 0 || !loneLetters)
        return CodePage::Windows1252;
    return asciiLetters && loneLettersAllWestern ? CodePage::Windows1252 : CodePage::Windows1251;
}

std::string singleByteToUtf8(std::string_view bytes, CodePage page)
{
    if (page == CodePage::Windows1251) {
        thread_local SingleByteDecoder decoder("CP1251");
        return decoder.decode(bytes);
    }
    thread_local SingleByteDecoder decoder("CP1252");
    return decoder.decode(bytes);
}

std::string utf16ToUtf8(std::span<const std::uint8_t> bytes, ByteOrder order)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto unitAt = [&](std::size_t i) -> char16_t {
        const std::uint8_t a = bytes[i], b = bytes[i + 1];
        return order == ByteOrder::BigEndian ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
        const char16_t unit = unitAt(2 * u);
        if (unit >= 0xD800 && unit < 0xDC00 && u + 1 < units) {
            const char16_t low = unitAt(2 * (u + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
                ++u;
                continue;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            out += kReplacement;
        else
            appendUtf8(out, unit);
    }
    return out;
}

std::string_view utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        // A code point starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
            break;
    }
    return text.substr(0, i);
}

} // namespace orvik::formats

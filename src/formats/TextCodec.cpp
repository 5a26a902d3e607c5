#include "TextCodec.h"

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

// One conversion descriptor per thread: an iconv_t keeps state and must not be shared,
// and opening one for every short tag field would cost more than the conversion.
class Windows1251Decoder {
public:
    Windows1251Decoder() : cd(iconv_open("UTF-8", "CP1251")) {}
    ~Windows1251Decoder()
    {
        if (usable())
            iconv_close(cd);
    }
    Windows1251Decoder(const Windows1251Decoder &) = delete;
    Windows1251Decoder &operator=(const Windows1251Decoder &) = delete;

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
        // Every byte of Windows-1251 is at most three bytes of UTF-8.
        char buffer[3 * 64];
        char *in = const_cast<char *>(bytes.data());
        std::size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char *outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // 0x98 is the one byte the code page leaves undefined.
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

} // namespace

std::string windows1251ToUtf8(std::string_view bytes)
{
    thread_local Windows1251Decoder decoder;
    return decoder.decode(bytes);
}

std::string utf16ToUtf8(std::span<const std::uint8_t> bytes, ByteOrder order)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto unitAt = [&](std::size_t i) -> char16_t {
        const std::uint8_t a = bytes[i], b = bytes[i + 1];
        return order == ByteOrder::BigEndian ? static_cast<char16_t>(a << 8 | b)
                                             : static_cast<char16_t>(b << 8 | a);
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

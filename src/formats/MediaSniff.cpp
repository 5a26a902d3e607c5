// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaSniff.h"

#include "Id3v2.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace orvik::media {
namespace {

// Decides from the first bytes of a file whether it is WAV, MIDI or MPEG audio. sniffMedia cuts
// its input to kSniffLength, tries the fixed signatures first, then an ID3v2 header, and only then
// lets mpegEvidence step through the bytes with frameAt in search of two matching frames. That
// order matters, because sample data inside a WAV can look like frames by chance. The extension is
// consulted for Weak evidence alone, and no state is kept between calls.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag)
{
    if (bytes.size() < at + tag.size())
        return false;
    return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool isWave(std::span<const std::uint8_t> head)
{
    return (startsWith(head, 0, "RIFF") || startsWith(head, 0, "RIFX") || startsWith(head, 0, "RF64"))
           && startsWith(head, 8, "WAVE");
}

bool isMidi(std::span<const std::uint8_t> head) { return startsWith(head, 0, "MThd"); }

struct FrameHeader {
    int version; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer;   // 1, 2 or 3
    int sampleRate;
    int length; // bytes, 0 for a free-format frame
};

std::optional<FrameHeader> frameAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    if (bytes.size() < at + 4)
        return std::nullopt;
    const std::uint8_t b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    if (bytes[at] != 0xFF || (b1 & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (b1 >> 3) & 3;
    const int layerBits = (b1 >> 1) & 3;
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (b3 & 3) == 2)
        return std::nullopt;
    const int layer = 4 - layerBits;

    static const int kBitrates[2][3][15] = {// MPEG-1: layers I, II, III
                                            {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                             {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                             {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                            // MPEG-2 and 2.5
                                            {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};

    const bool mpeg1 = version == 3;
    const int sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const int padding = (b2 >> 1) & 1;
    int length = 0;
    if (bitrate != 0) {
        if (layer == 1)
            length = (12 * bitrate / sampleRate + padding) * 4;
        else if (layer == 3 && !mpeg1)
            length = 72 * bitrate / sampleRate + padding;
        else
            length = 144 * bitrate / sampleRate + padding;
    }
    return FrameHeader{version, layer, sampleRate, length};
}

enum class Mpeg { None, Weak, Strong };

// Frame headers of one stream in a row from at, each where the frame before it ends, up
// to want.
int chainAt(std::span<const std::uint8_t> head, std::size_t at, int want)
{
    const auto first = frameAt(head, at);
    int count = 0;
    for (auto frame = first; frame && count < want; frame = frameAt(head, at)) {
        if (frame->version != first->version || frame->layer != first->layer || frame->sampleRate != first->sampleRate)
            break;
        ++count;
        if (frame->length == 0)
            break;
        at += static_cast<std::size_t>(frame->length);
    }
    return count;
}

// In random bytes about one place in 7,000 holds a valid frame header, and one in 10^9 a
// frame followed by a second of its stream. A stream that starts after the first
// kSniffLength bytes is taken on a longer chain, which no other kind of file holds by
// chance within the search.
constexpr int kDeepChain = 4;

// Strong: a frame followed by a second of the same stream (after the first kSniffLength
// bytes, by kDeepChain - 1 of them), or a first frame that ends exactly where the bytes
// end. Weak: a lone frame header at the very start.
Mpeg mpegEvidence(std::span<const std::uint8_t> head)
{
    Mpeg found = Mpeg::None;
    for (std::size_t at = 0; at + 4 <= head.size(); ++at) {
        if (head[at] != 0xFF)
            continue;
        const auto frame = frameAt(head, at);
        if (!frame)
            continue;
        if (at == 0 && frame->length > 0 && static_cast<std::size_t>(frame->length) == head.size())
            return Mpeg::Strong;
        const int want = at < kSniffLength ? 2 : kDeepChain;
        if (chainAt(head, at, want) == want)
            return Mpeg::Strong;
        if (at == 0)
            found = Mpeg::Weak;
    }
    return found;
}

bool extensionIs(std::string_view extension, std::string_view wanted)
{
    return extension.size() == wanted.size()
           && std::equal(extension.begin(), extension.end(), wanted.begin(),
                         [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

MediaKind sniffMedia(std::span<const std::uint8_t> head, std::string_view extension)
{
    if (head.size() > kMpegSearchLength)
        head = head.first(kMpegSearchLength);
    if (isWave(head))
        return MediaKind::Wav;
    if (isMidi(head))
        return MediaKind::Midi;
    // An ID3v2 tag stands in front of MPEG audio only.
    if (formats::parseId3v2Header(head))
        return MediaKind::Mp3;
    switch (mpegEvidence(head)) {
    case Mpeg::Strong:
        return MediaKind::Mp3;
    case Mpeg::Weak:
        return extensionIs(extension, "mp3") ? MediaKind::Mp3 : MediaKind::Unknown;
    case Mpeg::None:
        break;
    }
    return MediaKind::Unknown;
}

} // namespace orvik::media

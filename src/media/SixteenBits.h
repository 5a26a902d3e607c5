// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvik {

// Float samples as 16-bit ones. Full scale is 32768, so that samples that came from 16 bits
// go back to the same values; rounded to the nearest, and held at the ends of the range. A
// sample that is not a number (a float WAV may hold one) is silence.
//
// Interleaved stereo may be scaled on the way, the even samples by left and the odd ones by
// right, with the same result as a multiplication in floats before the conversion: a gain
// times 32768 is exact, so the one product rounds as the two would.
inline void toSixteenBits(const float *in, qint16 *out, qint64 count, float left = 1.0f, float right = 1.0f)
{
    const float scales[2] = {left * 32768.0f, right * 32768.0f};
    qint64 i = 0;
#if defined(__SSE2__)
    // Eight at a time: the conversion rounds as the float unit does (to the nearest, ties
    // to even), after the range is held in floats (an infinity would convert to the
    // integer that stands for "out of range", a full-scale negative).
    const __m128 scale = _mm_setr_ps(scales[0], scales[1], scales[0], scales[1]);
    const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
    const auto convert = [&](const float *from) {
        __m128 x = _mm_mul_ps(_mm_loadu_ps(from), scale);
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x)); // not a number: 0
        return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(x, top), bottom));
    };
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(convert(in + i), convert(in + i + 4)));
#endif
    for (; i < count; ++i) {
        const float x = in[i] * scales[i % 2];
        out[i] = std::isnan(x) ? 0 : qint16(std::lrint(std::clamp(x, -32768.0f, 32767.0f)));
    }
}

} // namespace orvik

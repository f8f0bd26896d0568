#include "core/util/text_form.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace loomtide {

QString leftWithoutSplitting(const QString& text, qsizetype n)
{
    if (n >= text.size()) return text;
    if (n <= 0) return QString();
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

qsizetype utf8Length(QStringView text)
{
    // Each unit counts 1, 2 or 3 bytes by its value, a surrogate 2 (a pair makes 4), without
    // branches; eight units at a time where SSE2 is there. A lone surrogate is written as one byte:
    // those only exist when surrogates do, and a second pass finds them.
    const char16_t* const begin = text.utf16();
    const qsizetype size = text.size();
    qsizetype bytes = 0;
    qsizetype surrogates = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i high9 = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xD800));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    while (size - i >= 8) {
        // At most 3 per lane and step: 8192 steps stay inside a 16-bit lane.
        const qsizetype steps = std::min<qsizetype>((size - i) / 8, 8192);
        __m128i lanes = zero;
        __m128i surrogateLanes = zero;
        for (qsizetype step = 0; step < steps; ++step, i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
            // Masks are -1 where true.
            const __m128i below80 = _mm_cmpeq_epi16(_mm_and_si128(v, high9), zero);
            const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, high5), zero);
            const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, high5), surrogateBits);
            lanes = _mm_add_epi16(lanes, _mm_add_epi16(_mm_add_epi16(below80, below800), surrogate));
            surrogateLanes = _mm_sub_epi16(surrogateLanes, surrogate);
        }
        // lanes holds the sum of (count - 3) per unit, as signed 16-bit values.
        alignas(16) int sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(lanes, ones));
        bytes += 3 * 8 * steps + qsizetype(sums[0]) + sums[1] + sums[2] + sums[3];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(surrogateLanes, ones));
        surrogates += qsizetype(sums[0]) + sums[1] + sums[2] + sums[3];
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = begin[i];
        const qsizetype surrogate = (c & 0xF800) == 0xD800;
        bytes += 1 + (c >= 0x80) + (c >= 0x800) - surrogate;
        surrogates += surrogate;
    }
    if (surrogates == 0) return bytes;
    for (qsizetype k = 0; k < size; ++k) {
        const char16_t c = begin[k];
        if (QChar::isHighSurrogate(c) && k + 1 < size && QChar::isLowSurrogate(begin[k + 1]))
            ++k;
        else if (QChar::isSurrogate(c))
            --bytes;
    }
    return bytes;
}

QString textForm(const QString& value)
{
    return value;
}
QString textForm(const char* value)
{
    return QString::fromUtf8(value);
}
QString textForm(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString textForm(const QDateTime& value)
{
    if (!value.isValid()) return QStringLiteral("null");
    const QString text = value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value.timeSpec() == Qt::UTC ? text + u'Z' : text;
}

QString textForm(const QStringList& value)
{
    return joinedTextForm(value, u'[', u']');
}

} // namespace loomtide

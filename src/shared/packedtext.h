#pragma once
// A short text (a taxpayer number, an item code: at most eight bytes) packed
// into one integer, for sorting, searching and grouping many of them: its
// bytes big-endian and zero-padded, then its length, so that packed texts
// order as their bytes do (unsigned, a text before those it begins) and are
// equal only when their bytes are.
#include <QByteArray>
#include <QByteArrayView>

#include <compare>
#include <cstdint>

namespace r56 {

struct PackedText
{
    static constexpr qsizetype kMax = 8;
    std::uint64_t bytes = 0;
    int size = 0;

    PackedText() = default;
    // The first kMax bytes of `v` (`fits` says whether that is all of it).
    explicit PackedText(QByteArrayView v) : size(int(v.size() < kMax ? v.size() : kMax))
    {
        for (qsizetype i = 0; i < kMax; ++i)
            bytes = bytes << 8 | (i < size ? std::uint8_t(v[i]) : 0u);
    }
    static bool fits(QByteArrayView v) { return v.size() <= kMax; }
    QByteArray text() const
    {
        QByteArray b(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            b[i] = char(bytes >> (8 * (kMax - 1 - i)));
        return b;
    }
    friend bool operator==(const PackedText &, const PackedText &) = default;
    friend std::strong_ordering operator<=>(const PackedText &, const PackedText &) = default;
};

} // namespace r56

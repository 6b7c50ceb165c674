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
#include <type_traits>

namespace r56 {

// A plain item, so that large arrays of rows that hold them can be filled
// on all cores without being zeroed first: `PackedText{}` is the empty text,
// a PackedText made without a value holds none until one is given.
struct PackedText
{
    static constexpr qsizetype kMax = 8;
    std::uint64_t bytes;
    int size;

    PackedText() = default;
    // The first kMax bytes of `v` (`fits` says whether that is all of it).
    explicit PackedText(QByteArrayView v) : bytes(0), size(int(v.size() < kMax ? v.size() : kMax))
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
static_assert(std::is_trivially_default_constructible_v<PackedText>);

} // namespace r56

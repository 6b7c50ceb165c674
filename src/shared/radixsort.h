#pragma once
// Stable sorts of many items by short keys (taxpayer numbers, item codes
// packed into integers): a few counting passes over the items, least
// significant digit first, instead of a comparison sort's many rounds. The
// files come in no particular order and hold hundreds of thousands of
// lines, each sorted by number once or twice.
//
//   RadixSort<T> sort(v);
//   sort.by(9, [](const T &x) { return x.length; });        // least significant
//   sort.by64([](const T &x) { return x.packed; });         // then the bytes
// sorts v by (packed, length), equal keys in their former order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace r56 {

template<typename T>
class RadixSort
{
public:
    explicit RadixSort(std::vector<T> &v) : m_v(v) {}

    // Sorts stably by digit(x), which lies in 0 .. buckets-1. Nothing moves
    // when every item has the same digit.
    template<typename Digit>
    void by(std::size_t buckets, Digit digit)
    {
        const std::size_t n = m_v.size();
        if (n < 2)
            return;
        m_count.assign(buckets + 1, 0);
        for (const T &x : m_v)
            ++m_count[std::size_t(digit(x)) + 1];
        if (m_count[std::size_t(digit(m_v.front())) + 1] == n)
            return;
        for (std::size_t b = 1; b <= buckets; ++b)
            m_count[b] += m_count[b - 1];
        // One buffer for every pass, swapped with the items.
        m_out.resize(n);
        for (const T &x : m_v)
            m_out[m_count[std::size_t(digit(x))]++] = x;
        m_v.swap(m_out);
    }

    // Sorts stably by the unsigned 64-bit key(x), eleven bits a pass, least
    // significant first (a pass where all items agree is skipped).
    template<typename Key>
    void by64(Key key)
    {
        for (int shift = 0; shift < 64; shift += 11)
            by(2048, [&](const T &x) { return std::size_t((std::uint64_t(key(x)) >> shift) & 0x7FF); });
    }

private:
    std::vector<T> &m_v;
    std::vector<T> m_out;
    std::vector<std::uint32_t> m_count;
};

} // namespace r56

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
#include "shared/parallel.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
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

    // Sorts stably by the unsigned 64-bit key(x). Only the bits that differ
    // among the keys decide (taxpayer numbers, digits as text, differ in
    // half their bits): they are taken eleven at a time, least significant
    // first, each pass's digit gathered from the bytes its bits lie in
    // through small tables.
    template<typename Key>
    void by64(Key key)
    {
        const std::uint64_t differ = differing(key);
        for (int bit = 0; bit < 64 && (differ >> bit) != 0;) {
            std::uint64_t mask = 0;
            for (int bits = 0; bit < 64 && bits < 11; ++bit) {
                if ((differ >> bit) & 1u) {
                    mask |= std::uint64_t(1) << bit;
                    ++bits;
                }
            }
            byBits(key, mask);
        }
    }

    // Sorts by `less`, a strict order in which a smaller key(x) comes first
    // and which decides between equal keys itself (by the items' former
    // places, for a stable sort): one counting pass by the highest eleven
    // bits that differ, then each of those groups (small, as a rule) sorted
    // by `less` on its own, the groups on all cores.
    template<typename Key, typename Less>
    void byTop64(Key key, Less less)
    {
        const std::uint64_t differ = differing(key);
        if (differ == 0) {
            std::sort(m_v.begin(), m_v.end(), less);
            return;
        }
        std::uint64_t mask = 0;
        for (int bit = 63, bits = 0; bit >= 0 && bits < 11; --bit) {
            if ((differ >> bit) & 1u) {
                mask |= std::uint64_t(1) << bit;
                ++bits;
            }
        }
        const auto digit = byBits(key, mask);
        // Where each group begins.
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 1; i < m_v.size(); ++i) {
            if (digit(m_v[i]) != digit(m_v[i - 1]))
                starts.push_back(i);
        }
        starts.push_back(m_v.size());
        parallelranges(starts.size() - 1, 64, [&](std::size_t from, std::size_t to) {
            for (std::size_t g = from; g < to; ++g)
                std::sort(m_v.begin() + std::ptrdiff_t(starts[g]), m_v.begin() + std::ptrdiff_t(starts[g + 1]), less);
        });
    }

    // After a sort by a part of the order: each run of neighbours that
    // `same` (the part) finds equal is sorted by `less` (the whole order),
    // stably, the runs on all cores.
    template<typename Same, typename Less>
    void runsBy(Same same, Less less)
    {
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t i = 0; i < m_v.size();) {
            std::size_t e = i + 1;
            while (e < m_v.size() && same(m_v[i], m_v[e]))
                ++e;
            if (e - i > 1)
                runs.emplace_back(i, e);
            i = e;
        }
        parallelranges(runs.size(), 64, [&](std::size_t from, std::size_t to) {
            for (std::size_t r = from; r < to; ++r)
                std::stable_sort(m_v.begin() + std::ptrdiff_t(runs[r].first),
                                 m_v.begin() + std::ptrdiff_t(runs[r].second), less);
        });
    }

private:
    // The bits in which some key differs from the first.
    template<typename Key>
    std::uint64_t differing(Key key) const
    {
        if (m_v.empty())
            return 0;
        const std::uint64_t first = std::uint64_t(key(m_v.front()));
        std::uint64_t differ = 0;
        for (const T &x : m_v)
            differ |= std::uint64_t(key(x)) ^ first;
        return differ;
    }

    // Sorts stably by the bits of key(x) under `mask` (at most eleven),
    // gathered into a digit byte by byte through tables; returns the digit.
    template<typename Key>
    auto byBits(Key key, std::uint64_t mask)
    {
        const int lo = std::countr_zero(mask) / 8;
        const int hi = (63 - std::countl_zero(mask)) / 8;
        m_tables.assign(std::size_t(hi - lo + 1) * 256, 0);
        int below = 0; // bits of the digit in the bytes before
        for (int b = lo; b <= hi; ++b) {
            const unsigned m = unsigned(mask >> (8 * b)) & 0xFFu;
            for (unsigned v = 0; v < 256; ++v) {
                unsigned d = 0;
                int k = 0;
                for (int i = 0; i < 8; ++i) {
                    if ((m >> i) & 1u)
                        d |= ((v >> i) & 1u) << k++;
                }
                m_tables[std::size_t(b - lo) * 256 + v] = std::uint16_t(d << below);
            }
            below += std::popcount(m);
        }
        const std::uint16_t *tables = m_tables.data();
        const auto digit = [key, tables, lo, hi](const T &x) {
            const std::uint64_t k = std::uint64_t(key(x));
            std::size_t d = 0;
            for (int b = lo; b <= hi; ++b)
                d |= tables[std::size_t(b - lo) * 256 + ((k >> (8 * b)) & 0xFFu)];
            return d;
        };
        by(std::size_t(1) << std::popcount(mask), digit);
        return digit;
    }

    std::vector<T> &m_v;
    std::vector<T> m_out;
    std::vector<std::uint32_t> m_count;
    std::vector<std::uint16_t> m_tables; // by64's digit tables
};

} // namespace r56

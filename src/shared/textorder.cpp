#include "shared/textorder.h"

#include <algorithm>
#include <cstring>

namespace r56::textorder {

namespace {

constexpr bool isMark(unsigned char c) { return c == '\'' || c == '-'; }
constexpr bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), std::size_t(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

unsigned char at(QByteArrayView v, qsizetype i) { return static_cast<unsigned char>(v[i]); }

// The next weighed character from i on (i itself when it is one).
qsizetype nextWeighed(QByteArrayView v, qsizetype i)
{
    while (i < v.size() && kWeights[at(v, i)] == 0)
        ++i;
    return i;
}

qsizetype nextMark(QByteArrayView v, qsizetype i)
{
    while (i < v.size() && !isMark(at(v, i)))
        ++i;
    return i;
}

// The length of the bytes the texts begin with alike.
qsizetype commonPrefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The weight at i of a text taken as padded with blanks beyond its end.
unsigned char paddedWeight(QByteArrayView v, qsizetype i)
{
    return i < v.size() ? kWeights[at(v, i)] : kBlankWeight;
}

// The steps after the wide-byte test, for texts without wide bytes that
// begin with the same `from` bytes: those weigh alike, have the same case and
// the same marks at the same places, so every step starts after them. The
// shorter text is taken as padded with blanks to the longer's length; texts
// equal so padded give 0 (the caller puts the shorter first).
int compareNarrow(QByteArrayView a, QByteArrayView b, bool withCase, qsizetype from = 0)
{
    // First step: the weights, marks left out.
    qsizetype i = nextWeighed(a, from), j = nextWeighed(b, from);
    for (; i < a.size() && j < b.size(); i = nextWeighed(a, i + 1), j = nextWeighed(b, j + 1)) {
        const unsigned char x = kWeights[at(a, i)], y = kWeights[at(b, j)];
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One of them has ended: the rest of the other against the blanks of the
    // padding (a blank position is always weighed).
    const qsizetype m = std::max(a.size(), b.size());
    for (; i < m && j < m; i = nextWeighed(a, i + 1), j = nextWeighed(b, j + 1)) {
        const unsigned char x = paddedWeight(a, i), y = paddedWeight(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < m)
        return 1;
    if (j < m)
        return -1;
    // Second step: the case of the same characters, lower case first (the
    // padding's blanks stand against blanks and have none).
    if (withCase) {
        for (i = nextWeighed(a, from), j = nextWeighed(b, from); i < a.size() && j < b.size();
             i = nextWeighed(a, i + 1), j = nextWeighed(b, j + 1)) {
            const unsigned char x = at(a, i), y = at(b, j);
            if (x == y)
                continue;
            if (isLower(x) && isUpper(y))
                return -1;
            if (isUpper(x) && isLower(y))
                return 1;
        }
    }
    // Third step: the apostrophes and hyphens.
    for (i = nextMark(a, from), j = nextMark(b, from);; i = nextMark(a, i + 1), j = nextMark(b, j + 1)) {
        const bool moreA = i < a.size(), moreB = j < b.size();
        if (!moreA || !moreB)
            return moreA == moreB ? 0 : (moreA ? 1 : -1);
        if (i != j)
            return i < j ? -1 : 1;
        if (at(a, i) != at(b, j))
            return at(a, i) == '\'' ? -1 : 1;
    }
}

// Texts with wide bytes, by their bytes, the shorter padded with blanks;
// they begin with the same `from` bytes.
int compareWide(QByteArrayView a, QByteArrayView b, qsizetype from)
{
    if (from < a.size() && from < b.size())
        return at(a, from) < at(b, from) ? -1 : 1;
    const bool aLonger = a.size() > b.size();
    const QByteArrayView longer = aLonger ? a : b;
    for (qsizetype k = from; k < longer.size(); ++k) {
        if (at(longer, k) != ' ')
            return (at(longer, k) > ' ') == aLonger ? 1 : -1;
    }
    return 0;
}

} // namespace

bool hasWide(QByteArrayView v)
{
    // Eight bytes at a time: names are read many times over in a sort.
    qsizetype i = 0;
    for (; i + 8 <= v.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, v.data() + i, 8);
        if (w & 0x8080808080808080ULL)
            return true;
    }
    for (; i < v.size(); ++i) {
        if (at(v, i) >= 0x80)
            return true;
    }
    return false;
}

int compare(QByteArrayView a, QByteArrayView b)
{
    const qsizetype p = commonPrefix(a, b);
    if (p == a.size() && p == b.size())
        return 0;
    const bool wa = hasWide(a), wb = hasWide(b);
    if (wa != wb)
        return wa ? 1 : -1;
    const int c = wa ? compareWide(a, b, p) : compareNarrow(a, b, true, p);
    if (c != 0)
        return c;
    // Equal but for trailing blanks: the shorter first, so that only the
    // same bytes are equal.
    return a.size() < b.size() ? -1 : 1;
}

bool equalCaseBlind(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    const bool wa = hasWide(a), wb = hasWide(b);
    if (wa || wb)
        return wa == wb && compareBytes(a, b) == 0;
    return compareNarrow(a, b, false, commonPrefix(a, b)) == 0;
}

void pack(QByteArrayView v, bool wide, unsigned char *out, int room, bool &exact)
{
    room = std::max(room, 0);
    if (wide) {
        const int n = int(std::min<qsizetype>(v.size(), room));
        if (n > 0)
            std::memcpy(out, v.data(), std::size_t(n));
        std::memset(out + n, ' ', std::size_t(room - n));
        exact = false; // the padding cannot tell trailing blanks
        return;
    }
    // A text ending in a blank packs as the same text without it.
    exact = v.isEmpty() || at(v, v.size() - 1) != ' ';
    int n = 0;
    for (const char ch : v) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isMark(c) || isLower(c))
            exact = false;
        const unsigned char w = kWeights[c];
        if (w == 0)
            continue;
        if (n == room) {
            exact = false;
            return;
        }
        out[n++] = w;
    }
    std::memset(out + n, kBlankWeight, std::size_t(room - n));
}

NameKey NameKey::of(QByteArrayView text, bool null)
{
    NameKey k;
    if (null)
        return k;
    unsigned char packed[48] = {};
    const bool wide = hasWide(text);
    packed[0] = wide ? 2 : 1;
    bool exact = true;
    pack(text, wide, packed + 1, 40, exact);
    for (int b = 0; b < 48; ++b)
        k.words[std::size_t(b / 8)] = (k.words[std::size_t(b / 8)] << 8) | packed[b];
    return k;
}

} // namespace r56::textorder

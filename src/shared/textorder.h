#pragma once
// The order of texts in every table index (a worker's names, numbers, item
// codes): the one comparison the tables, the check's and the export's own
// sorts and the locate helpers share, so that a page, a list, a carried
// total and a control code come out the same wherever they are computed.
//
// Texts are Big5 bytes. The shorter of two texts is taken as padded with
// blanks to the longer's length: the names of the authority's files come
// padded to their field, a name typed comes as typed, and the two stand in
// one place. Two texts are compared
// - first character by character with the apostrophe and the hyphen left
//   out: the blank before any other punctuation (those by their code),
//   punctuation before digits, digits before letters, letters without regard
//   to case; a text whose weighed characters run out first comes first
//   ("AB-C" before "ABC", taken as "ABC ");
// - then, equal so far, by case over the same characters: lower case first;
// - then by their apostrophes and hyphens: a text without (more of) them
//   first, else the one whose first differing mark stands earlier, else the
//   apostrophe before the hyphen.
// A text holding a byte of 0x80 or above (a double-byte character) comes
// after every text without one; such texts are ordered by their bytes (the
// shorter padded the same way). Texts equal so far differ only in trailing
// blanks: the shorter first, so that texts compare equal only when their
// bytes are equal. (A null, where a column may hold one, comes before every
// text: the tables see to that.)
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace r56::textorder {

// -1, 0 or 1 as `a` comes before, with or after `b`.
int compare(QByteArrayView a, QByteArrayView b);

// Whether the texts are equal without regard to case (the order above with
// its case step left out).
bool equalCaseBlind(QByteArrayView a, QByteArrayView b);

// Whether the text holds a byte of 0x80 or above.
bool hasWide(QByteArrayView v);

namespace detail {
constexpr std::array<unsigned char, 128> makeWeights()
{
    std::array<unsigned char, 128> w{};
    unsigned char next = 1;
    w[' '] = next++;
    const auto alnum = [](int c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    for (int c = 0; c < 128; ++c) {
        if (c != ' ' && c != '\'' && c != '-' && !alnum(c))
            w[std::size_t(c)] = next++;
    }
    for (int c = '0'; c <= '9'; ++c)
        w[std::size_t(c)] = next++;
    for (int c = 'A'; c <= 'Z'; ++c) {
        w[std::size_t(c)] = next;
        w[std::size_t(c - 'A' + 'a')] = next++;
    }
    return w; // the apostrophe and the hyphen stay 0: not weighed
}
} // namespace detail

// The first step's weight of a byte below 0x80: 0 for the apostrophe and
// the hyphen (left out), else 1 (the blank) and up, in the order above.
inline constexpr std::array<unsigned char, 128> kWeights = detail::makeWeights();
// The weight of the padding: the least of all.
inline constexpr unsigned char kBlankWeight = kWeights[' '];

// A text packed for sorting: `room` bytes at `out` receive the first step's
// weights of a text without wide bytes, or the bytes themselves of a text
// with wide bytes (the caller tells the two kinds apart before these bytes),
// padded as compare() pads: with the blank's weight, or with blanks. Packed
// bytes compared as unsigned bytes never contradict compare(); `exact` tells
// whether equal packed bytes also mean equal texts (no lower case, no
// apostrophe or hyphen, no wide byte, no trailing blank, and the whole text
// within `room`).
void pack(QByteArrayView v, bool wide, unsigned char *out, int room, bool &exact);

// A name (the first 40 bytes of a text) packed for sorting many at once:
// the kind of text (0 for a null, 1 without wide bytes, 2 with) and pack()'s
// bytes in six big-endian words. Keys that differ order their texts as
// compare() does, a null first; equal keys leave the order to compare().
struct NameKey
{
    std::array<std::uint64_t, 6> words{};

    static NameKey of(QByteArrayView text, bool null = false);
    friend bool operator<(const NameKey &a, const NameKey &b) { return a.words < b.words; }
    friend bool operator==(const NameKey &a, const NameKey &b) { return a.words == b.words; }
};

} // namespace r56::textorder

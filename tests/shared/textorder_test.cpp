// The order of texts in the tables' indexes: names as the authority sends
// them (lower case, apostrophes, commas, hyphens), numbers, codes, Chinese.
#include "shared/textorder.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace r56;
using r56::test::b5;

namespace {

struct Pair
{
    QByteArray before, after;
};

std::string shown(const QByteArray &t) { return '"' + t.toStdString() + '"'; }

// A name as the authority's files hold it: padded with blanks to its field.
QByteArray padded(const QByteArray &t) { return t.size() >= 40 ? t : t + QByteArray(40 - t.size(), ' '); }

} // namespace

TEST(TextOrder, PairsComeInTheOrderOfNames)
{
    const Pair pairs[] = {
        // Letters without regard to case, punctuation before digits before letters.
        {"de IAO", "NG, LAM"},
        {"DA SILVA", "D'SOUZA"},
        {" B", "A"},
        {"A1", "AB"},
        {"A B", "A,B"},
        {"A,B", "A.B"},
        {"A.", "A0"},
        {"A9", "Aa"},
        {"NG LAM", "NG, LAM"},
        {"ab", "AC"},
        {"Ab", "aC"},
        // A text that runs out first comes first, the shorter taken as
        // padded with blanks; the marks are not letters.
        {"LEE", "LEE-CHAN"},
        {"CHAN", "CHANG"},
        {"O'NEIL", "ONEILL"},
        {"", " "},
        {"A", "A "},
        // A mark in the longer text: the shorter, padded, weighs a blank more.
        {"AB-C", "ABC"},
        {"-", ""},
        {"A-B-", "A-B"},
        {"A--B", "A-B"},
        {"LEE'-CHAN", "LEE-CHAN"},
        {"D'SOUZA", "D-SOUZA"},
        {"D-SOUZA", "DSOUZA"},
        {"O-NEILL", "ONEILL"},
        {"D'ALMEIDA, ANA MARIA", "DALMEIDA, ANA MARIA"},
        {"A-- ", "A"},
        // Then case, lower before upper, character by character.
        {"chan", "Chan"},
        {"Chan", "CHAN"},
        {"CHAN", "CHANG"},
        {"cHAN", "Chan"},
        {"de souza", "De souza"},
        // Then the apostrophes and hyphens.
        {"O'NEILL", "O-NEILL"},
        {"A-BC", "AB-C"},
        {"AB'C", "AB-C"},
        {"lee-chan", "LEE-CHAN"},
        // Texts with a double-byte character after all others, by their bytes.
        {"ZZZ", b5("中")},
        {"zzz", "A" + b5("中")},
        {"A" + b5("中"), "B" + b5("中")},
        {b5("中"), b5("中") + " "},
        {b5("中") + "\x01", b5("中")},
        {b5("中"), b5("中") + "!"},
        {"\x7f", b5("中")},
    };
    // The same whether the names are typed (as they stand), read from a file
    // (padded), or one of each: a typed name stands where its padded self does.
    for (const Pair &p : pairs) {
        const Pair forms[] = {{p.before, p.after},
                              {padded(p.before), padded(p.after)},
                              {padded(p.before), p.after},
                              {p.before, padded(p.after)}};
        for (const Pair &f : forms) {
            // Texts that differ only in trailing blanks are the shorter first,
            // whichever is padded.
            if (&f != forms && padded(f.before) == padded(f.after))
                continue;
            SCOPED_TRACE(shown(f.before) + " < " + shown(f.after));
            EXPECT_LT(textorder::compare(f.before, f.after), 0);
            EXPECT_GT(textorder::compare(f.after, f.before), 0);
        }
    }
}

TEST(TextOrder, OnlyTheSameBytesAreEqual)
{
    const QByteArray texts[] = {"", " ", "-", "'", "A", "a", "AB", "Ab", "A-B", "A'B", "AB-", "12345678",
                                "1234567", "LEE-CHAN", "lee-chan", b5("中"), "a" + b5("中"),
                                QByteArray(1, '\0'), "A-b", "a'B", "-A", "A--", "A ,B", "A, B",
                                "A ", "AB ", "A- ", "- ", "  ", "ab ", b5("中") + " ", b5("中") + "\x01"};
    for (const QByteArray &a : texts) {
        for (const QByteArray &b : texts) {
            SCOPED_TRACE(shown(a) + " vs " + shown(b));
            EXPECT_EQ(textorder::compare(a, b) == 0, a == b);
            EXPECT_EQ(textorder::compare(a, b), -textorder::compare(b, a));
        }
    }
    // An order a sort can rely on: transitive over every three texts.
    const auto less = [](const QByteArray &a, const QByteArray &b) { return textorder::compare(a, b) < 0; };
    for (const QByteArray &a : texts)
        for (const QByteArray &b : texts)
            for (const QByteArray &c : texts)
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << shown(a) << " " << shown(b) << " " << shown(c);
                }
    std::vector<QByteArray> list(std::begin(texts), std::end(texts));
    std::sort(list.begin(), list.end(), less);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_TRUE(less(list[i - 1], list[i])) << shown(list[i - 1]) << " " << shown(list[i]);
}

TEST(TextOrder, CaseBlindEquality)
{
    struct Case
    {
        QByteArray a, b;
        bool equal;
    } cases[] = {
        {"o'neill", "O'NEILL", true}, {"Lee-Chan", "LEE-CHAN", true}, {"O'NEILL", "O-NEILL", false},
        {"ONEILL", "O'NEILL", false}, {"ab", "abc", false},           {b5("中"), b5("中"), true},
        {"a" + b5("中"), "A" + b5("中"), false},                       {"", "", true},
        {"o'neill", "O'NEILL ", false},                               {b5("中"), b5("中") + " ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.a) + " vs " + shown(c.b));
        EXPECT_EQ(textorder::equalCaseBlind(c.a, c.b), c.equal);
    }
}

// The packed weights never contradict the order, and where they say
// "exact", equal packed bytes are equal texts.
TEST(TextOrder, PackedTextsAgreeWithTheOrder)
{
    const QByteArray texts[] = {"", " ", "-", "A", "a", "AB", "Ab", "A-B", "A'B", "ABC", "ABCD", "A B",
                                "A,B", "12345678", "1234567", "123", "LEECHAN", "LEE-CHAN", b5("中"),
                                b5("中") + QByteArray(1, '\0'), "Z", QByteArray(1, '\0'), "A ", "A-- ",
                                "AB-C", "AB  ", "123 ", "1234567 ", b5("中") + " ", b5("中") + "!"};
    constexpr int room = 6;
    struct Packed
    {
        QByteArray bytes;
        bool exact;
    };
    const auto packed = [](const QByteArray &t) {
        unsigned char out[room + 1];
        bool exact = false;
        const bool wide = textorder::hasWide(t);
        out[0] = wide ? 2 : 1;
        textorder::pack(t, wide, out + 1, room, exact);
        return Packed{QByteArray(reinterpret_cast<const char *>(out), room + 1), exact};
    };
    for (const QByteArray &a : texts) {
        for (const QByteArray &b : texts) {
            SCOPED_TRACE(shown(a) + " vs " + shown(b));
            const Packed pa = packed(a), pb = packed(b);
            const int order = textorder::compare(a, b);
            if (pa.bytes < pb.bytes) {
                EXPECT_LT(order, 0);
            } else if (pb.bytes < pa.bytes) {
                EXPECT_GT(order, 0);
            } else if (pa.exact && pb.exact) {
                EXPECT_EQ(order, 0);
            }
        }
    }
    // The keys of the sorts of many names likewise, names typed and padded
    // mixed.
    std::vector<QByteArray> names;
    for (const QByteArray &t : texts) {
        names.push_back(t);
        names.push_back(padded(t));
    }
    for (const QByteArray &a : names) {
        for (const QByteArray &b : names) {
            SCOPED_TRACE(shown(a) + " vs " + shown(b));
            const textorder::NameKey ka = textorder::NameKey::of(a), kb = textorder::NameKey::of(b);
            if (ka < kb) {
                EXPECT_LT(textorder::compare(a, b), 0);
            } else if (kb < ka) {
                EXPECT_GT(textorder::compare(a, b), 0);
            }
        }
    }
}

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
        // A text the other begins with first; the marks are not letters.
        {"LEE", "LEE-CHAN"},
        {"CHAN", "CHANG"},
        {"O'NEIL", "ONEILL"},
        {"", " "},
        {"", "-"},
        // Then case, lower before upper, character by character.
        {"chan", "Chan"},
        {"Chan", "CHAN"},
        {"cHAN", "Chan"},
        {"de souza", "De souza"},
        // Then the apostrophes and hyphens.
        {"ABC", "AB-C"},
        {"O'NEILL", "O-NEILL"},
        {"A-BC", "AB-C"},
        {"AB'C", "AB-C"},
        {"A-B", "A-B-"},
        {"A-B", "A--B"},
        {"lee-chan", "LEE-CHAN"},
        {"LEE'-CHAN", "LEE-CHAN"},
        // Texts with a double-byte character after all others, by their bytes.
        {"ZZZ", b5("中")},
        {"zzz", "A" + b5("中")},
        {"A" + b5("中"), "B" + b5("中")},
        {b5("中"), b5("中") + " "},
        {"\x7f", b5("中")},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(shown(p.before) + " < " + shown(p.after));
        EXPECT_LT(textorder::compare(p.before, p.after), 0);
        EXPECT_GT(textorder::compare(p.after, p.before), 0);
    }
}

TEST(TextOrder, OnlyTheSameBytesAreEqual)
{
    const QByteArray texts[] = {"", " ", "-", "'", "A", "a", "AB", "Ab", "A-B", "A'B", "AB-", "12345678",
                                "1234567", "LEE-CHAN", "lee-chan", b5("中"), "a" + b5("中"),
                                QByteArray(1, '\0'), "A-b", "a'B", "-A", "A--", "A ,B", "A, B"};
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
                                b5("中") + QByteArray(1, '\0'), "Z", QByteArray(1, '\0')};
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
}

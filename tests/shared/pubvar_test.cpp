// The shared helpers: number, date and taxpayer-number checks, the list
// record's fields, the description texts and the identity-document codes.
#include "shared/pubvar.h"

#include "shared/big5.h"

#include "failinglook.h"
#include "msgrecorder.h"
#include "tempdir.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

using namespace r56;
using r56::test::b5;
using r56::test::writeFile;

// ------------------------------------------------------------------ numbers

TEST(Numbers, Str2int64)
{
    // Leading blanks and one sign are accepted, but a trailing blank, an embedded blank, a bare
    // sign or any other byte gives 0. A value one past either int64 limit also gives 0, so the 0
    // result covers overflow as well as bad text.
    const struct { const char *text; std::int64_t v; } cases[] = {
        {"0000000000005", 5},
        {"00000000", 0},
        {"123", 123},
        {"-12", -12},
        {"+12", 12},
        {"  7", 7},
        {"7 ", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"12a", 0},
        {"1 2", 0},
        {"$FF", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(str2int64(c.text), c.v) << '"' << c.text << '"';
}

TEST(Numbers, Isdigits)
{
    // Both "0123456789" and a field of one digit count; the empty field does not, so an empty
    // field is never taken for a number.
    EXPECT_TRUE(isdigits("0123456789"));
    EXPECT_FALSE(isdigits(""));
    EXPECT_FALSE(isdigits("12 "));
    EXPECT_FALSE(isdigits("-1"));
    // Full-width digits are two-byte Big5 characters, not bytes in "0".."9", so they fail even
    // though they read as digits.
    EXPECT_FALSE(isdigits(b5("１２")));
}

// The fields of large files are tested and read eight bytes at a time; a
// byte just outside "0".."9" ("/" and ":" around it, bytes with the same low
// nibble as a digit) in any position of a word, or a field that is not a
// whole number of words, must give what a walk over every byte gives.
TEST(Numbers, WordAtATimeAgreesWithAByteWalk)
{
    // This is the reference for isdigits: a byte-by-byte scan where the empty text is false and
    // every byte must lie between '0' and '9'.
    const auto walkDigits = [](const QByteArray &t) {
        if (t.isEmpty())
            return false;
        for (const char c : t) {
            if (c < '0' || c > '9')
                return false;
        }
        return true;
    };
    // Leading blanks, an optional sign, then digits only; anything else 0.
    // (Nothing here reaches 19 digits, where overflow would matter.)
    const auto walkValue = [&](const QByteArray &t) -> std::int64_t {
        // Only ASCII blanks are skipped, and only at the start; a blank after the digits falls
        // through to the digit check and gives 0.
        qsizetype i = 0;
        while (i < t.size() && t[i] == ' ')
            ++i;
        bool negative = false;
        // At most one sign is taken, so "+-5" leaves "-5" for the digit check, which then fails.
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            negative = t[i++] == '-';
        const QByteArray digits = t.mid(i);
        // Whatever follows the blanks and the sign must be all digits and not empty, so "-" alone
        // and "12a" both give 0.
        if (!walkDigits(digits))
            return 0;
        std::int64_t v = 0;
        for (const char c : digits)
            v = v * 10 + (c - '0');
        return negative ? -v : v;
    };
    // Each entry is one byte that is not a digit, and the blank and the letter are among them. A
    // blank at the front is the only placement walkValue accepts as leading.
    const char odd[] = {'/', ':', '\x00', '\x10', '\x20', '\x39' + 0x40, '\xB0', '\xB9', ' ', 'A'};
    // A fixed seed gives the same texts on every run, so a failure printed by its hex can be
    // repeated.
    std::mt19937 rng(950);
    // Lengths 1 to 20 cover fields shorter than one eight-byte word, exactly one or two words, and
    // every remainder in between.
    for (int len = 1; len <= 20; ++len) {
        for (int k = 0; k < 400; ++k) {
            QByteArray t(len, '0');
            for (char &c : t)
                c = char('0' + rng() % 10);
            // Odd rounds replace one byte at a random place, which may be the first, last or a
            // word boundary. Even rounds stay all digits.
            if (k % 2) // one odd byte, anywhere
                t[int(rng() % unsigned(len))] = odd[rng() % sizeof odd];
            SCOPED_TRACE(t.toHex().constData());
            EXPECT_EQ(isdigits(t), walkDigits(t));
            // Values are compared only up to 18 digits, because walkValue does no overflow check
            // and 19 or 20 nines pass INT64_MAX.
            if (len <= 18) {
                EXPECT_EQ(str2int64(t), walkValue(t));
            }
        }
    }
    // Thirteen-digit amounts at their extremes.
    EXPECT_EQ(str2int64("9999999999999"), 9999999999999);
    EXPECT_EQ(str2int64("0000000000001"), 1);
    // Eighteen digits, the longest value this test compares, read back exactly.
    EXPECT_EQ(str2int64("123456789012345678"), 123456789012345678);
}

TEST(Dates, Str2dateReadsDayMonthYear)
{
    // "01/02/2003" is 1 February 2003, which shows the day comes first, then the month.
    const TDateTime feb1 = encodeDate(2003, 2, 1);
    const struct { const char *text; TDateTime v; } cases[] = {
        {"01/02/2003", feb1},
        {"01022003", feb1},
        {"1/2/2003", feb1},
        {" 01022003 ", feb1},
        {"29/02/2004", encodeDate(2004, 2, 29)},
        {"31/12/1899", encodeDate(1899, 12, 31)},
        {"29022003", 0},
        {"31/04/2003", 0},
        {"01/13/2003", 0},
        {"00/01/2003", 0},
        {"00/00/0000", 0},
        {"00000000", 0},
        {"/  /", 0},
        {"", 0},
        {"   ", 0},
        {"2003-02-01", 0},
        {"01-02-2003", 0},
        {"0102200", 0},
        {"01/02/03", 0},
        {"ab/cd/efgh", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(str2date(c.text), c.v) << '"' << c.text << '"';
}

// The reading as it was done with a pattern over a text: what every input,
// valid or not, must still give.
TDateTime str2dateByPattern(QByteArrayView text)
{
    // The reference trims first, so " 01022003 " is read as "01022003". The three all-zero or
    // blank placeholders give 0 before any parsing.
    QByteArray t = big5::trim(text);
    if (t.isEmpty() || t == "00/00/0000" || t == "00000000" || t == "/  /")
        return 0;
    // Without a slash the text is cut into two, two and four bytes and rebuilt as day/month/year.
    // A seven-byte text therefore leaves the year short and fails the pattern.
    if (!t.contains('/'))
        t = big5::copy(t, 1, 2) + '/' + big5::copy(t, 3, 2) + '/' + big5::copy(t, 5, 4);
    // The pattern is anchored at both ends: one or two digits for day and month, exactly four for
    // the year. It is static, so it is compiled only once.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = re.match(QString::fromLatin1(t));
    if (!m.hasMatch())
        return 0;
    // Captures are passed as year, month, day. An impossible date such as 31/06/2024 must come out
    // the same as str2date gives it.
    return encodeDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

TEST(Dates, Str2dateAsThePatternReadsIt)
{
    // Each entry bends a valid date: extra or missing digits, a trailing break, signs, inner
    // blanks, Big5 bytes, control bytes and high bytes.
    const char *const cases[] = {
        "01022003", "010220031", "01022003xyz", "0102200", "01/02/2003", "1/2/2003", "01/2/2003", "1/02/2003",
        "001/02/2003", "01/002/2003", "01/02/20031", "01/02/203", "01//2003", "/02/2003", "01/02/", "01/02/2003/",
        "1/2/2003\n", "1/2/2003\nx", "0102200\n", "01 02 2003", " 1/ 2/2003", "1 /2/2003", "01/02/ 2003",
        "+1/02/2003", "-1/02/2003", "01/-2/2003", "0x/02/2003", "31/12/9999", "01/01/0000", "01/01/0001",
        "00010001", "29022000", "29021900", "31/06/2024", "30/06/2024", "32/01/2024", "15/00/2024", "15/13/2024",
        "\xb3\xaf/02/2003", "01/02/\xa4\x40\xa4\x40", "01\xa4\x40\xa4\x40" "2003", "\xb9\xb2/01/2000",
        "//", "/", "a", "1", "12", "1/2", "1/2/", "/  /", "00/00/0000", "00000000", "",
        "\t01022003\r", "01022003\x7f", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8",
    };
    // An embedded NUL needs the explicit length 9; built from a plain C string, the text would
    // stop at the NUL.
    QList<QByteArray> texts{QByteArray("0102\0" "2003", 9), QByteArray("1/2/\0" "2003", 9)};
    for (const char *c : cases)
        texts.append(QByteArray(c));
    // Failures print the hex of the text, because many of these texts hold bytes that do not
    // print.
    for (const QByteArray &text : texts)
        EXPECT_EQ(str2date(text), str2dateByPattern(text)) << text.toHex().constData();
    // And a text with a byte of every value in every place of a valid date.
    for (const QByteArray &base : {QByteArray("01022003"), QByteArray("1/2/2003"), QByteArray("31/12/2024")})
        for (qsizetype at = 0; at <= base.size(); ++at)
            for (int b = 0; b < 256; ++b) {
                // "changed" overwrites one byte and "inserted" adds one. At the end position only
                // the insert applies. Over the three bases that is 9 + 9 + 11 = 29 positions times
                // 256 values, or 7424 pairs.
                QByteArray changed = base, inserted = base;
                if (at < base.size())
                    changed[at] = char(b);
                inserted.insert(at, char(b));
                EXPECT_EQ(str2date(changed), str2dateByPattern(changed)) << changed.toHex().constData();
                EXPECT_EQ(str2date(inserted), str2dateByPattern(inserted)) << inserted.toHex().constData();
            }
}

// ------------------------------------------------------------------ checks

TEST(TaxNumber, CheckDigit)
{
    // Besides the check digit, the number must be exactly eight digits after trimming; seven, nine
    // or a letter all fail.
    const struct { const char *no; bool ok; } cases[] = {
        {"49000001", true},   // weighted sum a multiple of 11: check digit 1
        {"49000000", false},
        {"49000080", true},   // remainder 1: check digit 0
        {"49000081", false},
        {"12345677", true},
        {" 12345677 ", true}, // trimmed first
        {"1234567", false},
        {"123456770", false},
        {"1234567a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chkdigit(c.no), c.ok) << c.no;
}

TEST(TaxNumber, Chktaxno)
{
    // The cases give these results. Zero passes. Under article 36, 105 means a wrong check digit
    // or nine digits, and 205 means a right check digit outside the 49 and 59 ranges. Five means a
    // first digit of 0, 6, 8 or 9, a bad length, a non-digit, empty text, or 49/59 numbers under
    // article 32.
    const struct { const char *no; int art; int code; } cases[] = {
        {"12000030", 32, 0},
        {"72345678", 32, 0},     // article 32 tests no check digit
        {"123456789", 32, 0},    // nor the length beyond eight
        {"49000001", 32, 5},     // the authority's ranges are not article 32's
        {"59000070", 32, 5},
        {"49000001", 36, 0},
        {"59000070", 36, 0},
        {"49000000", 36, 105},
        {"490000010", 36, 105},  // nine digits cannot carry the check digit
        {"50123451", 36, 205},   // right check digit, outside 49 and 59
        {"12000030", 36, 205},
        {"60000002", 36, 5},     // first digits 0, 6, 8 and 9 never pass
        {"60000002", 32, 5},
        {"02345678", 32, 5},
        {"82345678", 36, 5},
        {"92345678", 0, 5},
        {"1234567", 32, 5},
        {"1234567a", 32, 5},
        {" 2345678", 32, 5},
        {"", 36, 5},
        {"12000030", 0, 0},      // any other article
        {"49000000", 35, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chktaxno(c.no, c.art), c.code) << c.no << " art " << c.art;
}

TEST(Year, Chkyear)
{
    // A zero reference takes the year on success. A set reference that differs gives 2 and stays
    // as it was. Text outside 1980–2099 gives 202, and text that is not all digits (empty or with
    // a trailing blank) gives 102.
    const struct { int ref; const char *text; int code; int refAfter; } cases[] = {
        {0, "2003", 0, 2003},
        {2003, "2003", 0, 2003},
        {2004, "2003", 2, 2004},
        {0, "1980", 0, 1980},
        {0, "2099", 0, 2099},
        {0, "1979", 202, 0},
        {0, "2100", 202, 0},
        {2003, "-2003", 202, 2003},
        {0, "20a3", 102, 0},
        {0, "", 102, 0},
        {0, "2003 ", 102, 0},
    };
    for (const auto &c : cases) {
        // chkyear takes the reference by reference and may set it, so each case works on its own
        // copy.
        int ref = c.ref;
        EXPECT_EQ(chkyear(ref, c.text), c.code) << c.text;
        EXPECT_EQ(ref, c.refAfter) << c.text;
    }
}

// ------------------------------------------------------------------ records

namespace {

QList<QByteArray> listFields()
{
    // Thirteen fields in list-record order. The names are shorter than their width and the amounts
    // are unpadded, so the padding rules show in the result.
    return {"12345678", "2003", "32", "12000030", b5("陳大文"), "CHAN TAI MAN",
            "1234567", "X", "0", "98765", "01072003", "0112", QByteArray(20, ' ')};
}

} // namespace

TEST(ListRecord, MakelineThenGetfieldGivesEveryFieldBack)
{
    const auto line = makeline(listFields());
    ASSERT_TRUE(line);
    ASSERT_EQ(line->size(), kListRecordLength);
    // Both name fields are padded with blanks to 40 bytes: 6 + 34 and 12 + 28. Amounts are
    // right-aligned and zero-filled to 13 digits, so "0" becomes thirteen zeros. The last three
    // fields come out blank.
    const QByteArray expected[] = {
        "12345678", "2003", "32", "12000030", b5("陳大文") + QByteArray(34, ' '),
        "CHAN TAI MAN" + QByteArray(28, ' '), "0000001234567", "X", "0000000000000",
        "0000000098765", "01072003", "0112", "  ", QByteArray(12, ' '), QByteArray(20, ' '),
    };
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(getfield(*line, i), expected[i]) << "field " << i;
    // The index is taken "and 127"; beyond the table there is no field.
    EXPECT_EQ(getfield(*line, 128 + 3), "12000030");
    EXPECT_EQ(getfield(*line, 15), QByteArray());
    // Index -1 taken "and 127" is 127, which is also beyond the table.
    EXPECT_EQ(getfield(*line, -1), QByteArray());
}

TEST(ListRecord, GetfieldOfAShortLineIsClamped)
{
    // Field 1 starts after the eight bytes of field 0 and gives only the two bytes that remain. A
    // line of exactly eight bytes gives nothing.
    EXPECT_EQ(getfield("1234567820", 1), "20");
    EXPECT_EQ(getfield("12345678", 1), QByteArray());
    // Old 170-character layout: the tail is shorter.
    EXPECT_EQ(getfield(QByteArray(170, 'a'), 14).size(), 16);
}

TEST(ListRecord, NameFieldsNeverSplitACharacter)
{
    QList<QByteArray> f = listFields();
    // 39 bytes and a double-byte character at bytes 40-41: cut before it.
    f[4] = QByteArray(39, 'A') + b5("陳");
    // Twenty double-byte characters are exactly 40 bytes and fit.
    const QByteArray twenty = b5("一二三四五六七八九十一二三四五六七八九十");
    ASSERT_EQ(twenty.size(), 40);
    f[5] = twenty + "X";
    const auto line = makeline(f);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), kListRecordLength);
    // The half of "陳" that would cross byte 40 is dropped, and a blank fills its place so the
    // width stays 40.
    EXPECT_EQ(getfield(*line, 4), QByteArray(39, 'A') + ' ');
    EXPECT_EQ(getfield(*line, 5), twenty);
    EXPECT_EQ(getfield(*line, 6), "0000001234567"); // nothing shifted
}

TEST(ListRecord, AmountsAndDatesThatDoNotFitGiveNoRecord)
{
    // A null expected value means makeline gives no record. Amounts allow up to 13 digits and no
    // sign. The date field is zero-filled to eight digits but not checked as a date, so "99999999"
    // is kept.
    const struct { int field; const char *value; const char *expected; } cases[] = {
        {6, "9999999999999", "9999999999999"},
        {6, "10000000000000", nullptr},
        {6, "-5", nullptr},
        {6, "abc", "0000000000000"}, // not a number: 0, as everywhere
        {8, "", "0000000000000"},
        {9, "99999999999999", nullptr},
        {10, "1022003", "01022003"},
        {10, "00000000", "00000000"},
        {10, "99999999", "99999999"},
        {10, "100000000", nullptr},
        {10, "-1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        QList<QByteArray> f = listFields();
        f[c.field] = c.value;
        const auto line = makeline(f);
        if (!c.expected) {
            EXPECT_FALSE(line);
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_EQ(line->size(), kListRecordLength);
        EXPECT_EQ(getfield(*line, c.field), c.expected);
    }
}

TEST(ListRecord, FewerFieldsGiveTheRecordSoFar)
{
    // With two fields the record ends after the second: "1" padded to eight bytes, then "2003",
    // with no padding to the full length.
    const auto line = makeline({"1", "2003"});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "1       2003");
    EXPECT_EQ(makeline({}), QByteArray());
}

TEST(Texts, Padfield)
{
    // The text is cut or blank-padded to the width. A two-byte character that would straddle the
    // width is replaced by a blank: width 3 gives "陳" plus one blank.
    EXPECT_EQ(padfield("ab", 4), "ab  ");
    EXPECT_EQ(padfield("abcdef", 4), "abcd");
    EXPECT_EQ(padfield(b5("陳大"), 3), b5("陳") + ' ');
    EXPECT_EQ(padfield("abc", 0), QByteArray());
    EXPECT_EQ(padfield("abc", -3), QByteArray());
}

TEST(Texts, TrimfwRemovesWholeFullWidthBlanksOnly)
{
    // fw is the two-byte full-width blank A1 40.
    const QByteArray fw("\xA1\x40", 2);
    // Full-width blanks are removed throughout and ASCII blanks only at the ends. Text that ends
    // up empty, including empty or tab-and-blank input, gives one full-width blank instead.
    EXPECT_EQ(trimfw(fw + fw + fw), fw);
    EXPECT_EQ(trimfw(""), fw);
    EXPECT_EQ(trimfw("  \t"), fw);
    EXPECT_EQ(trimfw(" " + fw + "AB" + fw + "C " + fw), "ABC");
    // The ASCII blank inside the name survives because it is not at either end.
    EXPECT_EQ(trimfw(fw + b5("陳 大") + fw), b5("陳 大"));
    // B0 A1 is one character and 40 ("@") the next: no blank here.
    const QByteArray straddle("\xB0\xA1\x40", 3);
    EXPECT_EQ(trimfw(straddle), straddle);
}

// ------------------------------------------------------------------ texts

TEST(Halves, HalflabelAndHalfmonths)
{
    TCmpFile r;
    // The period pair is two four-character month spans, first half then second, where "0000"
    // means that half is absent. A four-character pair counts as a first half of 01–12 with no
    // second half.
    r.block.setPeriodpair("00000712");
    EXPECT_EQ(halflabel(r, 1), QStringLiteral("沒有上半年度資料"));
    EXPECT_EQ(halflabel(r, 2), QStringLiteral("下半年度(07月至12月)"));
    EXPECT_EQ(halflabel(r, 0), QString());
    EXPECT_EQ(halflabel(r, 3), QString());
    r.block.setPeriodpair("01060000");
    EXPECT_EQ(halflabel(r, 1), QStringLiteral("上半年度(01月至06月)"));
    EXPECT_EQ(halflabel(r, 2), QStringLiteral("沒有下半年度資料"));
    r.block.setPeriodpair("0112");
    EXPECT_EQ(halflabel(r, 1), QStringLiteral("上半年度(01月至12月)"));
    EXPECT_EQ(halflabel(r, 2), QStringLiteral("沒有下半年度資料"));

    r.block.setPeriodpair("01060712");
    // halfmonths gives the first four characters when firsthalf is 1 and the last four when it is
    // 0.
    r.firsthalf = 1;
    EXPECT_EQ(halfmonths(r), "0106");
    r.firsthalf = 0;
    EXPECT_EQ(halfmonths(r), "0712");
}

TEST(Description, CmpinfoLines)
{
    TCmpFile r;
    r.block.setCompid("12345678");
    r.block.setEano(2003);
    r.block.setPeriodpair("01060712");
    r.block.setCompchnm(b5("東灣建築有限公司  "));
    r.block.setCompname("  CONSTRUCOES MACAU LDA");
    r.block.setCompaddr(0, b5("新馬路1號"));
    r.block.setCompaddr(1, "   "); // blank lines are left out
    r.block.setCompaddr(3, "MACAU");
    r.block.setComptele("28123456");
    // Day fractions become clock times: 0.5 is 12:00, 0.75 is 18:00 and 1/24 is 01:00.
    r.dtimport = encodeDate(2004, 1, 15) + 0.5;
    r.dtexport = encodeDate(2004, 2, 1) + 0.75;
    r.dtprint1 = encodeDate(2004, 3, 1);
    r.dtprint2 = encodeDate(2004, 3, 2) + 1.0 / 24;

    // Starting from a non-empty list shows that cmpinfo replaces the lines rather than appending.
    QStringList lines{"stale"};
    cmpinfo(r, lines, true);
    const QStringList expected{
        QStringLiteral("營業稅檔案編號(N.Cadastro):12345678 - 申報年度(EXER.) 2003"),
        QStringLiteral("- 上半年度(01月至06月)"),
        QStringLiteral("- 下半年度(07月至12月)"),
        QString(),
        QStringLiteral("東灣建築有限公司"),
        QStringLiteral("CONSTRUCOES MACAU LDA"),
        QStringLiteral("新馬路1號"),
        QStringLiteral("MACAU"),
        QStringLiteral("匯入日期     DT. IMPORTACAO         :15/01/2004 12:00"),
        QStringLiteral("最近匯出日期 DT. ULTIMA EXPORTACAO  :01/02/2004 18:00"),
        QStringLiteral("最近列印日期 DT. ULTIMA IMPRIMIR  :02/03/2004 01:00"),
    };
    // A blank line follows the header and halves. The Chinese name loses its trailing blanks and
    // the Latin name its leading ones. The blank address line is left out. An unset update date
    // gives no line, and the print line shows dtprint2.
    EXPECT_EQ(lines, expected);

    // Without the halves, and the halves only for 2003.
    cmpinfo(r, lines, false);
    EXPECT_EQ(lines.size(), expected.size() - 2);
    // For 2004 the halves are left out even when asked for, so the header is followed directly by
    // the blank line.
    r.block.setEano(2004);
    r.dtupdate = encodeDate(2004, 1, 20) + 0.25;
    // With both print dates zero the print line disappears, and the update line now appears.
    r.dtprint1 = r.dtprint2 = 0;
    cmpinfo(r, lines, true);
    EXPECT_EQ(lines.first(), QStringLiteral("營業稅檔案編號(N.Cadastro):12345678 - 申報年度(EXER.) 2004"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_TRUE(lines.contains(QStringLiteral("最近更新日期 DT. ULTIMA ACTUALIZACAO:20/01/2004 06:00")));
    EXPECT_FALSE(lines.last().startsWith(QStringLiteral("最近列印日期")));
}

TEST(Description, CmpinfoOfAnEmptyRecord)
{
    QStringList lines;
    // An empty record still gives the header, with an empty number and year 0, and the blank line.
    cmpinfo(TCmpFile(), lines, true);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("營業稅檔案編號(N.Cadastro): - 申報年度(EXER.) 0"),
                                  QString()}));
}

// ------------------------------------------------------------------ start directory

namespace {

// Each test gets a fresh temporary folder as startdir. The globals startdir and idcodes are saved
// in SetUp and restored in TearDown so no test leaks into another, and rec collects the messages
// shown.
class StartDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = startdir;
        startdir = dir.path();
        savedCodes = idcodes;
    }
    void TearDown() override
    {
        startdir = saved;
        idcodes = savedCodes;
    }
    // Writes the code file into the temporary folder, under the lower-case name unless another is
    // given.
    void idcode(const QByteArray &bytes, const char *name = "idcode.sys")
    {
        ASSERT_TRUE(writeFile(dir.filePath(QString::fromLatin1(name)), bytes));
    }

    QTemporaryDir dir;
    QString saved;
    IdCodes savedCodes;
    test::MessageRecorder rec;
};

const QString kIdcodeError = QStringLiteral("系統初始程序:\r\n\r\n証件類別檔案不正確,請從新安裝程序");

} // namespace

TEST_F(StartDirTest, InitpubvarTakesTheCurrentDirectory)
{
    // initpubvar reads the current directory, so it is switched to the temporary folder and put
    // back at the end. cmpopened is set beforehand to show that initpubvar clears it.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    cmpopened = true;
    initpubvar();
    EXPECT_EQ(startdir, QDir::currentPath());
    EXPECT_FALSE(cmpopened);
    QDir::setCurrent(cwd);
}

TEST_F(StartDirTest, StartpathIsCaseBlindWithBackslashes)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("Doc"));
    ASSERT_TRUE(writeFile(dir.filePath("Doc/Select.HTM"), "x"));
    // Both the folder and the file differ in case from the request, and the backslash is taken as
    // a separator.
    EXPECT_EQ(startpath("DOC\\select.htm").path, dir.filePath("Doc/Select.HTM"));
    // A name that does not exist comes back as asked for.
    EXPECT_EQ(startpath("margin.sys").path, dir.filePath("margin.sys"));
}

TEST(IdCodes, Parsecodes)
{
    // A stray bit and count 99 are loaded first, to show that parsecodes clears both before
    // reading.
    std::bitset<256> set;
    set.set(200);
    int count = 99;
    ASSERT_TRUE(parsecodes("01,02,15", set, count));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(set[1] && set[2] && set[15]);
    EXPECT_FALSE(set[200]);
    EXPECT_EQ(set.count(), 3u);

    // Empty text is valid and gives no codes.
    ASSERT_TRUE(parsecodes("", set, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(set.none());
    ASSERT_TRUE(parsecodes("01,02,", set, count)); // a trailing separator
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(parsecodes("01;99 7", set, count)); // any separator; a last single digit
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(set[7] && set[99]);
    ASSERT_TRUE(parsecodes("-1,05", set, count)); // counted, not a member
    EXPECT_EQ(count, 2);
    EXPECT_EQ(set.count(), 1u);

    // A non-digit, trailing blanks and NUL bytes all make parsecodes fail.
    EXPECT_FALSE(parsecodes("01,0a", set, count));
    EXPECT_FALSE(parsecodes("01,  ", set, count));
    EXPECT_FALSE(parsecodes(QByteArray("01,\0\0", 5), set, count));
}

TEST_F(StartDirTest, LoadidcodeReadsThreeLines)
{
    for (const char *eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol == QByteArray("\n") ? "LF" : "CR LF");
        const QByteArray e(eol);
        // Only three lines are used, so the fourth, whatever it holds, is never parsed.
        idcode("IDTYPE1:01,02,03" + e + "IDTYPE2:04,05" + e + "IDTYPE3:05,06,07" + e
               + "ignored line: xx" + e);
        ASSERT_TRUE(loadidcode());
        EXPECT_TRUE(rec.empty());
        EXPECT_EQ(idcodes.sets[0].count(), 3u);
        EXPECT_TRUE(idcodes.sets[1][4] && idcodes.sets[1][5]);
        EXPECT_EQ(idcodes.count, 5);
        // union23 joins the second and third lines; 05 is in both and is counted once.
        EXPECT_EQ(idcodes.union23.count(), 4u); // 4, 5, 6, 7
    }
}

TEST_F(StartDirTest, LoadidcodeFindsTheFileCaseBlindAndWithoutAFinalBreak)
{
    // The upper-case name is found, the last line needs no break, and an IDTYPE2 line with no
    // codes is accepted.
    idcode("IDTYPE1:01\r\nIDTYPE2:\r\nIDTYPE3:09", "IDCODE.SYS");
    ASSERT_TRUE(loadidcode());
    EXPECT_EQ(idcodes.count, 1);
    EXPECT_TRUE(idcodes.union23[9]);
}

TEST_F(StartDirTest, TheInstalledFileLoads)
{
    // The installed file is read only when the source folder is given in R56_SOURCE_DIR; otherwise
    // the test is skipped.
    const QByteArray src = qgetenv("R56_SOURCE_DIR");
    if (src.isEmpty())
        GTEST_SKIP() << "R56_SOURCE_DIR not set";
    startdir = QString::fromLocal8Bit(src) + QStringLiteral("/data");
    ASSERT_TRUE(loadidcode());
    EXPECT_GT(idcodes.count, 0);
    EXPECT_TRUE(rec.empty());
}

TEST_F(StartDirTest, BrokenIdcodeFilesShowTheOneMessage)
{
    const QByteArray longLine(100000, '1');
    const struct { const char *what; QByteArray bytes; } cases[] = {
        {"two lines", "IDTYPE1:01\r\nIDTYPE2:02\r\n"},
        {"empty", ""},
        {"not a number", "IDTYPE1:01\r\nIDTYPE2:0x\r\nIDTYPE3:03\r\n"},
        {"binary", QByteArray("\x00\x01\xFF\xFE\x80\r\n\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\n", 18)},
        {"endless line", longLine},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec.messages.clear();
        idcodes = IdCodes();
        // A marker count shows that a failed load leaves the earlier codes in place.
        idcodes.count = 42;
        idcode(c.bytes);
        EXPECT_FALSE(loadidcode());
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_TRUE(rec.last().plainBox);
        EXPECT_EQ(rec.last().text, kIdcodeError);
        EXPECT_EQ(rec.last().caption, QStringLiteral("R5R6"));
        EXPECT_EQ(idcodes.count, 42); // what was read before stays
    }
}

TEST_F(StartDirTest, MissingIdcodeShowsTheMessage)
{
    // The fresh folder has no code file, so the message appears.
    EXPECT_FALSE(loadidcode());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.last().text, kIdcodeError);
    // A folder of that name is not the file either.
    ASSERT_TRUE(QDir(dir.path()).mkdir("idcode.sys"));
    EXPECT_FALSE(loadidcode());
    EXPECT_EQ(rec.messages.size(), 2);
}

// "IDCODE.SYS" is found through the start folder's listing: one that could
// not be listed is no broken installation, and the message says the system's
// reason beneath the installation's own.
TEST_F(StartDirTest, AStartFolderThatCouldNotBeListedIsToldWithTheSystemsReason)
{
    // The file itself is valid, so only the failed listing can make the load fail.
    idcode("IDTYPE1:01\r\nIDTYPE2:\r\nIDTYPE3:09\r\n", "IDCODE.SYS");
    {
        // While this object lives, listing the folder fails with EIO. The inner block ends that
        // before the final load.
        const test::FailingLook failing(platform::LookCall::List, dir.path(), EIO);
        EXPECT_FALSE(loadidcode());
    }
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.last().text.startsWith(kIdcodeError));
    EXPECT_TRUE(rec.last().text.contains(platform::unreadabletext(dir.path(), EIO)))
        << rec.last().text.toStdString();
    // Once listing works again the same file loads, which shows the earlier failure came only from
    // the listing.
    EXPECT_TRUE(loadidcode());
}

TEST(TableNames, ReplaceTheFilesOwnExtension)
{
    struct Case { const char *cmp, *dta, *axa, *axc; };
    const Case cases[] = {
        {"/d/decl.cmp", "/d/decl.dta", "/d/decl.axa", "/d/decl.axc"},
        {"/d/DECL.CMP", "/d/DECL.dta", "/d/DECL.axa", "/d/DECL.axc"},
        // An extension of another length is replaced whole, not by 3 characters.
        {"/d/decl.cm", "/d/decl.dta", "/d/decl.axa", "/d/decl.axc"},
        {"/d/decl.backup", "/d/decl.dta", "/d/decl.axa", "/d/decl.axc"},
        // No extension: one is added; a dot in a folder is not an extension.
        {"/d/decl", "/d/decl.dta", "/d/decl.axa", "/d/decl.axc"},
        {"/d.v1/decl", "/d.v1/decl.dta", "/d.v1/decl.axa", "/d.v1/decl.axc"},
        {"C:\\d.v1\\decl", "C:\\d.v1\\decl.dta", "C:\\d.v1\\decl.axa", "C:\\d.v1\\decl.axc"},
        {"/d/a.b.cmp", "/d/a.b.dta", "/d/a.b.axa", "/d/a.b.axc"},
    };
    for (const Case &c : cases) {
        const TableNames n = tableNames(QString::fromUtf8(c.cmp));
        EXPECT_EQ(n.dta, QString::fromUtf8(c.dta)) << c.cmp;
        EXPECT_EQ(n.axa, QString::fromUtf8(c.axa)) << c.cmp;
        EXPECT_EQ(n.axc, QString::fromUtf8(c.axc)) << c.cmp;
    }
}

TEST(TableNames, OnlyTheSecondHalfOf2003HasItsOwnFiles)
{
    struct Case { int year; bool first; const char *dta, *axa, *axc; };
    const Case cases[] = {
        {2003, true, "/d/e.dta", "/d/e.axa", "/d/e.axc"},
        {2003, false, "/d/e.dt2", "/d/e.a2a", "/d/e.a2c"},
        // Another year's declaration is one set of files, whatever half its
        // authority file named: what the import saves is what the open finds.
        {2004, false, "/d/e.dta", "/d/e.axa", "/d/e.axc"},
        {2024, true, "/d/e.dta", "/d/e.axa", "/d/e.axc"},
        {0, false, "/d/e.dta", "/d/e.axa", "/d/e.axc"},
    };
    for (const Case &c : cases) {
        // Year and half choose between the two sets of names; only 2003's second half gets the 2
        // forms.
        const TableNames n = tableNames(QStringLiteral("/d/e.cmp"), c.year, c.first);
        EXPECT_EQ(n.dta, QString::fromUtf8(c.dta)) << c.year << c.first;
        EXPECT_EQ(n.axa, QString::fromUtf8(c.axa)) << c.year << c.first;
        EXPECT_EQ(n.axc, QString::fromUtf8(c.axc)) << c.year << c.first;
    }
    EXPECT_TRUE(splitsHalves(2003));
    EXPECT_FALSE(splitsHalves(2004));
}

TEST(TableNames, LongPathsAreNeverCut)
{
    // The folder name alone is 150 characters, and the whole path is still kept in the names.
    const QString dir = QStringLiteral("/tmp/") + QString(150, QLatin1Char('x'));
    const TableNames n = tableNames(dir + QStringLiteral("/decl.cmp"));
    EXPECT_EQ(n.dta, dir + QStringLiteral("/decl.dta"));
}


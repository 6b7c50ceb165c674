#pragma once
// The files the benchmarks read, made the way the tax authority's diskette
// comes: the list's lines in no particular order (not by taxpayer number), the
// annex A lines shuffled apart from their workers, Portuguese names of every
// length the field holds (small letters, apostrophes, commas, hyphens, points,
// brackets and slashes, as the name rule allows), Chinese names of one to
// twenty characters (some workers have none), item codes drawn from the whole
// annex A catalogue with a varying count per worker (none to six, three on
// average), leave dates (every worker with a severance item, and some
// others), and both articles. Every line passes the record rules and the
// checker's own tests: the import accepts the files and the check lists no
// error. One seed, one set of files: the same seed always writes the same
// bytes.
//
//   bench::AuthoritySet s = bench::writeAuthorityFiles(folder, 50000, 1);
//   // s.company, s.list, s.annex: "CADA0112.TXT", "R56_0112.TXT", "R56A0112.TXT"
//   bench::importDeclaration(s, folder + "/decl.cmp"); // a saved declaration
#include "benchfiles.h"
#include "interchange/exchange.h"
#include "interchange/importflow.h"
#include "shared/anexocat.h"
#include "shared/big5.h"
#include "shared/r5r6data.h"
#include "shared/showmsg.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>

#ifndef R56_SOURCE_TREE
#error "the benchmarks are built with R56_SOURCE_TREE, the folder of data/r56axa2.inf"
#endif

namespace r56::bench {

struct AuthoritySet
{
    QString folder;
    QString company; // "CADA0112.TXT": four lines
    QString list;    // "R56_0112.TXT": one line a worker
    QString annex;   // "R56A0112.TXT": one line an item
    int workers = 0;
    qsizetype items = 0;            // annex A lines
    QList<QByteArray> itemcodes;    // the catalogue's codes: the valid ones
    QByteArray compid = "5012345A";
    int year = 2024;
};

// The item codes of the annex A catalogue the programs are installed with.
inline QList<QByteArray> catalogueCodes()
{
    const anexocat::Catalogue c = anexocat::load(QStringLiteral(R56_SOURCE_TREE "/data/r56axa2.inf"));
    if (!c.ok() || c.codes().isEmpty())
        std::abort();
    return c.codes();
}

namespace detail {

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// A Portuguese name of exactly `length` characters before its trailing
// blanks go (so every length 1..40 occurs), made of the characters the name
// rule allows.
inline QByteArray portugueseName(std::mt19937_64 &rng, int length)
{
    static const char *const words[] = {
        "MARIA", "JOSE", "da", "de", "dos", "SILVA", "COSTA", "D'ALMEIDA", "O'NEILL",
        "PEREIRA-LOPES", "CHAN", "TAI", "MAN", "LEONG,", "WONG", "KA", "IO", "(JUNIOR)",
        "SOUSA", "S.", "FERNANDES/ROCHA", "lopes", "ng", "AU-YEUNG", "HO", "KUOK", "CHEONG",
        "Ferreira", "M.", "LAI,", "SIO", "VONG", "ANTONIO", "e", "TOU", "LEI", "CARVALHO",
    };
    constexpr int nwords = int(sizeof words / sizeof *words);
    QByteArray s;
    while (s.size() < length) {
        if (!s.isEmpty())
            s += ' ';
        s += words[rng() % nwords];
    }
    s.truncate(length);
    while (s.endsWith(' '))
        s.chop(1);
    return s.isEmpty() ? QByteArray("A") : s;
}

// A Chinese name of `chars` characters (Big5, two bytes each).
inline QByteArray chineseName(std::mt19937_64 &rng, int chars)
{
    static const QString pool = QStringLiteral(
        "陳李張黃何林梁劉吳郭羅鄭謝麥馮蔡區曾葉趙周大文小明美玲國強志偉家豪嘉欣子健詠詩俊傑德華麗娟"
        "澳門港仔路環嘉樂庇新馬路雅廉訪");
    QString s;
    for (int i = 0; i < chars; ++i)
        s += pool.at(int(rng() % pool.size()));
    return big5::encode(s);
}

// The seven digits of an article 36 number and its check digit, as the
// authority gives them (its numbers begin with 49 or 59).
inline QByteArray article36Number(int j)
{
    QByteArray s = (j < 100000 ? QByteArray("49") : QByteArray("59"))
        + QByteArray::number(j % 100000).rightJustified(5, '0');
    static constexpr int w[7] = {7, 3, 1, 7, 3, 1, 7};
    int sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += w[i] * (s[i] - '0');
    return s + char('0' + (11 - sum % 11) % 10);
}

inline std::int64_t between(std::mt19937_64 &rng, std::int64_t lo, std::int64_t hi)
{
    return lo + std::int64_t(rng() % std::uint64_t(hi - lo + 1));
}

} // namespace detail

// Writes the company, list and annex A files of `workers` workers into
// `folder` (which exists); the same `seed` writes the same bytes.
inline AuthoritySet writeAuthorityFiles(const QString &folder, int workers, std::uint64_t seed)
{
    using detail::between;
    AuthoritySet s;
    s.folder = folder;
    s.workers = workers;
    s.itemcodes = catalogueCodes();
    s.company = folder + QStringLiteral("/CADA0112.TXT");
    s.list = folder + QStringLiteral("/R56_0112.TXT");
    s.annex = folder + QStringLiteral("/R56A0112.TXT");
    std::mt19937_64 rng(seed);
    QList<QByteArray> listLines, annexLines;
    listLines.reserve(workers);
    annexLines.reserve(qsizetype(workers) * 3 + 16);
    QList<QByteArray> codes = s.itemcodes;
    int art36 = 0;
    for (int i = 0; i < workers; ++i) {
        ListRecordData d;
        d.compid = s.compid;
        d.year = s.year;
        d.art = rng() % 10 == 0 ? 36 : 32;
        // Article 32 numbers are spread over 10000000..39999999 without repeats.
        d.cntb = d.art == 36 ? detail::article36Number(art36++)
                             : QByteArray::number(10000000 + (std::int64_t(i) * 7919 + std::int64_t(seed % 1000)) % 30000000);
        const int pt = rng() % 2 ? int(between(rng, 1, 40)) : int(between(rng, 8, 28));
        d.nmp = detail::portugueseName(rng, pt);
        const int zh = int(rng() % 8);
        d.nmc = zh == 0 ? QByteArray() : detail::chineseName(rng, zh == 1 ? int(between(rng, 1, 20)) : int(between(rng, 2, 4)));
        // Items: distinct codes of the whole catalogue, 0..6 of them.
        const int k = std::min(int(rng() % 7), int(codes.size()));
        std::shuffle(codes.begin(), codes.end(), rng);
        Currency sum;
        bool severance = false;
        for (int c = 0; c < k; ++c) {
            const Currency v = Currency::fromHundredths(between(rng, 100, 5000000));
            sum += v;
            severance = severance || codes[c] == "105";
            const auto line = makeannexrecord({s.compid, s.year, d.cntb, codes[c], v});
            if (!line)
                std::abort();
            annexLines.append(*line);
        }
        d.sub1 = sum;
        d.rend = Currency::fromHundredths(sum.raw() / 100 + between(rng, 100000, 200000000));
        d.rimp = rng() % 3 == 0 ? Currency() : Currency::fromHundredths(d.rend.raw() / 100 / int(between(rng, 10, 40)));
        d.rexp = rng() % 20 == 0 ? QByteArray("X") : QByteArray(" ");
        if (severance || rng() % 10 == 0) {
            const int year = rng() % 4 == 0 ? int(between(rng, 1990, s.year - 1)) : s.year;
            d.leavedate = QByteArray::number(between(rng, 1, 28)).rightJustified(2, '0') + '/'
                + QByteArray::number(between(rng, 1, 12)).rightJustified(2, '0') + '/'
                + QByteArray::number(year);
        }
        d.period = "0112";
        const auto line = makelistrecord(d);
        if (!line)
            std::abort();
        listLines.append(*line);
    }
    std::shuffle(listLines.begin(), listLines.end(), rng);
    std::shuffle(annexLines.begin(), annexLines.end(), rng);
    s.items = annexLines.size();
    QByteArray l, a;
    l.reserve(listLines.size() * 176);
    a.reserve(annexLines.size() * 60);
    for (const QByteArray &x : std::as_const(listLines))
        l += x + "\r\n";
    for (const QByteArray &x : std::as_const(annexLines))
        a += x + "\r\n";
    detail::writeBytes(s.list, l);
    detail::writeBytes(s.annex, a);
    detail::writeBytes(s.company, s.compid + "\r\n" + QByteArray::number(s.year) + "&101120000\r\n"
                                      + big5::encode(QStringLiteral("大豐有限公司")) + "\r\nTAI FONG LDA\r\n");
    return s;
}

// Imports `s` as the main program does (read, then saved as the declaration
// `cmp`, whose folder exists) into `dm` and `rec`; messages are silenced for
// the while. Aborts when the import refuses the files.
inline void importDeclaration(const AuthoritySet &s, const QString &cmp, Tdm56 &dm = dm56, TCmpFile &rec = cmpfile)
{
    Silent silent;
    MessageHandler *previous = setMessageHandler(&silent);
    bool old = false;
    importflow::ImportFlow flow(dm, rec);
    flow.setOldLayoutFlag(&old);
    flow.setItemCodes(s.itemcodes);
    const bool ok = flow.read(platform::LocalPath(s.list)) == importflow::ImportFlow::ReadResult::Imported
        && flow.confirmannex()
        && (cmp.isEmpty() || flow.save(platform::LocalPath(cmp)) == importflow::ImportFlow::SaveResult::Saved);
    setMessageHandler(previous);
    if (!ok)
        std::abort();
}

} // namespace r56::bench

#include "printing/repadtlflow.h"

#include "printing/repdtlflow.h"
#include "shared/big5.h"
#include "shared/ctrlcode.h"
#include "shared/packedtext.h"
#include "shared/parallel.h"
#include "shared/r5r6data.h"
#include "shared/showmsg.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace r56::annexa {

QString caption() { return QStringLiteral("列印／預覽附件Ａ"); }
QString noAnnexItemsText() { return QStringLiteral("沒有不屬課稅收益記錄"); }
QString noWorkersText() { return QStringLiteral("沒有僱員資料"); }
QString noArticleItemsText(int art) { return QStringLiteral("沒有屬%1條例的記錄").arg(art); }
QString tooManyCodesText() { return QStringLiteral("項目類別總數超過界限(36)"); }
QString emptyRangeText()
{
    return QStringLiteral("所選擇的頁數範圍沒有資料，沒有列印。\r\n"
                          "A area seleccionada nao tem paginas; nada foi impresso.");
}

QString offsetWarningText(int top, int left)
{
    // Landscape A4; the page area 5 mm down and 10 mm in; header, ten rows
    // and footer, 277 mm wide; the taxpayer numbers on the left, the total
    // column and the page boxes on the right.
    using P = nominal::SheetPart;
    constexpr double header = 52.3875, footer = 30.1625, bands = header + 10 * 11.6417 + footer;
    return nominal::offsheetText({297.0, 210.0}, {10.0, 5.0},
                                 {{P::Header, {0, 0, 277.0, header}},
                                  {P::Foot, {0, bands - footer, 277.0, footer}},
                                  {P::LeftColumns, {0, 0, 28.0, bands}},
                                  {P::RightColumns, {245.5, 0, 277.0 - 245.5, bands}}},
                                 top, left);
}

namespace {

QString twoDigits(int i) { return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')); }

} // namespace

QList<TKitFieldDef> tabaxoaFields()
{
    using F = TFieldType;
    QList<TKitFieldDef> d{{QStringLiteral("art"), F::ftInteger},
                          {QStringLiteral("cntb"), F::ftString, 8},
                          {QStringLiteral("nmcnt"), F::ftString, kNameWidth},
                          {QStringLiteral("oldcntb"), F::ftString, 10}};
    for (int i = 1; i <= kItemColumns; ++i)
        d.append({QStringLiteral("cod") + twoDigits(i), F::ftString, kCodeWidth});
    const QString money = QStringLiteral("#,##0.00");
    for (int i = 1; i <= kItemColumns; ++i)
        d.append({QStringLiteral("amt") + twoDigits(i), F::ftFMTBcd, 0, false, money});
    d.append({QStringLiteral("total"), F::ftFMTBcd, 0, false, money});
    return d;
}

QByteArray withoutfullwidthblanks(QByteArrayView nmc)
{
    static const QByteArray kFullWidthBlank("\xA1\x40", 2);
    QByteArray chinese;
    chinese.reserve(nmc.size());
    for (qsizetype i = 0; i < nmc.size();) {
        const int l = big5::charLength(nmc, i);
        const QByteArrayView ch = nmc.sliced(i, l);
        if (ch != kFullWidthBlank)
            chinese.append(ch);
        i += l;
    }
    return chinese;
}

QByteArray annexname(QByteArrayView nmc, QByteArrayView nmp, int width)
{
    const QByteArray chinese = withoutfullwidthblanks(nmc);
    QByteArray name = big5::trim(chinese).isEmpty() ? nmp.toByteArray() : chinese + " - " + nmp.toByteArray();
    return big5::left(name, width);
}

QByteArray oldnumber(QByteArrayView oldcntb)
{
    const QByteArray t = big5::trim(oldcntb);
    return t.isEmpty() ? QByteArray() : '(' + t + ')';
}

// ------------------------------------------------------------ item totals

bool ItemTotals::add(QByteArrayView code, MoneySum amount)
{
    const QByteArrayView key = big5::trimmed(code);
    const auto begin = m_entries.begin();
    const auto end = begin + m_count;
    const auto at = std::lower_bound(begin, end, key, [](const Entry &e, QByteArrayView k) {
        return QByteArrayView(e.code).compare(k) < 0; // bytes as unsigned
    });
    if (at != end && QByteArrayView(at->code) == key) {
        at->amount += amount;
        return true;
    }
    if (m_count >= kMax)
        return false;
    std::move_backward(at, end, end + 1);
    at->code = key.toByteArray();
    at->amount = amount;
    ++m_count;
    return true;
}

// ------------------------------------------------------------ the table

AnnexTable::AnnexTable()
{
    for (const TKitFieldDef &d : tabaxoaFields())
        m_tab.AddField(d);
    bindFields();
}

void AnnexTable::bindFields()
{
    for (int i = 0; i < kItemColumns; ++i) {
        m_cod[std::size_t(i)] = &m_tab.FieldByName(QStringLiteral("cod") + twoDigits(i + 1));
        m_amt[std::size_t(i)] = &m_tab.FieldByName(QStringLiteral("amt") + twoDigits(i + 1));
    }
    m_total = &m_tab.FieldByName(QStringLiteral("total"));
}

void AnnexTable::appendemployeerow(int art, QByteArrayView cntb, QByteArrayView name, QByteArrayView oldno)
{
    m_tab.AppendRecord({art, cntb, name, oldno});
}

void AnnexTable::writeitemrow(const ItemTotals &list)
{
    m_tab.Edit();
    MoneySum running;
    for (int k = 1; k <= list.count(); ++k) {
        const int c = k % kItemColumns == 0 ? kItemColumns : k % kItemColumns;
        if (k % kItemColumns == 1 && k > kItemColumns) {
            m_tab.Post();
            m_tab.Append(); // a continuation row
        }
        const ItemTotals::Entry &e = list.at(k - 1);
        m_cod[std::size_t(c - 1)]->SetAsString('(' + e.code + ')');
        m_amt[std::size_t(c - 1)]->SetAsSum(e.amount);
        running += e.amount;
    }
    m_total->SetAsSum(running);
    m_tab.Post();
}

namespace {

// How many rows a build makes between two calls of its progress.
constexpr int kProgressEvery = 100;

} // namespace

// The annex rows of each taxpayer number, found by the number's bytes: one
// sort of the rows instead of a search of the table for every worker.
struct AnnexPlan::Items
{
    struct Entry
    {
        PackedText key;
        PackedText trimmed; // the code as the totals group it
        int row = 0;
        Currency amount;
        char code[8] = {};
        std::uint8_t codeLength = 0;
        QByteArrayView itemcod() const { return {code, codeLength}; }
    };

    explicit Items(const MemTable &sub)
    {
        // Each row's number, code and amount go with it: the columns are
        // read once, in the order the rows lie in memory, and not again.
        const std::vector<QByteArrayView> numbers = sub.columnStrings(subcol::cntb);
        const std::vector<QByteArrayView> codes = sub.columnStrings(subcol::itemcod);
        const std::vector<std::int64_t> amounts = sub.columnInt64s(subcol::itemval);
        std::vector<Entry> all(numbers.size());
        std::vector<std::uint8_t> kept(numbers.size(), 0);
        parallelranges(all.size(), 16384, [&](std::size_t from, std::size_t to) {
            for (std::size_t r = from; r < to; ++r) {
                Entry &e = all[r];
                if (!PackedText::fits(numbers[r]))
                    continue;
                e.key = PackedText(numbers[r]);
                kept[r] = 1;
                e.row = int(r);
                const QByteArrayView code = codes[r];
                e.codeLength = std::uint8_t(std::min<qsizetype>(code.size(), sizeof e.code));
                std::copy_n(code.data(), e.codeLength, e.code);
                e.trimmed = PackedText(big5::trimmed(e.itemcod()));
                e.amount = Currency::fromRaw(sub.rowIsNull(int(r), subcol::itemval) ? 0 : amounts[r]);
            }
        });
        entries.reserve(all.size());
        for (std::size_t r = 0; r < all.size(); ++r)
            if (kept[r])
                entries.push_back(all[r]);
        // By number; rows of one number as they stand in the table.
        parallelstablesort(entries.begin(), entries.end(),
                           [](const Entry &a, const Entry &b) { return a.key < b.key; });
    }
    // The rows whose number is `cntb`, as indices into `entries`.
    std::pair<int, int> of(QByteArrayView cntb) const
    {
        if (!PackedText::fits(cntb))
            return {0, 0};
        Entry probe{};
        probe.key = PackedText(cntb);
        const auto range = std::equal_range(entries.begin(), entries.end(), probe,
                                            [](const Entry &a, const Entry &b) { return a.key < b.key; });
        return {int(range.first - entries.begin()), int(range.second - entries.begin())};
    }

    std::vector<Entry> entries;
};

AnnexPlan::AnnexPlan() = default;
AnnexPlan::~AnnexPlan() = default;
AnnexPlan::AnnexPlan(AnnexPlan &&) noexcept = default;
AnnexPlan &AnnexPlan::operator=(AnnexPlan &&) noexcept = default;

AnnexBuild AnnexPlan::count(const Tdm56 &dm, int article)
{
    static std::atomic<std::uint64_t> counts{0};
    m_count = ++counts;
    m_dm = &dm;
    m_article = article;
    m_workers.clear();
    m_workerRows = 0;
    m_items.clear();
    const MemTable &staff = dm.staff;
    // Each worker's items are those whose number is the worker's, byte for
    // byte; the workers in the order of the report.
    m_itemsOf = std::make_unique<Items>(dm.sub);
    const std::vector<int> order = staff.orderedRows();
    std::vector<Worker> found(order.size());
    parallelranges(order.size(), 4096, [&](std::size_t from, std::size_t to) {
        std::vector<PackedText> codes;
        for (std::size_t i = from; i < to; ++i) {
            Worker &w = found[i];
            const int r = order[i];
            if ((staff.rowIsNull(r, staffcol::art) ? 0 : staff.rowInt64(r, staffcol::art)) != article)
                continue;
            std::tie(w.from, w.to) = m_itemsOf->of(staff.rowString(r, staffcol::cntb));
            if (w.from == w.to)
                continue; // a worker without items gets no row
            w.staffRow = r;
            // A row for every twelve distinct codes of the worker.
            codes.clear();
            for (int e = w.from; e < w.to; ++e)
                codes.push_back(m_itemsOf->entries[std::size_t(e)].trimmed);
            std::sort(codes.begin(), codes.end());
            const auto distinct = std::unique(codes.begin(), codes.end()) - codes.begin();
            w.rows = int(std::max<qsizetype>(1, (distinct + kItemColumns - 1) / kItemColumns));
        }
    });
    // The article's totals by code, kept in a small array while every item
    // is added: the totals hold at most 36 codes.
    struct Sum
    {
        PackedText code;
        MoneySum amount;
    };
    std::vector<Sum> sums;
    for (Worker &w : found) {
        if (w.rows == 0)
            continue;
        w.firstRow = m_workerRows;
        m_workerRows += w.rows;
        for (int e = w.from; e < w.to; ++e) {
            const Items::Entry &item = m_itemsOf->entries[std::size_t(e)];
            const auto at = std::find_if(sums.begin(), sums.end(), [&](const Sum &s) { return s.code == item.trimmed; });
            if (at != sums.end()) {
                at->amount += item.amount;
                continue;
            }
            if (int(sums.size()) == ItemTotals::kMax)
                return AnnexBuild::TooMany;
            sums.push_back({item.trimmed, item.amount});
        }
        m_workers.push_back(w);
    }
    std::sort(sums.begin(), sums.end(), [](const Sum &a, const Sum &b) { return a.code < b.code; });
    for (const Sum &s : sums)
        m_items.add(s.code.text(), s.amount);
    return m_items.count() == 0 ? AnnexBuild::NoItems : AnnexBuild::Rows;
}

int AnnexPlan::ttlpage() const
{
    if (m_items.count() == 0)
        return 0;
    const qint64 rows = m_workerRows + (m_items.count() + kItemColumns - 1) / kItemColumns;
    return int((rows + kRowsPerPage - 1) / kRowsPerPage);
}

int AnnexPlan::pages(int first, int last) const
{
    return std::max(0, std::min(last, ttlpage()) - std::max(first, 1) + 1);
}

void AnnexPlan::mark(Tdm56 &dm) const
{
    std::vector<std::uint8_t> printed(std::size_t(dm.sub.naturalCount()), 0);
    if (m_itemsOf)
        for (const Worker &w : m_workers)
            for (int e = w.from; e < w.to; ++e)
                printed[std::size_t(m_itemsOf->entries[std::size_t(e)].row)] = 1;
    for (int r = 0; r < dm.sub.naturalCount(); ++r)
        dm.sub.rowSetInt64(r, subcol::art, printed[std::size_t(r)] ? m_article : 0);
}

void AnnexTable::putrows(const std::function<void()> &head, const ItemTotals &list, qint64 &row, qint64 lo, qint64 hi)
{
    const int n = std::max(1, (list.count() + kItemColumns - 1) / kItemColumns);
    if (row + n <= lo || row >= hi) {
        row += n;
        return;
    }
    if (row >= lo && row + n <= hi) {
        head();
        writeitemrow(list);
        row += n;
        return;
    }
    // Rows on both sides of the range's edge: those within it, each with
    // its own items.
    MoneySum total;
    for (int k = 0; k < list.count(); ++k)
        total += list.at(k).amount;
    for (int j = 0; j < n; ++j, ++row) {
        if (row < lo || row >= hi)
            continue;
        if (j == 0) {
            head();
            m_tab.Edit();
        } else {
            m_tab.Append();
        }
        for (int k = j * kItemColumns; k < std::min(list.count(), (j + 1) * kItemColumns); ++k) {
            const ItemTotals::Entry &e = list.at(k);
            m_cod[std::size_t(k % kItemColumns)]->SetAsString('(' + e.code + ')');
            m_amt[std::size_t(k % kItemColumns)]->SetAsSum(e.amount);
        }
        if (j == n - 1)
            m_total->SetAsSum(total);
        m_tab.Post();
    }
}

AnnexTable::Build AnnexTable::makerows(const AnnexPlan &plan, qint64 lo, qint64 hi, const Progress &progress)
{
    m_article = plan.articleItems();
    m_worker.clear();
    m_ttlpage = plan.ttlpage();
    m_tab.Open();
    m_tab.RemoveAllRecords();
    m_count = 0;

    const qint64 end = std::min(hi, qint64(m_ttlpage) * kRowsPerPage);
    const int pages = int(std::max<qint64>(0, end - lo) / kRowsPerPage);
    qint64 told = 0;
    const auto tell = [&](qint64 row, bool always) {
        const qint64 made = std::clamp<qint64>(row, lo, std::max(lo, end)) - lo;
        if (!progress || (!always && made - told < kProgressEvery))
            return true;
        told = made;
        return progress(int(made / kRowsPerPage), pages);
    };
    if (!tell(lo, true))
        return Build::Stopped;

    // The first worker with a row in the range, then on to its end.
    const std::vector<AnnexPlan::Worker> &workers = plan.m_workers;
    auto w = std::partition_point(workers.begin(), workers.end(),
                                  [&](const AnnexPlan::Worker &x) { return x.firstRow + x.rows <= lo; });
    const MemTable &staff = plan.m_dm->staff;
    for (; w != workers.end() && w->firstRow < hi; ++w) {
        m_worker.clear();
        for (int e = w->from; e < w->to; ++e) {
            const AnnexPlan::Items::Entry &item = plan.m_itemsOf->entries[std::size_t(e)];
            m_worker.add(item.itemcod(), item.amount); // never a 37th: the article holds them all
        }
        qint64 row = w->firstRow;
        const int r = w->staffRow;
        putrows(
            [&] {
                appendemployeerow(plan.article(), staff.rowString(r, staffcol::cntb),
                                  annexname(staff.rowString(r, staffcol::nmc), staff.rowString(r, staffcol::nmp)),
                                  oldnumber(staff.rowString(r, staffcol::oldcntb)));
            },
            m_worker, row, lo, hi);
        if (!tell(row, false))
            return Build::Stopped;
    }
    qint64 row = plan.m_workerRows;
    if (m_article.count() > 0) {
        putrows([&] { appendemployeerow(0, "Total", {}, {}); }, m_article, row, lo, hi);
        for (; row % kRowsPerPage != 0; ++row)
            if (row >= lo && row < hi)
                m_tab.AppendRecord({});
    }
    if (!tell(end, true))
        return Build::Stopped;
    m_count = plan.m_count;
    m_lo = lo;
    m_hi = hi;
    m_tab.First();
    return m_tab.RecordCount() == 0 ? Build::EmptyRange : Build::Rows;
}

namespace {

// The job's pages are the rows [lo, hi) of the whole table; a first page
// beyond the end leaves nothing.
qint64 rangeLo(int first) { return qint64(std::max(first, 1) - 1) * kRowsPerPage; }
qint64 rangeHi(int last) { return qint64(std::max(last, 0)) * kRowsPerPage; }

} // namespace

AnnexTable::Build AnnexTable::make(const AnnexPlan &plan, int first, int last, const Progress &progress)
{
    return makerows(plan, rangeLo(first), rangeHi(last), progress);
}

bool AnnexTable::seek(const AnnexPlan &plan, int first, int last, int i, const Progress &progress)
{
    const qint64 lo = rangeLo(first);
    const qint64 row = lo + i;
    if (i < 0 || row >= std::min(rangeHi(last), qint64(plan.ttlpage()) * kRowsPerPage))
        return false;
    if (m_count != plan.m_count || row < m_lo || row >= m_hi) {
        const qint64 window = qint64(kWindowPages) * kRowsPerPage;
        const qint64 from = lo + (i / window) * window;
        if (makerows(plan, from, std::min(from + window, rangeHi(last)), progress) == Build::Stopped)
            return false;
    }
    const int at = int(row - m_lo) + 1;
    m_tab.SetRecNo(at);
    return m_tab.RecNo() == at && !m_tab.Eof();
}

AnnexTable::Build AnnexTable::buildannextable(Tdm56 &dm, int article, int first, int last, const Progress &progress)
{
    AnnexPlan plan;
    const Build counted = plan.count(dm, article);
    if (counted == Build::TooMany) {
        m_tab.Open();
        m_tab.RemoveAllRecords();
        m_count = 0;
        m_ttlpage = 0;
        return counted;
    }
    plan.mark(dm);
    const Build made = make(plan, first, last, progress);
    return counted == Build::NoItems && made != Build::Stopped ? Build::NoItems : made;
}

// ------------------------------------------------------------ control code

namespace {

// `v` padded with blanks to `n` bytes (as the export writes the field),
// packed big-endian: the packed values order as the padded bytes do.
std::uint64_t packPadded(QByteArrayView v, qsizetype n)
{
    const QByteArray cut = v.size() > n ? big5::pad(v, n) : QByteArray();
    const QByteArrayView b = v.size() > n ? QByteArrayView(cut) : v;
    std::uint64_t k = 0;
    for (qsizetype i = 0; i < n; ++i)
        k = k << 8 | (i < b.size() ? std::uint8_t(b[i]) : std::uint8_t(' '));
    return k;
}

} // namespace

QByteArray printedannexcode(const Tdm56 &dm, int article)
{
    const MemTable &sub = dm.sub;
    // The rows as the export writes them (the number padded to eight bytes,
    // the code to five, the amount in whole hundredths), in the order the
    // check reads them back: by number, then code, rows of the same number
    // and code as they stand in the table.
    struct Row
    {
        std::uint64_t cntb, code;
        int natural;
        Currency amount;
    };
    std::vector<Row> rows;
    for (int r = 0; r < sub.naturalCount(); ++r) {
        if (sub.rowIsNull(r, subcol::art) || sub.rowInt64(r, subcol::art) != article)
            continue;
        rows.push_back({packPadded(sub.rowString(r, subcol::cntb), 8), packPadded(sub.rowString(r, subcol::itemcod), 5),
                        r,
                        Currency::fromHundredths(Currency::fromRaw(sub.rowInt64(r, subcol::itemval)).roundedHundredths())});
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.cntb != b.cntb)
            return a.cntb < b.cntb;
        return a.code != b.code ? a.code < b.code : a.natural < b.natural;
    });
    // The distinct codes in byte order, the first 36 of them numbered.
    std::vector<std::uint64_t> distinct;
    distinct.reserve(rows.size());
    for (const Row &r : rows)
        distinct.push_back(r.code);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() > std::size_t(ctrlcode::kMaxItems))
        distinct.resize(std::size_t(ctrlcode::kMaxItems));
    if (distinct.empty())
        return {};
    QList<QByteArray> codes;
    for (const std::uint64_t c : distinct) {
        QByteArray code(5, ' ');
        for (int i = 0; i < 5; ++i)
            code[i] = char((c >> (8 * (4 - i))) & 0xff);
        codes.append(code);
    }
    std::vector<ctrlcode::AnnexCoder::Item> feed;
    feed.reserve(rows.size());
    for (const Row &r : rows) {
        const auto at = std::lower_bound(distinct.begin(), distinct.end(), r.code);
        feed.push_back({at != distinct.end() && *at == r.code ? qsizetype(at - distinct.begin()) : -1, r.amount});
    }
    ctrlcode::AnnexCoder coder(codes);
    coder.addAll(feed);
    return coder.code();
}

// ------------------------------------------------------------ the run

AnnexStatus printannexa(Tdm56 &dm, AnnexTable &table, const AnnexJob &job, const PrintArticles &print,
                        const AnnexTable::Progress &progress)
{
    const auto say = [](const QString &text) { showmsgw(caption(), text, 0); };
    const auto finish = [&](AnnexStatus s) {
        dm.sub.emptyTable();
        dm.staff.emptyTable();
        table.table().RemoveAllRecords();
        return s;
    };
    // The report finds each worker's items by one sort of its own: the
    // annex is read in the order it is stored, not sorted by the order the
    // data module keeps it in.
    dm.sub.setIndexFieldNames(QString());
    dm.loadsub(job.axaname, false);
    if (dm.sub.recordCount() == 0) {
        say(noAnnexItemsText());
        return finish(NothingPrinted);
    }
    dm.loadstaff(job.dtaname);
    if (dm.staff.recordCount() == 0) {
        say(noWorkersText());
        return finish(NothingPrinted);
    }
    dm.sub.setIndexFieldNames(QStringLiteral("cntb;itemcod"));
    dm.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));

    const int first = job.modeall ? 1 : job.first;
    const int last = job.modeall ? 9999 : job.last;
    // Every article of the job is counted first: the wait before the first
    // page then counts the job's pages, and only the rows of its range are
    // made.
    struct Counted
    {
        AnnexPlan plan;
        AnnexTable::Build result = AnnexTable::Build::NoItems;
    };
    std::vector<Counted> counted;
    for (const int art : {32, 36}) {
        if (!(job.modeall || (art == 32 ? job.art32 : job.art36)))
            continue;
        Counted &c = counted.emplace_back();
        c.result = c.plan.count(dm, art);
        if (c.result == AnnexTable::Build::TooMany)
            break; // the articles after it are never printed
    }
    int jobpages = 0;
    for (const Counted &c : counted)
        if (c.result == AnnexTable::Build::Rows)
            jobpages += c.plan.pages(first, last);
    int made = 0; // the pages of the articles before
    bool stopped = false;
    const auto told = [&](int done, int) {
        stopped = progress && !progress(made + done, jobpages);
        return !stopped;
    };

    QList<AnnexArticle> articles;
    for (const Counted &c : counted) {
        const int art = c.plan.article();
        switch (c.result) {
        case AnnexTable::Build::TooMany:
            say(tooManyCodesText());
            return finish(Stopped);
        case AnnexTable::Build::NoItems:
            say(noArticleItemsText(art));
            continue;
        default:
            break;
        }
        if (c.plan.pages(first, last) == 0) {
            say(emptyRangeText());
            continue;
        }
        // The first window of its pages now, the others as they are drawn.
        if (!table.seek(c.plan, first, last, 0, told) && stopped)
            return finish(Stopped);
        c.plan.mark(dm);
        AnnexArticle a;
        a.article = art;
        a.code = printedannexcode(dm, art);
        a.ttlpage = c.plan.ttlpage();
        a.firstpage = std::max(first, 1);
        a.rows = &table.table();
        a.rowcount = c.plan.pages(first, last) * kRowsPerPage;
        a.seek = [&table, &c, first, last](int i) { return table.seek(c.plan, first, last, i); };
        articles.append(a);
        made += c.plan.pages(first, last);
    }
    if (articles.isEmpty())
        return finish(NothingPrinted);
    // Every page is counted, and the first ones made.
    if (progress && !progress(jobpages, jobpages))
        return finish(Stopped);
    const auto load = [&](const AnnexArticle &a) { a.seek(0); };
    const bool ok = print(articles, load);
    return finish(ok ? Printed : Stopped);
}

} // namespace r56::annexa

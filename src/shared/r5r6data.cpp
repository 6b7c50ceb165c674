#include "shared/r5r6data.h"

#include "platform/casefs.h"
#include "platform/fileset.h"
#include "platform/presence.h"
#include "shared/big5.h"
#include "shared/packedtext.h"
#include "shared/parallel.h"
#include "shared/pubvar.h"
#include "shared/showmsg.h"
#include "shared/tablefile.h"
#include "shared/textorder.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>
#include <QHash>
#include <QStringList>
#include <QSet>

namespace r56 {

namespace {
FieldDef str(const char *name, int width) { return {QString::fromLatin1(name), FieldType::String, width}; }
FieldDef typed(const char *name, FieldType t) { return {QString::fromLatin1(name), t, 0}; }

const QString kMoneyDisplay = QStringLiteral("#,##0.#0;1;");

// A taxpayer number as the annex page count matches it: as an integer
// value when it is all digits ("01234567" and "1234567" are the same
// worker), otherwise as its trimmed bytes.
QByteArray numberKey(QByteArrayView cntb)
{
    QByteArray t = big5::trim(cntb);
    if (!t.isEmpty() && isdigits(t)) {
        qsizetype i = 0;
        while (i + 1 < t.size() && t[i] == '0')
            ++i;
        return t.mid(i);
    }
    return t;
}
} // namespace

QList<FieldDef> staffFields()
{
    return {typed("art", FieldType::Int32), str("emptype", 1), str("cntb", 8), str("nmc", 42),
            str("nmp", 40), str("idtype", 2), str("idno", 12), typed("rend", FieldType::Money),
            str("rexp", 1), typed("sub1", FieldType::Money), typed("sub2", FieldType::Money),
            typed("rimp", FieldType::Money), typed("selo", FieldType::Int64), str("leavedate", 10),
            typed("level", FieldType::Int32), str("oldcntb", 8)};
}

QList<FieldDef> subFields()
{
    return {str("cntb", 8), str("itemcod", 5), typed("itemval", FieldType::Money),
            typed("art", FieldType::Int32)};
}

QList<FieldDef> expFields()
{
    return {str("cntb", 8), str("itemcod", 5), typed("checked", FieldType::Bool)};
}

QString dataErrorText(int kind, const QString &path)
{
    QString head;
    switch (kind) {
    case 1: head = QStringLiteral("數據檔案不存在"); break;
    case 2: head = QStringLiteral("讀取檔案資料失效"); break;
    case 3: head = QStringLiteral("儲存檔案資料失效"); break;
    default: break;
    }
    return head + QStringLiteral("\r\n") + path;
}

QString tooManyItemsText()
{
    return QStringLiteral("附表A的項目代碼超過36個") + QStringLiteral("\r\n")
        + QStringLiteral("O Anexo A tem mais de 36 códigos de rubrica");
}

Tdm56 dm56;

Tdm56::Tdm56()
    : staff(staffFields()), sub(subFields()), exp(expFields()),
      staffart(staff, QStringLiteral("art"), QStringLiteral("條款")),
      staffemptype(staff, QStringLiteral("emptype"), QStringLiteral("聘任方式"), {}, {}, QStringLiteral(">L")),
      staffcntb(staff, QStringLiteral("cntb"), QStringLiteral("納稅人編號"), {}, {}, QStringLiteral("00000000")),
      staffnmc(staff, QStringLiteral("nmc"), QStringLiteral("中文姓名")),
      staffnmp(staff, QStringLiteral("nmp"), QStringLiteral("葡文姓名")),
      staffrend(staff, QStringLiteral("rend"), QStringLiteral("rend"), kMoneyDisplay, QStringLiteral("#.#0")),
      staffrexp(staff, QStringLiteral("rexp"), QStringLiteral("rexp"), {}, {}, QStringLiteral(">c")),
      staffsub1(staff, QStringLiteral("sub1"), QStringLiteral("不屬課稅收益"), kMoneyDisplay, QStringLiteral("#.##")),
      staffrimp(staff, QStringLiteral("rimp"), QStringLiteral("rimp"), kMoneyDisplay),
      stafffctrls(staff, QStringLiteral("selo")),
      staffleavedate(staff, QStringLiteral("leavedate"), QStringLiteral("離職日期")),
      stafflevel(staff, QStringLiteral("level")),
      staffoldcntb(staff, QStringLiteral("oldcntb"), QStringLiteral("舊繳稅編號")),
      subcntb(sub, QStringLiteral("cntb")), subitemcod(sub, QStringLiteral("itemcod")),
      subitemval(sub, QStringLiteral("itemval")), subart(sub, QStringLiteral("art")),
      expcntb(exp, QStringLiteral("cntb")), expitemcod(exp, QStringLiteral("itemcod")),
      expchecked(exp, QStringLiteral("checked"))
{
    staff.setFilter([this](const MemTable &t) { return staffFilterRecord(t); });
    sub.setIndexFieldNames(QStringLiteral("cntb"));
    exp.setIndexFieldNames(QStringLiteral("cntb"));
}

bool Tdm56::staffFilterRecord(const MemTable &t) const
{
    return artfilter == 0 || t.asInteger(staffcol::art) == int(artfilter);
}

void Tdm56::dataerr(int kind, const QString &path, const QString &detail)
{
    const QString text = dataErrorText(kind, path);
    showmsgw(QStringLiteral("Data Error"), detail.isEmpty() ? text : text + QStringLiteral("\r\n") + detail, 0);
}

// ------------------------------------------------------------------ files

bool Tdm56::loadtable(MemTable &t, const QString &path, bool showerr, bool keepOnMissing)
{
    m_lastLoadFailed = false;
    if (!keepOnMissing)
        t.emptyTable();
    // Only a file the system says is not there is missing (or something
    // that is no file at all); one that could not be looked at, or that does
    // not read, is told whoever asks.
    // A folder that could not be listed may hold the file under another
    // case of its name ("5012345A.AXA"): that is a failed look, never a
    // missing table, or the next save would write the table empty.
    const platform::Lookup file = platform::resolveCaseBlind(path);
    const platform::Presence there = file.presence();
    if (!there.isFile() && !there.failed()) {
        if (showerr)
            dataerr(1, path);
        return false;
    }
    t.emptyTable();
    if (there.failed() || !tablefile::loadFile(t, file.path)) {
        t.emptyTable();
        m_lastLoadFailed = true;
        // A look that failed is told under the file it failed on (a folder
        // on the way, where the lookup could not list it).
        if (there.failed())
            dataerr(2, file.failedAt(path), platform::unreadabletext(file.failedAt(path), there.error));
        else
            dataerr(2, path);
        return false;
    }
    t.first();
    return true;
}

bool Tdm56::loadstaff(const QString &path) { return loadtable(staff, path, true, true); }

bool Tdm56::loadsub(const QString &path, bool showerr) { return loadtable(sub, path, showerr, false); }

bool Tdm56::reloadtables(const QString &dta, const QString &axa)
{
    if (!loadstaff(dta))
        return false;
    return loadsub(axa, false) || !lastLoadFailed();
}

bool Tdm56::savetable(const MemTable &t, const QString &path, bool showerr, bool defaultOrder)
{
    tablefile::WriteOptions o;
    o.defaultOrder = defaultOrder;
    QString failure, failed;
    // Written under the name of the file that is there: not knowing that
    // name (a folder that could not be listed), nothing is written.
    const platform::Lookup file = platform::resolveCaseBlind(path);
    if (file.failed()) {
        failure = platform::unreadabletext(file.where, file.error);
        failed = file.where;
    }
    if (file.failed() || !tablefile::saveFile(t, file.path, o, &failure, &failed)) {
        if (showerr)
            dataerr(3, failed, failure);
        return false;
    }
    return true;
}

bool Tdm56::stagetable(platform::FileSet &set, const MemTable &t, const QString &path, bool showerr)
{
    tablefile::WriteOptions o;
    o.defaultOrder = &t != &exp;
    const platform::Lookup file = platform::resolveCaseBlind(path);
    if (file.failed())
        set.refuse(file.where, file.error, true);
    QFile *f = file.failed() ? nullptr : set.stage(file.path);
    if (!f || !set.finish(f, tablefile::writeTo(t, *f, o))) {
        set.discard();
        if (showerr)
            dataerr(3, platform::failedpath(set), set.failuretext());
        return false;
    }
    return true;
}

bool Tdm56::savestaff(const QString &path, bool showerr) { return savetable(staff, path, showerr, true); }
bool Tdm56::savesub(const QString &path, bool showerr) { return savetable(sub, path, showerr, true); }
bool Tdm56::saveexp(const QString &path, bool showerr) { return savetable(exp, path, showerr, false); }

// ------------------------------------------------------------------ routines

bool Tdm56::zeroamounts()
{
    staff.first();
    while (!staff.eof()) {
        staff.edit();
        staff.setCurrency(staffcol::rend, Currency());
        staff.setString(staffcol::rexp, QByteArrayView(""));
        staff.setCurrency(staffcol::sub1, Currency());
        staff.setCurrency(staffcol::rimp, Currency());
        staff.post();
        staff.next();
    }
    return true;
}

namespace {
// A list record's worker as the columns of `staff` hold it; the texts are
// slices of the line, the leave date "dd/mm/yyyy" is put together in `buf`.
struct StaffLine
{
    int art = 0;
    QByteArrayView cntb, nmc, nmp, rexp, leave;
    Currency rend, sub1, rimp;
    bool dated = false;
    char buf[16];

    StaffLine(const StaffLine &) = delete; // `leave` may point into `buf`
    StaffLine() = default;
};

// The leave date field of a list record as `staff` holds it: "ddmmyyyy"
// becomes "dd/mm/yyyy", put together in `buf` (16 bytes); a field of zeros
// (no date) stays as it is. `dated` tells which.
QByteArrayView leavedate(QByteArrayView field, char *buf, bool &dated)
{
    dated = str2int64(field) != 0;
    if (!dated || field.size() < 4)
        return field;
    const qsizetype n = field.size(); // at most the field's 8 bytes
    std::memcpy(buf, field.data(), 2);
    buf[2] = '/';
    std::memcpy(buf + 3, field.data() + 2, 2);
    buf[5] = '/';
    std::memcpy(buf + 6, field.data() + 4, std::size_t(n - 4));
    return QByteArrayView(buf, n + 2);
}

bool parsestaffline(QByteArrayView line, StaffLine &w)
{
    bool ok = false;
    w.art = big5::trimmed(fieldview(line, 2)).toInt(&ok);
    if (!ok)
        return false;
    w.cntb = fieldview(line, 3);
    w.nmc = fieldview(line, 4);
    w.nmp = fieldview(line, 5);
    w.rend = Currency::fromHundredths(str2int64(fieldview(line, 6)));
    w.rexp = fieldview(line, 7);
    w.sub1 = Currency::fromHundredths(str2int64(fieldview(line, 8)));
    w.rimp = Currency::fromHundredths(str2int64(fieldview(line, 9)));
    w.leave = leavedate(fieldview(line, 10), w.buf, w.dated);
    return true;
}

} // namespace

bool Tdm56::addstaffline(QByteArrayView line)
{
    if (staff.indexFieldNames() != QLatin1String("cntb"))
        staff.setIndexFieldNames(QStringLiteral("cntb"));
    const QByteArrayView cntb = fieldview(line, 3);
    // The key search only reads the number: it is handed over without a copy.
    if (staff.findKey({MemValue(QByteArray::fromRawData(cntb.data(), cntb.size()))}))
        return false;
    StaffLine w;
    if (!parsestaffline(line, w))
        return false;
    staff.append();
    staff.setInteger(staffcol::art, w.art);
    staff.setString(staffcol::emptype, QByteArrayView(" "));
    staff.setString(staffcol::cntb, w.cntb);
    staff.setString(staffcol::nmc, w.nmc);
    staff.setString(staffcol::nmp, w.nmp);
    staff.setCurrency(staffcol::rend, w.rend);
    staff.setString(staffcol::rexp, w.rexp);
    staff.setCurrency(staffcol::sub1, w.sub1);
    staff.setCurrency(staffcol::rimp, w.rimp);
    staff.setInteger(staffcol::selo, w.dated ? 1 : 0);
    staff.setString(staffcol::leavedate, w.leave);
    staff.setInteger(staffcol::level, 4);
    staff.post();
    return true;
}

bool Tdm56::setstaffrow(int row, QByteArrayView line)
{
    StaffLine w;
    if (!parsestaffline(line, w))
        return false;
    staff.rowSetInt64(row, staffcol::art, w.art);
    staff.rowSetString(row, staffcol::emptype, QByteArrayView(" "));
    staff.rowSetString(row, staffcol::cntb, w.cntb);
    staff.rowSetString(row, staffcol::nmc, w.nmc);
    staff.rowSetString(row, staffcol::nmp, w.nmp);
    staff.rowSetInt64(row, staffcol::rend, w.rend.raw());
    staff.rowSetString(row, staffcol::rexp, w.rexp);
    staff.rowSetInt64(row, staffcol::sub1, w.sub1.raw());
    staff.rowSetInt64(row, staffcol::rimp, w.rimp.raw());
    staff.rowSetInt64(row, staffcol::selo, w.dated ? 1 : 0);
    staff.rowSetString(row, staffcol::leavedate, w.leave);
    staff.rowSetInt64(row, staffcol::level, 4);
    return true;
}

void Tdm56::mergestaffrow(int row, QByteArrayView line)
{
    staff.rowSetInt64(row, staffcol::art, big5::trimmed(fieldview(line, 2)).toInt());
    for (auto [field, col] : {std::pair{4, int(staffcol::nmc)}, std::pair{5, int(staffcol::nmp)}}) {
        const QByteArrayView name = fieldview(line, field);
        if (!big5::trimmed(name).isEmpty())
            staff.rowSetString(row, col, name);
    }
    for (auto [field, col] : {std::pair{6, int(staffcol::rend)}, std::pair{8, int(staffcol::sub1)},
                              std::pair{9, int(staffcol::rimp)}}) {
        const QByteArrayView amount = fieldview(line, field);
        if (isdigits(amount))
            staff.rowSetInt64(row, col, Currency::fromHundredths(str2int64(amount)).raw());
    }
    staff.rowSetString(row, staffcol::rexp, fieldview(line, 7));
    const QByteArrayView field = fieldview(line, 10);
    char buf[16];
    bool dated = false;
    const QByteArrayView leave = leavedate(field, buf, dated);
    if (isdigits(field) && dated) {
        staff.rowSetString(row, staffcol::leavedate, leave);
        staff.rowSetInt64(row, staffcol::selo, staff.rowInt64(row, staffcol::selo) & ~std::int64_t(1));
    }
}

QByteArray storeditemcode(QByteArrayView code)
{
    return big5::pad(big5::trim(code), 5);
}

bool Tdm56::findsub(QByteArrayView cntb, QByteArrayView code)
{
    const QString previous = sub.indexFieldNames();
    const bool switched = previous != QLatin1String("cntb;itemcod");
    if (switched)
        sub.setIndexFieldNames(QStringLiteral("cntb;itemcod"));
    // Codes are compared trimmed: the import stores them as the exchange
    // file carries them ("105" padded to 5), and a caller may pass either
    // form. The worker's rows are contiguous under this order.
    const QByteArray want = big5::trim(code);
    bool found = false;
    if (sub.findKey({MemValue(cntb)})) {
        while (!sub.eof() && sub.asString(subcol::cntb) == cntb) {
            if (big5::trim(sub.asString(subcol::itemcod)) == want) {
                found = true;
                break;
            }
            sub.next();
        }
    }
    if (switched)
        sub.setIndexFieldNames(previous);
    return found;
}

int Tdm56::itemindex(QByteArrayView code) const
{
    for (int i = 0; i < m_itemcount; ++i)
        if (m_itemlist[std::size_t(i)] == code)
            return i + 1;
    return -1;
}

QByteArray Tdm56::itemlist(int i) const
{
    return i >= 1 && i <= m_itemcount ? m_itemlist[std::size_t(i - 1)] : QByteArray();
}

bool Tdm56::collectitems(QStringView art)
{
    for (auto &s : m_itemlist)
        s.clear();
    m_itemcount = 0;
    bool ok = true;
    sub.first();
    while (!sub.eof()) {
        if (QString::number(sub.asInteger(subcol::art)) == art) {
            const QByteArray code = sub.asString(subcol::itemcod);
            if (itemindex(code) < 0) {
                if (m_itemcount < kMaxItems) {
                    m_itemlist[std::size_t(m_itemcount++)] = code;
                } else if (ok) {
                    // The catalogue has room for 36 codes; a further code
                    // would run past the list.
                    ok = false;
                    showmsgw(QStringLiteral("Data Error"), tooManyItemsText(), 0);
                }
            }
        }
        sub.next();
    }
    return ok;
}

Currency Tdm56::subtotal(QByteArrayView cntb)
{
    const QString first = sub.indexFieldNames().section(QLatin1Char(';'), 0, 0).trimmed();
    if (first.compare(QLatin1String("cntb"), Qt::CaseInsensitive) != 0)
        return Currency::fromUnits(-1);
    Currency total;
    if (sub.findKey({MemValue(cntb)})) {
        while (!sub.eof() && sub.asString(subcol::cntb) == cntb) {
            total += sub.asCurrency(subcol::itemval);
            sub.next();
        }
    }
    return total;
}

bool isworker(QByteArrayView cntb)
{
    return big5::trimmed(cntb) != QByteArrayView("-");
}

namespace {

// The rows a pass over the table sees, in no particular order: every row,
// or those its filter lets through (found through the current order).
std::vector<int> visibleRows(const MemTable &t)
{
    if (t.filtered())
        return t.orderedRows();
    std::vector<int> rows(std::size_t(t.naturalCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// An annex row as the page count groups it: its worker's number and its
// trimmed code.
struct AnnexItem
{
    PackedText number, code;
    friend bool operator==(const AnnexItem &, const AnnexItem &) = default;
    friend auto operator<=>(const AnnexItem &, const AnnexItem &) = default;
};

} // namespace

void Tdm56::pagecount(int mode, int &pages32, int &pages36)
{
    pages32 = 0;
    pages36 = 0;
    // The counts read the columns whole, in the order the rows lie in
    // memory: the orders named stay the tables' orders, sorted when next
    // walked.
    const auto artOfRow = [](const MemTable &t, int r) {
        return t.rowIsNull(r, staffcol::art) ? 0 : t.rowInt64(r, staffcol::art);
    };
    if (mode == 1) {
        staff.setIndexFieldNames(QStringLiteral("art;cntb"));
        int n32 = 0, n36 = 0;
        for (const int r : visibleRows(staff)) {
            // The list prints workers only: "-" rows take no line of it.
            if (!isworker(staff.rowString(r, staffcol::cntb)))
                continue;
            const std::int64_t a = artOfRow(staff, r);
            if (a == 32)
                ++n32;
            else if (a == 36)
                ++n36;
        }
        pages32 = (n32 + 9) / 10;
        pages36 = (n36 + 9) / 10;
        return;
    }
    if (mode != 2)
        return;

    sub.setIndexFieldNames(QStringLiteral("cntb"));
    staff.setIndexFieldNames(QStringLiteral("cntb"));
    // Workers by number (compared as numberKey does); of two workers with
    // one number the first in "cntb" order wins, as a key search would.
    struct Worker
    {
        PackedText key;
        int row = 0;
        std::int64_t art = 0;
    };
    std::vector<Worker> workers;
    for (const int r : visibleRows(staff)) {
        const QByteArray k = numberKey(staff.rowString(r, staffcol::cntb));
        if (k.size() <= 8)
            workers.push_back({PackedText(k), r, artOfRow(staff, r)});
    }
    parallelstablesort(workers.begin(), workers.end(), [this](const Worker &a, const Worker &b) {
        if (a.key != b.key)
            return a.key < b.key;
        return textorder::compare(staff.rowString(a.row, staffcol::cntb), staff.rowString(b.row, staffcol::cntb)) < 0;
    });
    workers.erase(std::unique(workers.begin(), workers.end(),
                              [](const Worker &a, const Worker &b) { return a.key == b.key; }),
                  workers.end());

    // Each annex row's worker: its article is the worker's; a row of no
    // worker is named in one message for them all, not one box a row.
    const std::vector<int> rows = visibleRows(sub);
    std::vector<std::int64_t> artOf(rows.size(), -1); // -1: no worker
    parallelranges(rows.size(), 16384, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const QByteArray k = numberKey(sub.rowString(rows[i], subcol::cntb));
            if (k.size() > 8)
                continue;
            const PackedText key(k);
            const auto at = std::lower_bound(workers.begin(), workers.end(), key,
                                             [](const Worker &w, const PackedText &p) { return w.key < p; });
            if (at != workers.end() && at->key == key)
                artOf[i] = at->art;
        }
    });
    QList<QByteArray> orphans;
    QSet<QByteArray> orphanSeen;
    bool changed = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        if (artOf[i] < 0) {
            const QByteArray number = sub.rowString(r, subcol::cntb).toByteArray();
            if (!orphanSeen.contains(number)) {
                orphanSeen.insert(number);
                orphans << number;
            }
            continue;
        }
        if (sub.rowIsNull(r, subcol::art) || sub.rowInt64(r, subcol::art) != artOf[i]) {
            if (!changed)
                sub.changingPlacedRows();
            changed = true;
            sub.rowSetInt64(r, subcol::art, artOf[i]);
        }
    }

    if (!orphans.isEmpty()) {
        // Named in the order of the numbers.
        std::stable_sort(orphans.begin(), orphans.end(),
                         [](const QByteArray &a, const QByteArray &b) { return textorder::compare(a, b) < 0; });
        constexpr int kShown = 20;
        QStringList shown;
        for (qsizetype i = 0; i < std::min<qsizetype>(orphans.size(), kShown); ++i)
            shown << big5::decode(orphans[i]);
        QString text = QStringLiteral("DATA ERROR:") + shown.join(QStringLiteral(", "));
        if (orphans.size() > kShown)
            text += QStringLiteral(" ... (") + QString::number(orphans.size()) + QLatin1Char(')');
        msgbox(text, QString());
    }

    sub.setIndexFieldNames(QStringLiteral("art;cntb;itemcod"));
    // The rows the annex report prints: a row of twelve item columns per
    // twelve distinct codes of a worker of the list, and the article's total
    // rows; an item code counts once however it was entered ("101",
    // "101  "), and rows of a number not in the list are not printed.
    std::vector<AnnexItem> items[2];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (artOf[i] != 32 && artOf[i] != 36)
            continue;
        const int r = rows[i];
        items[artOf[i] == 32 ? 0 : 1].push_back(
            {PackedText(sub.rowString(r, subcol::cntb)), PackedText(big5::trimmed(sub.rowString(r, subcol::itemcod)))});
    }
    const auto pagesOf = [](std::vector<AnnexItem> &list) {
        parallelstablesort(list.begin(), list.end(), std::less<AnnexItem>());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        qint64 rows = 0;
        std::vector<PackedText> codes;
        for (std::size_t i = 0; i < list.size();) {
            std::size_t j = i;
            while (j < list.size() && list[j].number == list[i].number)
                codes.push_back(list[j++].code);
            rows += qint64(j - i + 11) / 12;
            i = j;
        }
        std::sort(codes.begin(), codes.end());
        rows += qint64(std::unique(codes.begin(), codes.end()) - codes.begin() + 11) / 12;
        return int((rows + 9) / 10);
    };
    pages32 = pagesOf(items[0]);
    pages36 = pagesOf(items[1]);
}

} // namespace r56

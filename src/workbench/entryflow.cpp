/*
 * Holds the data-entry window's logic that needs no widgets. This covers paging of the staff table
 * with page and carried totals, Big5 name and date text, parsing and showing amounts, the checks
 * between a row's fields, writing a row back, saving all tables as one set, and the message texts.
 * PageSums keeps one Sums per page, built by calcpagetotals. beginPage then caches the shown
 * page's rows together with its page and carried totals, and storeRow moves each row change into
 * both totals and back into the page list.
 */
#include "workbench/entryflow.h"

#include "platform/fileset.h"

#include "shared/big5.h"
#include "shared/datetime.h"
#include "shared/r5r6data.h"
#include "shared/showmsg.h"
#include "shared/declock.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>

namespace r56::entryflow {

namespace {

const QString kCrlf = QStringLiteral("\r\n");

QString dq(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

const QString kTotal = QStringLiteral("TOTAL DO RENDIMENTOS");
const QString kSub = QStringLiteral("REND. QUE NAO CONSTITUAM MATERIA COLECTAVEL");
const QString kImp = QStringLiteral("IMPOSTR DEDUZIDO");

} // namespace

// Index field names, separated by semicolons.
QString sortkey() { return QStringLiteral("art;nmp;cntb"); }

// --------------------------------------------------------------- pages

int pageCount(int records) { return records <= 0 ? 0 : (records - 1) / kRowsPerPage + 1; }

// Pages count from 0 and record numbers from 1. Record kRowsPerPage is the last of page 0, and
// kRowsPerPage + 1 is the first of page 1.
int pageOf(int recno) { return recno <= 0 ? 0 : (recno - 1) / kRowsPerPage; }

// Rows run from 1 to kRowsPerPage. A record number that is a multiple of kRowsPerPage is the
// page's last row, not row 0.
int rowOf(int recno)
{
    const int r = recno % kRowsPerPage;
    return r == 0 ? kRowsPerPage : r;
}

Amounts storedAmounts(const MemTable &staff)
{
    return {staff.asCurrency(staffcol::rend), staff.asCurrency(staffcol::sub1),
            staff.asCurrency(staffcol::rimp)};
}

// Walks the whole table from its first record, so the table's cursor ends past the last record.
// Records beyond the count that recordCount gave grow the page list instead of being dropped.
void PageSums::calcpagetotals(MemTable &staff)
{
    m_pages.assign(std::size_t(pageCount(staff.recordCount())), Sums{});
    int n = 0;
    staff.first();
    while (!staff.eof()) {
        const std::size_t p = std::size_t(n / kRowsPerPage);
        if (p >= m_pages.size())
            m_pages.resize(p + 1);
        m_pages[p] += storedAmounts(staff);
        ++n;
        staff.next();
    }
}

Sums PageSums::pageTotal(int p) const
{
    if (p < 0 || p >= int(m_pages.size()))
        return {};
    return m_pages[std::size_t(p)];
}

// Adds pages 0 through p, so page p's carried total includes its own sums. A negative p gives
// zero.
Sums PageSums::carriedTotal(int p) const
{
    Sums a;
    for (int i = 0; i <= p && i < int(m_pages.size()); ++i)
        a += m_pages[std::size_t(i)];
    return a;
}

// Rows start at zero. setRow must give each shown row its stored amounts before storeRow is
// called, or the first change would count the whole row again.
void PageSums::beginPage(int p)
{
    m_page = p;
    m_cache.fill(Sums{});
    m_cache[kPage] = pageTotal(p);
    m_cache[kCarried] = carriedTotal(p);
}

void PageSums::setRow(int row, const Amounts &a)
{
    // Rows outside 1 to kRowsPerPage are ignored.
    if (row >= 1 && row <= kRowsPerPage)
        m_cache[std::size_t(row)] = a;
}

void PageSums::storeRow(int row, const Amounts &now)
{
    if (row < 1 || row > kRowsPerPage)
        return;
    // Only the difference moves the totals: a row that held 100 and now holds 150 adds 50 to both
    // the page and the carried total.
    const Sums change = Sums(now) - m_cache[std::size_t(row)];
    m_cache[kPage] += change;
    m_cache[kCarried] += change;
    m_cache[std::size_t(row)] = now;
    // When no page has been begun, only the cache changes. Otherwise the page's entry in the list
    // takes the new page total, so later pages' carried totals include it.
    if (m_page >= 0) {
        if (m_page >= int(m_pages.size()))
            m_pages.resize(std::size_t(m_page) + 1);
        m_pages[std::size_t(m_page)] = m_cache[kPage];
    }
}

// --------------------------------------------------------------- texts

QByteArray displayName(QByteArrayView nmc, QByteArrayView nmp)
{
    static const QByteArray kFullWidthBlank("\xA1\x40", 2);
    QByteArray c;
    c.reserve(nmc.size());
    // Steps by whole Big5 characters, so the blank is matched only where a character starts, never
    // across a lead byte and a trail byte.
    for (qsizetype i = 0; i < nmc.size();) {
        const int l = big5::charLength(nmc, i);
        const QByteArrayView ch = nmc.sliced(i, l);
        // Each kFullWidthBlank becomes two ASCII spaces, so the trim below can remove it at either
        // end.
        if (ch == kFullWidthBlank)
            c.append("  ");
        else
            c.append(ch);
        i += l;
    }
    c = big5::trim(c);
    const QByteArray p = big5::trim(nmp);
    // With no Chinese name, only the Portuguese name is returned, and that may be empty too.
    if (c.isEmpty())
        return p;
    return c + big5::encode(QStringLiteral(" － ")) + p;
}

QByteArray normdatestr(QByteArrayView text)
{
    const QByteArray t = big5::trim(text);
    // Every form of "no date" becomes "0", so samedatestr finds "00/00/0000" and an empty field
    // equal.
    if (t.isEmpty() || t == "00000000" || t == "00/00/0000" || t == "/  /")
        return QByteArray("0");
    return t;
}

bool samedatestr(QByteArrayView a, QByteArrayView b) { return normdatestr(a) == normdatestr(b); }

int yearofdatestr(QByteArrayView text)
{
    const TDateTime d = str2date(text);
    // A zero date is what the code takes as "not parsed"; the year is then 0.
    if (d == 0)
        return 0;
    return toQDate(d).year();
}

QByteArray leavedatetext(QByteArrayView typed)
{
    const TDateTime d = str2date(typed);
    // Text that is no date is stored in the no-date form "00/00/0000"; a date is stored in
    // formatDate's form.
    if (d == 0)
        return QByteArray("00/00/0000");
    return formatDate(d).toLatin1();
}

QString amountText(Currency v, int decimals)
{
    // A stored amount with more decimals than the field shows (imported tax
    // paid keeps its hundredths) is shown whole, so that passing through the
    // field does not change it.
    int d = decimals;
    // pow10[d] is the raw divisor that leaves d decimals. Example: raw 123450 (12.345) with
    // decimals 2 gives 123450 % 100 = 50, so d becomes 3; then 123450 % 10 = 0, so the amount
    // shows as 12.345.
    while (d < 4) {
        static const std::int64_t pow10[] = {10000, 1000, 100, 10, 1};
        if (v.raw() % pow10[d] == 0)
            break;
        ++d;
    }
    return v.format(d, true);
}

std::optional<Currency> parseAmount(const QString &text)
{
    QString t;
    t.reserve(text.size());
    // Commas and white space are dropped, so "1,234.5" reads as 1234.5.
    for (QChar c : text)
        if (c != QLatin1Char(',') && !c.isSpace())
            t.append(c);
    bool neg = false;
    // A negative sign is either parentheses around the whole text or a leading minus.
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        neg = true;
        t = t.mid(1, t.size() - 2);
    } else if (t.startsWith(QLatin1Char('-'))) {
        neg = true;
        t = t.mid(1);
    }
    // An empty text or a lone point counts as zero, not as an error.
    if (t.isEmpty() || t == QLatin1String("."))
        return Currency();
    std::int64_t whole = 0;
    std::int64_t frac = 0; // ten-thousandths
    int fracDigits = 0;
    bool point = false;
    int rest = -1;    // the fifth decimal, for rounding
    bool restMore = false;
    int wholeDigits = 0;
    for (QChar c : t) {
        if (c == QLatin1Char('.')) {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        const int dgt = c.unicode() - '0';
        if (!point) {
            // More than 14 whole digits is rejected.
            if (++wholeDigits > 14)
                return std::nullopt;
            whole = whole * 10 + dgt;
        } else if (fracDigits < 4) {
            frac = frac * 10 + dgt;
            ++fracDigits;
        } else if (rest < 0) {
            rest = dgt;
        } else if (dgt != 0) {
            restMore = true;
        }
    }
    for (int i = fracDigits; i < 4; ++i)
        frac *= 10;
    std::int64_t raw = whole * 10000 + frac;
    // Rounds half to even on the fourth decimal. "1.23455" gives raw 12345, which is odd, so it
    // becomes 12346. "1.23445" gives 12344, which is even, so it stays. "1.234451" rounds up to
    // 12345 because a later digit is non-zero.
    if (rest > 5 || (rest == 5 && (restMore || (raw & 1))))
        ++raw;
    return Currency::fromRaw(neg ? -raw : raw);
}

// Drops the decimals toward zero: raw 123456 (12.3456) becomes 120000 (12).
Currency wholeUnits(Currency v) { return Currency::fromRaw(v.raw() / 10000 * 10000); }

// Totals always show two decimals.
QString totalText(MoneySum v) { return v.format(2, true); }

// --------------------------------------------------------------- checks

Field fieldOf(QStringView prefix)
{
    if (prefix == u"xttl_") return Field::Ttl;
    if (prefix == u"xexp_") return Field::Exp;
    if (prefix == u"xsub_") return Field::Sub;
    if (prefix == u"ximp_") return Field::Imp;
    if (prefix == u"xdtl_") return Field::Dtl;
    if (prefix == u"xbtn_") return Field::Btn;
    return Field::None;
}

// The last four characters are the row: "xttl_0012" gives prefix "xttl_" and row 12. A non-digit
// among those four gives row 0, and a name shorter than four characters is all prefix.
FieldName parsefieldname(QStringView name)
{
    FieldName f;
    if (name.size() < 4) {
        f.prefix = name.toString();
        return f;
    }
    f.prefix = name.first(name.size() - 4).toString();
    const QStringView digits = name.last(4);
    bool ok = true;
    for (QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    f.row = ok ? digits.toInt() : 0;
    return f;
}

QString controlName(QStringView prefix, int row)
{
    // The inverse of parsefieldname: prefix "xttl_" and row 12 give "xttl_0012".
    return prefix.toString() + QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0'));
}

// left names the field being left. Only the checks for that field run, and the first one that
// fails is returned with its test number, 1 to 5.
CheckResult checkfield(Field left, const RowInput &in, int eano)
{
    CheckResult r;
    if (left == Field::Ttl) {
        if (in.rend < in.sub1) {
            r.test = 1;
            r.text = QString() + kCrlf + QStringLiteral("總金錢收益少於不屬課稅收益") + kCrlf
                + dq(kTotal) + QStringLiteral(" < ") + kCrlf + dq(kSub);
            return r;
        }
        // Tax paid counts only when it is positive; the total must then exceed it, so an equal
        // total is too little.
        if (in.rimp > Currency() && in.rend <= in.rimp) {
            r.test = 2;
            r.text = QString() + kCrlf + QStringLiteral("總金錢收益少於已繳稅款") + kCrlf
                + dq(kTotal) + QStringLiteral(" < ") + dq(kImp) + QStringLiteral(" >");
            return r;
        }
    }
    if (left == Field::Sub && in.sub1 > in.rend) {
        r.test = 3;
        r.text = QString() + kCrlf + QStringLiteral("不屬課稅收益大於總金錢收益") + kCrlf
            + dq(kSub) + QStringLiteral(" >") + kCrlf + dq(kTotal);
        return r;
    }
    if (left == Field::Imp && in.rimp > Currency() && in.rimp >= in.rend) {
        r.test = 4;
        r.text = QString() + kCrlf + QStringLiteral("已繳稅款大於或等於總金錢收益") + kCrlf
            + dq(kImp) + QStringLiteral(" >=") + dq(kTotal);
        return r;
    }
    // A leave date in any no-date form passes. Otherwise its year must be readable and lie between
    // 1910 and eano.
    if (left == Field::Dtl && normdatestr(in.leavedate) != "0") {
        const int y = yearofdatestr(in.leavedate);
        if (y == 0 || y > eano || y < 1910) {
            r.test = 5;
            r.text = QStringLiteral("離職日期不正確") + kCrlf
                + QStringLiteral("A data de cessacao invalida") + kCrlf
                + big5::decode(in.leavedate);
            return r;
        }
    }
    return r;
}

QString noTotalText()
{
    return QStringLiteral("必須先輸入總收益") + kCrlf + dq(QStringLiteral("TOTAL DOS RENDIMENTOS"))
        + QStringLiteral(" NAO PREENCHIDO");
}

bool rowChanged(const MemTable &staff, const RowInput &in)
{
    // The typed date is put into its stored form before comparing, so typing "no date" over a
    // stored "no date" is not a change.
    return staff.asCurrency(staffcol::rend) != in.rend
        || staff.asString(staffcol::rexp) != in.rexp
        || staff.asCurrency(staffcol::sub1) != in.sub1
        || staff.asCurrency(staffcol::rimp) != in.rimp
        || !samedatestr(staff.asString(staffcol::leavedate), leavedatetext(in.leavedate));
}

Amounts storeRow(MemTable &staff, const RowInput &in)
{
    // Only what the user changed is written: a field passed over keeps the
    // stored value as it stands. An imported tax paid keeps its hundredths
    // (only a tax typed here is cut to whole units), and a stored "no date"
    // keeps its own form.
    staff.edit();
    if (staff.asCurrency(staffcol::rend) != in.rend)
        staff.setCurrency(staffcol::rend, in.rend);
    if (staff.asString(staffcol::rexp) != in.rexp)
        staff.setString(staffcol::rexp, in.rexp);
    if (staff.asCurrency(staffcol::sub1) != in.sub1)
        staff.setCurrency(staffcol::sub1, in.sub1);
    // Example: a stored 12.34 left untouched stays 12.34, while a newly typed 12.50 is stored as
    // 12.
    if (staff.asCurrency(staffcol::rimp) != in.rimp)
        staff.setCurrency(staffcol::rimp, wholeUnits(in.rimp));
    const QByteArray leave = leavedatetext(in.leavedate);
    if (!samedatestr(staff.asString(staffcol::leavedate), leave))
        staff.setString(staffcol::leavedate, leave);
    staff.post();
    // Returns the amounts as now stored, including the cut tax, for PageSums::storeRow.
    return storedAmounts(staff);
}

// --------------------------------------------------------------- saving

SaveResult savetables(Tdm56 &dm, TCmpFile &rec, TDateTime when)
{
    SaveResult r;
    // Only the copy that holds the declaration writes into it.
    const declock::SaveLock lock(cmppath());
    // When mayWrite refuses, nothing is staged and the result keeps its initial values.
    if (!declock::mayWrite(lock, savedCaption()))
        return r;
    // The three tables and the employer record are one set: a kill or a
    // full disk leaves the last save or this one, never the workers of one
    // with the annex of the other (platform/fileset).
    platform::FileSet set(cmpfolder(), QFileInfo(cmpname).completeBaseName());
    // && stops at the first table that fails to stage, and in that case the employer record is not
    // staged at all.
    r.tables = dm.stagetable(set, dm.staff, dtaname, true) && dm.stagetable(set, dm.sub, axaname, true)
        && dm.stagetable(set, dm.exp, axcname, true);
    if (!r.tables)
        return r;
    // rec is changed for the save below and restored from this copy if the set fails.
    const TCmpFile before = rec;
    // The staff order is the index field names, cut to 30 bytes.
    rec.block.setStafforder(big5::left(dm.staff.indexFieldNames().toLatin1(), 30));
    rec.dtupdate = when;
    // commit runs only when the employer record has been staged.
    r.cmp = stagecmp(set, rec) && set.commit();
    if (!r.cmp) {
        // Nothing of this save is on the disk; what is in memory stays what
        // is on disk.
        r.tables = false;
        rec = before;
        // The file above the reason is the one the reason is about: a table
        // file or the folder as well as the employer file.
        showmsgw(QStringLiteral("Data Error"), cmpSaveFailedText(platform::failedpath(set)) + kCrlf + set.failuretext(),
                 mkContinue);
    }
    return r;
}

QString cmpSaveFailedText(const QString &path)
{
    return QStringLiteral("儲存檔案資料失效") + kCrlf + QStringLiteral("Falha ao registar o ficheiro")
        + kCrlf + path;
}

QString saveFailedStatus() { return QStringLiteral("存檔失敗 (Falha ao registar)"); }

// --------------------------------------------------------------- message texts

QString exitGuardCaption() { return QStringLiteral("注意 (Atencao)"); }

QString exitGuardText()
{
    return QStringLiteral("你剛才進行過的修改還未存檔，") + kCrlf
        + QStringLiteral("如果繼續此操作將會失去剛才所作的修改，是否繼續？") + kCrlf
        + QStringLiteral("Houve alteracoes de dados mas ainda ano") + kCrlf
        + QStringLiteral("salvaguardados, se continuar o procedimento as") + kCrlf
        + QStringLiteral("alteracoes serao canceladas, pretende continuar?");
}

QString savedCaption() { return QStringLiteral("存檔(Registar)"); }

QString savedText()
{
    return QStringLiteral("資料儲存完成") + kCrlf + QStringLiteral("Foram Salvaguardados os dados");
}

QString autosaveStatus(TDateTime next)
{
    // Only the time of day of next is shown, as hh:mm:ss.
    return QStringLiteral("自動存檔完成,下次存檔時間為")
        + toQDateTime(next).time().toString(QStringLiteral("hh:mm:ss"));
}

QString notFoundText()
{
    return QStringLiteral("找不到符合條件的記錄") + kCrlf
        + QStringLiteral("Nao ha registos satisfazendo os condicoes");
}

QString removeCaption() { return QStringLiteral("刪除僱員(Cancelamento do Empregado)"); }

QString removeText(const QString &shownName, const QString &cntb)
{
    return QStringLiteral("確定刪除僱員") + kCrlf + QStringLiteral("Confirma Cancelamento do Empregado:")
        + kCrlf + shownName + kCrlf + kCrlf + QStringLiteral("稅務編號(N.Contribuinte): ") + cntb;
}

} // namespace r56::entryflow

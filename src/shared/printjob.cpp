/*
 * Builds and reads the one-line print job text. buildline and buildtestline write fixed leading
 * positions (kind, mode, half, the two article flags), then blank-separated numbers and the path.
 * parseline reads that layout back into a PrintJob, and a missing or malformed number takes its
 * default. parsewords joins command-line words into such a line, and checkjob validates the parsed
 * values. jobfilename and joblockname derive the job file and its lock beside the program.
 */
#include "shared/printjob.h"

#include "shared/big5.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace r56::printjob {

namespace {

void appendInt(QByteArray &out, std::int32_t v)
{
    out += QByteArray::number(v);
}

// Fills positions 1 to 10, which parseline reads by position: kind at 1, mode at 3, '2' at 4 for
// the second half, "32" or "--" at 5-6, "36" or "--" at 8-9, and a blank at 10, so the numbers
// start at position 11.
QByteArray head(char kind, char mode, bool art32, bool art36, bool secondhalf)
{
    QByteArray out;
    out += kind;
    out += ' ';
    out += mode;
    out += secondhalf ? '2' : ' ';
    out += art32 ? "32 " : "-- ";
    out += art36 ? "36 " : "-- ";
    return out;
}

// Reading from a position of the line, never past its end.
class Reader
{
public:
    explicit Reader(QByteArrayView line) : m_line(line) {}

    // Takes the bytes up to the next blank, then skips the blanks after them, so tokens may be
    // separated by any run of blanks. At the end of the line it gives an empty view, which
    // numberOr turns into the default.
    QByteArrayView token()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_line.size() && m_line[m_pos] != ' ')
            ++m_pos;
        const QByteArrayView t = m_line.sliced(start, m_pos - start);
        skipBlanks();
        return t;
    }
    // Takes one byte, or 0 at the end of the line, and skips the blanks after it; callers compare
    // it with '0' or 'V', so any other byte counts as neither.
    char character()
    {
        if (m_pos >= m_line.size())
            return 0;
        const char c = m_line[m_pos++];
        skipBlanks();
        return c;
    }
    QByteArrayView rest() const { return m_line.sliced(m_pos); }
    void seek(qsizetype pos) { m_pos = std::min(pos, m_line.size()); }

private:
    void skipBlanks()
    {
        while (m_pos < m_line.size() && m_line[m_pos] == ' ')
            ++m_pos;
    }
    QByteArrayView m_line;
    qsizetype m_pos = 0;
};

// Positions are 1-based, as in the head; outside the line it gives 0, so a short line reads as no
// kind and no flags.
char at(QByteArrayView line, qsizetype pos1)
{
    return pos1 >= 1 && pos1 <= line.size() ? line[pos1 - 1] : 0;
}

bool pairAt(QByteArrayView line, qsizetype pos1, const char (&pair)[3])
{
    return at(line, pos1) == pair[0] && at(line, pos1 + 1) == pair[1];
}

std::int32_t numberOr(QByteArrayView t, std::int32_t def)
{
    return wholenumber(t).value_or(def);
}

} // namespace

QByteArray buildline(char kind, bool art32, bool art36, std::int32_t first, std::int32_t last,
                     bool blank, std::int32_t top, std::int32_t left, bool preview,
                     bool secondhalf, QByteArrayView path)
{
    QByteArray out = head(kind, '-', art32, art36, secondhalf);
    appendInt(out, first);
    out += ' ';
    appendInt(out, last);
    out += ' ';
    // Copies is always written as 1 here; the doubled blank before it is harmless because token()
    // skips runs of blanks.
    out += " 1 ";
    out += blank ? '0' : '1';
    out += ' ';
    appendInt(out, top);
    out += ' ';
    appendInt(out, left);
    out += ' ';
    // parseline sets preview only for 'V'; 'P' prints.
    out += preview ? " V " : " P ";
    out += path;
    return out;
}

QByteArray buildtestline(char kind, bool art32, bool art36, bool blank, std::int32_t top,
                         std::int32_t left, bool secondhalf, QByteArrayView path)
{
    QByteArray out = head(kind, 'T', art32, art36, secondhalf);
    // A test job prints page 1 to 1 in one copy and never previews.
    out += "1 1 1 ";
    out += blank ? '0' : '1';
    out += ' ';
    appendInt(out, top);
    out += ' ';
    appendInt(out, left);
    out += " P ";
    out += path;
    return out;
}

std::optional<std::int32_t> wholenumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        // The bound is max+1 so that "-2147483648" gets through the loop; "2147483648" also gets
        // through but fails the range check once the sign is applied.
        if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

PrintJob parseline(QByteArrayView raw)
{
    // Trimmed first, so leading blanks do not shift the fixed positions read below.
    const QByteArrayView line = big5::trimmed(raw);
    PrintJob job;
    job.kind = at(line, 1);
    job.modeall = at(line, 3) == 'A';
    job.modetest = at(line, 3) == 'T';
    job.secondhalf = at(line, 4) == '2';
    job.art32 = pairAt(line, 5, "32");
    job.art36 = pairAt(line, 8, "36");
    Reader r(line);
    // Index 10 is position 11, the first byte after the head; the defaults are first 1, last 9999,
    // copies 1 and margins 0.
    r.seek(10);
    job.first = numberOr(r.token(), 1);
    job.last = numberOr(r.token(), 9999);
    job.copies = numberOr(r.token(), 1);
    job.blank = r.character() == '0';
    job.top = numberOr(r.token(), 0);
    job.left = numberOr(r.token(), 0);
    job.preview = r.character() == 'V';
    // The path is everything after the preview flag, blanks included, so it may contain spaces.
    job.path = r.rest().toByteArray();
    return job;
}

PrintJob parsewords(const QStringList &words)
{
    QByteArray line;
    for (const QString &w : words) {
        if (!line.isEmpty())
            line += ' ';
        line += big5::encode(w);
        // Stops after the first word that takes the line past kMaxLine, so the line can exceed
        // kMaxLine by that word.
        if (line.size() > kMaxLine)
            break;
    }
    return parseline(line);
}

QString checkjob(const PrintJob &job)
{
    // Only the first failing check is reported; an empty result means the job passed every check.
    QString why;
    if (job.kind != '0' && job.kind != '1' && job.kind != '2')
        why = QStringLiteral("報表種類不正確\r\nTipo de relatorio invalido");
    else if (job.first < 1 || job.last > kMaxPage || job.first > job.last)
        why = QStringLiteral("列印範圍不正確\r\nA area a impressao nao esta correcta");
    else if (job.copies < 1 || job.copies > kMaxCopies)
        why = QStringLiteral("列印份數不正確 (1-99)\r\nNumero de copias invalido (1-99)");
    else if (job.top < kMinOffset || job.top > kMaxOffset || job.left < kMinOffset
             || job.left > kMaxOffset)
        why = QStringLiteral("邊界設定不正確 (0-30mm)\r\nMargens invalidas (0-30mm)");
    else if ((job.kind == '1' || job.kind == '2') && !job.art32 && !job.art36 && !job.modeall)
        why = QStringLiteral("請選擇至少一種薪資稅條款\r\nSeleccione pelo menos um artigo");
    else if (job.path.isEmpty())
        why = QStringLiteral("找不到公司檔案\r\nFicheiro da empresa nao encontrado");
    if (why.isEmpty())
        return why;
    return QStringLiteral("列印參數錯誤 (Parametros de impressao invalidos):\r\n\r\n") + why;
}

QString toolongtext()
{
    return QStringLiteral("列印參數錯誤 (Parametros de impressao invalidos):\r\n\r\n"
                          "列印參數過長\r\nA linha de parametros e demasiado longa");
}

QString jobfilename(const QString &programPath)
{
    // "C:/r56/print.exe" gives "C:/r56/print.ini"; ".exe" is dropped in any letter case, other
    // suffixes stay ("print.bin" gives "print.bin.ini").
    const QFileInfo fi(programPath);
    QString base = fi.fileName();
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return fi.dir().filePath(base + QStringLiteral(".ini"));
}

QString joblockname(const QString &programPath)
{
    // The lock sits beside the job file, as "print.ini.lock".
    return jobfilename(programPath) + QStringLiteral(".lock");
}

} // namespace r56::printjob

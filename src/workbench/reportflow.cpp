/*
 * Holds the parts of report printing that need no window: the 16-byte margin file, the correction
 * of page ranges, the print program's path, its job file and command line, running it as a child
 * process, and the bilingual message texts. Margins and job files are written through writeWhole,
 * so a failed write leaves the old file in place. runprogram starts the child, optionally passes
 * it the job file's lock by an inherited descriptor, and waits in a nested event loop that
 * repaints but holds back user input, then reports start, crash and exit status.
 */
#include "workbench/reportflow.h"

#include "platform/regularfile.h"
#include "shared/big5.h"
#include "shared/printjob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QtEndian>

#include <fcntl.h>

namespace r56::reportflow {

// ------------------------------------------------------------------ margins

platform::Lookup marginfile()
{
    // startpath resolves the name in the program's start directory.
    return startpath(QStringLiteral("margin.sys"));
}

MarginRead readmargins(const QString &path, Margins &out)
{
    // A regular file of exactly the margins' size: a pipe or a device under
    // the name is not waited on, a longer file is not ours.
    QByteArray b;
    // readregular reads at most kMarginFileSize bytes; only Ok goes on, Missing is told apart, and
    // every other outcome counts as a bad file.
    switch (platform::readregular(path, kMarginFileSize, b)) {
    case platform::ReadOutcome::Ok: break;
    case platform::ReadOutcome::Missing: return MarginRead::Missing;
    default: return MarginRead::Bad;
    }
    // A regular file read Ok but shorter than 16 bytes is still Bad; `out` is not touched before
    // this point, so it keeps its previous values.
    if (b.size() != kMarginFileSize)
        return MarginRead::Bad;
    // Four 32-bit values at offsets 0, 4, 8 and 12, in the order of Margins: list top, list left,
    // annex top, annex left.
    for (int i = 0; i < 4; ++i)
        out[i] = qFromLittleEndian<std::int32_t>(b.constData() + 4 * i);
    return MarginRead::Read;
}

QByteArray marginbytes(const Margins &m)
{
    // The buffer starts zeroed and each value fills its own four bytes; a list left margin of 10
    // gives bytes 4 to 7 as 0A 00 00 00.
    QByteArray b(kMarginFileSize, '\0');
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<std::int32_t>(m[i], b.data() + 4 * i);
    return b;
}

namespace {

// QSaveFile writes to a temporary file and only replaces the target on commit, so any failure
// below leaves the old file as it was.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A short write is cancelled so that commit is never reached with partial data.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

bool writemargins(const QString &path, const Margins &m)
{
    return writeWhole(path, marginbytes(m));
}

std::int32_t clampmargin(std::int32_t v)
{
    // Values below 0 become 0 and above 30 become 30: -5 gives 0, 45 gives 30, 12 stays 12.
    return qBound(kMarginMin, v, kMarginMax);
}

// ------------------------------------------------------------------ ranges

Range checkrange(const QString &firstText, const QString &lastText, int count)
{
    Range r;
    // Both texts are trimmed and read as whole numbers; wholenumber gives no value for text that
    // is not one.
    const auto first = printjob::wholenumber(firstText.trimmed().toLatin1());
    const auto last = printjob::wholenumber(lastText.trimmed().toLatin1());
    // A non-number or a first page after the last leaves ok false and both texts empty.
    if (!first || !last || *first > *last)
        return r;
    std::int32_t f = *first;
    std::int32_t l = *last;
    // With count 12: first "0" and last "20" give 1 and 12; first "15" and last "20" give 12 and
    // 12; a last of "-1" becomes 12.
    if (f <= 0)
        f = 1;
    if (f > count)
        f = count;
    if (l <= 0 || l > count)
        l = count;
    r.ok = true;
    r.first = QString::number(f);
    r.last = QString::number(l);
    return r;
}

// ------------------------------------------------------------------ print program

QString printprogram(const QString &dir)
{
    return dir + QStringLiteral("/printr5r6");
}

bool writejobfile(const QString &program, const QByteArray &line)
{
    // The job line always ends with CR LF.
    return writeWhole(printjob::jobfilename(program), line + "\r\n");
}

QStringList jobwords(const QByteArray &line)
{
    QStringList words;
    // Runs of blanks give empty pieces, which are dropped: "a  b" yields two words, each decoded
    // from Big5.
    for (const QByteArray &w : line.split(' '))
        if (!w.isEmpty())
            words << big5::decode(w);
    return words;
}

RunResult runprogram(const QString &program, const QStringList &args, platform::Handover *handover)
{
    RunResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // The child's output goes to this program's own standard channels, so nothing has to be read
    // from it.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    if (handover && handover->held()) {
        // The lock goes to this child alone: its descriptor is closed on
        // every other program's start.
        const int fd = handover->descriptor();
        // The child learns which descriptor holds the lock through the kInheritedVariable
        // environment entry.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(platform::kInheritedVariable), QString::number(fd));
        p.setProcessEnvironment(env);
        // The modifier runs in the child before the program starts and clears close-on-exec on
        // that one descriptor only.
        p.setChildProcessModifier([fd] { ::fcntl(fd, F_SETFD, 0); });
    }
    QEventLoop loop;
    // The loop ends when the process finishes or fails to start; other errors are followed by
    // finished anyway.
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    p.start();
    // Waits up to ten seconds for the start.
    const bool started = p.waitForStarted(10000);
    // This copy gives up its hold whether or not the child started; a started child keeps the lock
    // through its inherited descriptor.
    if (handover)
        handover->release();
    if (!started)
        return r;
    r.started = true;
    // A child that already ended while waitForStarted ran needs no loop; otherwise the window
    // repaints while clicks and keys wait until it ends.
    if (p.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The exit code is only meaningful for a normal exit; RunResult::printed needs both no crash
    // and status 0.
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.status = p.exitCode();
    return r;
}

HandoverTexts jobhandovertexts(const QString &program)
{
    // In order: the window caption, the text shown while waiting for the other copy, the text when
    // it gives up, and the write failure text naming this program's job file.
    return {caption(),
            QStringLiteral("\r\n另一份程式正在列印報表,\r\n請稍候 !\r\n\r\n"
                           "Outra copia do programa esta a imprimir, por favor de espera"),
            QStringLiteral("另一份程式正在列印報表，報表沒有印出，請稍後再試。\r\n\r\n"
                           "Outra copia do programa esta a imprimir; o relatorio nao foi impresso.\r\n"
                           "Tente de novo mais tarde."),
            jobWriteFailedText(printjob::jobfilename(program))};
}

// ------------------------------------------------------------------ texts

QString caption()
{
    return QStringLiteral("列印報表 ( Impressao do Mapa )");
}

QString noArticleText()
{
    return QStringLiteral("請選擇至少一種薪資稅條款");
}

QString noArticleCaption()
{
    return QStringLiteral("列印表報");
}

QString rangeText(int article)
{
    const QString a = QString::number(article);
    // The article number appears in both halves: rangeText(32) names article 32 in the Chinese and
    // the Portuguese text.
    return QStringLiteral("條例") + a + QStringLiteral("之列印範圍不正確\r\n\r\nA area a impressao do Artigo ")
        + a + QStringLiteral(" nao esta correcta");
}

QString topMarginText()
{
    return QStringLiteral("上邊界超出範圍\r\nMargem superior nao pode superior a 30mm");
}

QString leftMarginText()
{
    return QStringLiteral("左邊界超出範圍\r\nMargem esquerda nao pode superior a 30mm");
}

QString marginCaption()
{
    return QStringLiteral("注意(Attencao)");
}

QString noDataText(bool annex)
{
    const QString zh = annex ? QStringLiteral("附件A-不屬課稅收益明細表") : QStringLiteral("僱員或散工名表");
    const QString pt = annex ? QStringLiteral("Anexo-A Discriminacao da materia nao colectavel")
                             : QStringLiteral("Relacao Nominal-Empregados/Aassalariados");
    return QStringLiteral("沒有\"") + zh + QStringLiteral("\"的資料,暫不能列印測試頁\r\n\r\nNao ha dados da \"") + pt
        + QStringLiteral("\"\r\nNao pode imprimir a pagina de testa");
}

QString testCaption()
{
    return QStringLiteral("列印測試頁(Impressao da pagina de teste)");
}

namespace {

QString pad(const QString &s, int fullWidth, int blanks = 0)
{
    // Appends `blanks` ASCII spaces and then `fullWidth` ideographic spaces, used to lay out the
    // lines of the test page message.
    return s + QString(blanks, QLatin1Char(' ')) + QString(fullWidth, QChar(0x3000));
}

} // namespace

QString testText(bool annex)
{
    const QString zh = annex ? pad(QStringLiteral("附件 A - 不屬課稅收益明細表 "), 8)
                             : pad(QStringLiteral("僱員或散工名表"), 16);
    const QString pt = annex ? pad(QStringLiteral("Anexo A  -  Discriminacao da\r\nmateria nao colectavel"), 15, 10)
                             : pad(QStringLiteral("Relacao Nominal-E./A. "), 3);
    return QStringLiteral("已印出第一頁之") + zh + QStringLiteral("\r\n\r\n")
        + QStringLiteral("若印出之報表位置正確，請於前一畫面按\"儲存邊界設定\"按鈕，儲存\r\n")
        + QStringLiteral("設定資料供日後列印之用。否則，請調整邊界設定並再印出測試頁。\r\n\r\n")
        + QStringLiteral("Esta impressa a primeira pagina de ") + pt + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Se o relatorio esta correctamente impresso, seleccione, on ecra\r\n")
        + QStringLiteral("anterior, o botao \"Guardar a definicao de margem\"  para guardar\r\n")
        + pad(QStringLiteral("esta definicao para futuras impressoes; "), 11) + QStringLiteral("\r\n")
        + QStringLiteral("Ou, ajuste a definicao de margem e imprima novamemte  a  pagina\r\n")
        + pad(QStringLiteral("de teste. "), 26);
}

QString annexReminderText()
{
    return QStringLiteral("提醒閣下:\r\n  請列印不屬課稅收益明細表 - 附件A\r\nFAZER LEMBRAR A V.EXA:\r\n"
                          "IMPRESSAO DO ANEXO A -\r\n DISCRIMINACAO DA MATERIA NAO COLECTAVEL");
}

QString beforePrintText()
{
    return QStringLiteral("列印報表前, 請先關閉其他應用程式。\r\nFavor fechar todas as outras aplicacoes\r\n"
                          "em uso antes de imprimir os mapas.");
}

QString marginFileBadText(const QString &path)
{
    return QStringLiteral("邊界設定檔不正確，未有讀入:\r\n") + path
        + QStringLiteral("\r\n\r\nO ficheiro das margens nao e valido e nao foi lido.");
}

QString marginSaveFailedText(const QString &path)
{
    return QStringLiteral("儲存邊界設定失敗:\r\n") + path
        + QStringLiteral("\r\n\r\nNao foi possivel guardar a definicao de margem.");
}

QString jobWriteFailedText(const QString &path)
{
    return QStringLiteral("無法寫入列印參數檔，報表沒有印出:\r\n") + path
        + QStringLiteral("\r\n\r\nNao foi possivel escrever o ficheiro de parametros; nada foi impresso.");
}

QString notStartedText(const QString &program)
{
    return QStringLiteral("無法啟動列印程式，報表沒有印出:\r\n") + program
        + QStringLiteral("\r\n\r\nNao foi possivel iniciar o programa de impressao; nada foi impresso.");
}

QString crashedText()
{
    return QStringLiteral("列印程式異常結束，報表可能沒有印出。\r\n\r\n"
                          "O programa de impressao terminou de forma anormal; o relatorio pode nao ter sido impresso.");
}

QString pathNotBig5Text(const QString &path)
{
    return QStringLiteral("檔案路徑含有不能列印的字元，請將檔案移至其他資料夾:\r\n") + path
        + QStringLiteral("\r\n\r\nO caminho do ficheiro contem caracteres invalidos; mude o ficheiro para outra pasta.");
}

QString periodtext(const TCmpFile &rec)
{
    if (rec.block.eano() != 2003)
        return {};
    const QByteArray pair = rec.block.periodpair();
    // The pair holds two four-character halves; the first half takes bytes 0 to 3, the second
    // bytes 4 to 7, so a pair "01060712" gives "0106" or "0712".
    const QByteArray half = rec.firsthalf ? pair.left(4) : pair.mid(4, 4);
    if (half == "0109")
        return QStringLiteral("一月至九月\r\n(Janeiro a Setembro)");
    if (half == "1012")
        return QStringLiteral("十月至十二月\r\n(Outubro a Dezembro)");
    if (half == "0106")
        return QStringLiteral("上半年 1°semestre(1-6)");
    if (half == "0712")
        return QStringLiteral("下半年 2°semestre(7－12)");
    // Any other half, including a short or empty pair, gives no text.
    return {};
}

} // namespace r56::reportflow

#pragma once
// Other copies of the program in the tests of copies handing files over at
// the same moment: the test program itself, run with a filter naming the
// copy's test case and the environment that sets the copy up. A copy says
// "ready" once it is set up, then does one hand-over for each line it reads
// and answers it with one line; it ends when its input closes. Its lines
// carry a mark of their own: the test framework, and programs the copy
// starts, write on the same output.
//
//     TEST(PrintingCopy, PrintsEachJobItIsGiven)
//     {
//         if (!r56::test::isOtherCopy("R56_COPY_DECLARATION"))
//             GTEST_SKIP() << "...";
//         ... set up ...
//         r56::test::answerEachLine([&](const QByteArray &line) { ...; return answer; });
//     }
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace r56::test {

// Whether this run is such a copy: the variable that sets it up is there.
inline bool isOtherCopy(const char *variable)
{
    return qEnvironmentVariableIsSet(variable);
}

inline constexpr char kCopyMark[] = "@copy: ";

// The copy's side: "ready", then one answer a line until the input ends.
// An answer is one line: its line ends become blanks.
inline void answerEachLine(const std::function<QByteArray(const QByteArray &)> &each)
{
    std::printf("\n%sready\n", kCopyMark);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        QByteArray answer = each(QByteArray::fromStdString(line));
        answer.replace('\r', ' ').replace('\n', ' ');
        std::printf("\n%s%s\n", kCopyMark, answer.constData());
        std::fflush(stdout);
    }
}

// The test's side: one other copy.
class OtherCopy
{
public:
    OtherCopy() = default;
    ~OtherCopy()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    OtherCopy(const OtherCopy &) = delete;
    OtherCopy &operator=(const OtherCopy &) = delete;

    // Starts the test program on `testcase` with `env` added to this one's;
    // true once it said it is ready (what it said otherwise in `said()`).
    bool start(const QString &testcase, const QList<QPair<QString, QString>> &env)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : env)
            e.insert(name, value);
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=") + testcase});
        if (!m_process.waitForStarted())
            return false;
        return readline(120000) == "ready";
    }
    // Hands the copy a line to act on.
    void ask(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten();
    }
    // The copy's answer to the line asked (empty with a copy that ended or
    // took longer than `ms`; then `said()` holds what it wrote).
    QByteArray answer(int ms = 120000) { return readline(ms); }
    const QByteArray &said() const { return m_said; }
    // Ends the copy at once, as a crash would.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    // The next line of the copy's own (its mark taken off).
    QByteArray readline(int ms)
    {
        for (;;) {
            while (!m_buffer.contains('\n')) {
                if (!m_process.waitForReadyRead(ms))
                    return {};
                const QByteArray more = m_process.readAllStandardOutput();
                m_buffer += more;
                m_said += more;
            }
            const qsizetype end = m_buffer.indexOf('\n');
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line.startsWith(kCopyMark))
                return line.mid(qsizetype(sizeof kCopyMark) - 1);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QByteArray m_said;
};

} // namespace r56::test

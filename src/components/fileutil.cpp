/*
 * Path and file-name helpers that accept both '\\' and '/' as separators and look names up on disk
 * case-blind, plus a folder-browse dialog. TBrowseFolderDlg::Execute works out a starting folder
 * and then runs either the hook set by setRunHook or a QFileDialog. The dialog's signals feed
 * selectionChanged, which keeps the selection, the folder name and whether OK may be pressed up to
 * date. Execute accepts a run only when it ends with OK enabled and a non-empty selection. The
 * hook is a function-local static shared by every dialog. ChooseFolder wraps a single browse for a
 * caller that only needs the chosen folder.
 */
#include "components/fileutil.h"

#include "platform/casefs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>

namespace r56 {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Returns the index of the last '\\' or '/', or -1 when there is none.
qsizetype lastSeparator(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path.at(i)))
            return i;
    return -1;
}

// True only for exactly three characters: a letter in either case, a colon and a separator, as in
// "c:/" or "D:\".
bool isDriveRoot(const QString &path)
{
    if (path.size() != 3)
        return false;
    const QChar l = path.at(0).toUpper();
    return l >= QLatin1Char('A') && l <= QLatin1Char('Z') && path.at(1) == QLatin1Char(':')
        && isSeparator(path.at(2));
}

// Constructed on first use and empty until set; while it is empty, Execute shows the real dialog.
TBrowseFolderDlg::RunHook &runHook()
{
    static TBrowseFolderDlg::RunHook hook;
    return hook;
}

} // namespace

bool FolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A folder that could not be looked at is not one to browse or start a
    // dialog in: no.
    return platform::resolveCaseBlind(path).presence().kind == platform::Presence::Folder;
}

QString StripTrailingBackslash(const QString &path)
{
    // Removes a single trailing separator, except from a lone separator and from a drive root.
    // "C:\data\" becomes "C:\data", "C:\" and "/" stay as they are, and "a//" loses only one
    // separator.
    if (path.size() > 1 && isSeparator(path.back()) && !isDriveRoot(path))
        return path.left(path.size() - 1);
    return path;
}

bool ContainsAnyChar(QStringView chars, QStringView s)
{
    // An empty set of characters never matches.
    for (QChar c : chars)
        if (s.contains(c))
            return true;
    return false;
}

bool IsValidFileName(const QString &fileName)
{
    // An empty name is invalid, and so is any name containing one of < > " [ ] |.
    return !fileName.isEmpty() && !ContainsAnyChar(u"<>\"[]|", fileName);
}

// Gives the on-disk spelling of the path's last component. A wildcard in that component is matched
// against its folder's listing: "." when there is no separator, and the root when the only
// separator is at index 0. A path ending in a separator has an empty name and yields an empty
// result once it resolves.
QString LongNameOfEntry(const QString &path)
{
    if (path.isEmpty())
        return {};
    const qsizetype sep = lastSeparator(path);
    const QString name = path.mid(sep + 1);
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        const platform::Lookup folder = sep < 0 ? platform::Lookup{QStringLiteral("."), 0, {}}
                                                : platform::resolveCaseBlind(sep == 0 ? path.left(1) : path.left(sep));
        if (folder.failed())
            return {};
        const QString &dir = folder.path;
        const QStringList hits =
            QDir(dir).entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot, QDir::Name);
        // The listing is sorted by name, so "rep*.txt" gives the alphabetically first match, or an
        // empty string when nothing matches.
        return hits.isEmpty() ? QString() : hits.first();
    }
    // Not knowing the entry's own name (its folder could not be listed), the
    // name stays as it was written rather than being dropped from a path.
    const platform::Lookup found = platform::resolveCaseBlind(path);
    if (found.failed())
        return name;
    const QFileInfo fi(found.path);
    // An entry that resolved but does not exist gives an empty result, unlike a failed lookup,
    // which keeps the written name.
    if (!fi.exists() || name.isEmpty())
        return {};
    return fi.fileName();
}

// No 8.3 names here: the entry's own name is its short name as well.
QString ShortNameOfEntry(const QString &path)
{
    // The short name is always the same as the long name.
    return LongNameOfEntry(path);
}

QString ExpandToLongPath(const QString &path)
{
    QString result;
    QString copy = path;
    // Peels components from the end: each step prepends the separator and the disk spelling of the
    // prefix up to there, then cuts the copy at that separator. With matching entries on disk,
    // "c:\docs\a.txt" becomes "c:" + "\Docs" + "\A.txt". The part before the first separator is
    // kept as written.
    for (qsizetype i = lastSeparator(copy); i >= 0; i = lastSeparator(copy)) {
        result.prepend(copy.at(i) + LongNameOfEntry(copy));
        copy.truncate(i);
    }
    return copy + result;
}

QString ReduceToShortPath(const QString &path)
{
    return ExpandToLongPath(path);
}

QString ExtractFilePath(const QString &fileName)
{
    // Returns everything up to and including the last separator or colon: "C:a.txt" gives "C:",
    // and a bare name gives an empty string.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (isSeparator(c) || c == QLatin1Char(':'))
            return fileName.left(i + 1);
    }
    return {};
}

QString ExtractFileName(const QString &fileName)
{
    // The rest after the folder part, so "dir/" gives an empty name.
    return fileName.mid(ExtractFilePath(fileName).size());
}

// ------------------------------------------------------------ folder browser

TBrowseFolderDlg::RunHook TBrowseFolderDlg::setRunHook(RunHook hook)
{
    // Returns the hook that was in place, so a caller can put it back afterwards.
    RunHook old = std::move(runHook());
    runHook() = std::move(hook);
    return old;
}

TBrowseFolderDlg::TBrowseFolderDlg(QObject *parent) : QObject(parent) {}

void TBrowseFolderDlg::selectionChanged(const QString &path)
{
    m_selected = path;
    // In folder mode, OK is enabled only for a path that exists as a folder. In the other modes,
    // any non-empty path will do.
    if (m_browseKind == bfFolders) {
        m_folderName = path.isEmpty() ? QString() : StripTrailingBackslash(path);
        m_okEnabled = !path.isEmpty() && FolderExists(path);
    } else {
        m_folderName = path;
        m_okEnabled = !path.isEmpty();
    }
    // The signal is emitted after all three fields are updated, so handlers see a consistent
    // state.
    emit selChanged();
}

bool TBrowseFolderDlg::Execute()
{
    // There is no network neighbourhood to browse on this machine.
    if (m_browseKind == bfComputers)
        return false;
    // The starting folder is used only when it exists, spelled as on disk and cleaned; otherwise
    // it is empty, and runDialog falls back to home or root.
    m_startSelection = FolderExists(m_folderName)
        ? QDir::cleanPath(platform::resolveCaseBlind(m_folderName).path) : QString();
    m_selected = m_startSelection;
    m_okEnabled = !m_startSelection.isEmpty();
    bool chose = false;
    if (const RunHook &hook = runHook()) {
        // The hook receives the dialog itself and must leave m_selected and m_okEnabled as the
        // choice stands, because they are what is checked below.
        chose = hook(*this);
    } else {
        chose = runDialog();
    }
    // Cleared on both paths, so m_window never points at a dialog that is gone.
    m_window = nullptr;
    // OK cannot be pressed on something that is no folder; a run that says
    // otherwise has chosen nothing.
    if (!chose || !m_okEnabled || m_selected.isEmpty())
        return false;
    // The stored result never carries a trailing separator, except on roots.
    m_folderName = StripTrailingBackslash(m_selected);
    return true;
}

bool TBrowseFolderDlg::runDialog()
{
    QFileDialog dlg(QApplication::activeWindow(),
                    m_dialogText.isEmpty() ? QStringLiteral("Browse for Folder") : m_dialogText);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    const QString start = !m_startSelection.isEmpty() ? m_startSelection
        : m_desktopRoot ? QDir::homePath() : QDir::rootPath();
    dlg.setDirectory(start);
    connect(&dlg, &QFileDialog::directoryEntered, this, &TBrowseFolderDlg::selectionChanged);
    // A non-folder entry is reported as an empty path, which turns OK off while a file is
    // highlighted.
    connect(&dlg, &QFileDialog::currentChanged, this, [this](const QString &p) {
        selectionChanged(QFileInfo(p).isDir() ? p : QString());
    });
    // Set only while exec runs, so handlers of initialized and selChanged can reach the window.
    m_window = &dlg;
    if (m_position == dpScreenCenter) {
        // Resized to its size hint first, so the centring uses the size it will show at.
        dlg.resize(dlg.sizeHint());
        if (QScreen *s = dlg.screen())
            dlg.move(s->availableGeometry().center() - dlg.rect().center());
    }
    emit initialized();
    // The final selection goes through selectionChanged again, so m_okEnabled reflects what was
    // actually accepted.
    const bool ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    m_window = nullptr;
    if (ok)
        selectionChanged(dlg.selectedFiles().constFirst());
    return ok;
}

bool ChooseFolder(QString &folderName, const QString &text, int helpContext)
{
    // folderName is both the starting folder and the result; it is left untouched when the browse
    // is cancelled.
    TBrowseFolderDlg dlg;
    dlg.setDialogText(text);
    dlg.setFolderName(folderName);
    dlg.setHelpContext(helpContext);
    if (!dlg.Execute())
        return false;
    folderName = dlg.folderName();
    return true;
}

} // namespace r56

/*
 * Builds and runs the modal import window, which only drives the import flow held in m_flow.
 * Reading, saving and clearing go to the flow. After every step, applyState enables the buttons
 * from the flow's readDone, saveEnabled and ownBoxEnabled. The flow reports back through the
 * onProgress and onStatus callbacks set in the constructor. runimport builds the window, gives the
 * flow the annex A item codes, shows it modally and returns the modal result with the flow's
 * outcome.
 */
#include "interchange/import.h"

#include "components/kitctrls.h"
#include "components/kitgrdcpt.h"
#include "components/tooledit.h"
#include "components/uiutils.h"
#include "platform/casefs.h"
#include "platform/drives.h"
#include "shared/showmsg.h"
#include "shared/anexocat.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>

namespace r56 {

// Points at the window while one exists: the constructor sets it, and the destructor clears it
// only if it still points at that window.
Tfimport *fimport = nullptr;

namespace {

// The save-name hook is a function-local static, so it exists on first use. While it is empty,
// btsaveClick shows its own QFileDialog.
Tfimport::SaveDialogHook &saveHook()
{
    static Tfimport::SaveDialogHook hook;
    return hook;
}

// A font of `family` sized in pixels rather than points; the form uses 13 px.
QFont mingFont(const QString &family, int px)
{
    QFont f(family);
    f.setPixelSize(px);
    return f;
}

// A label 18 px high at (x, y) with a two-pixel pale shadow.
TKitLabel *note(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new TKitLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    l->setShadowColor(QColor(0xFD, 0xFB, 0xDB));
    l->setShadowSize(2);
    return l;
}

// A speed button 34 px high whose object name is `name`.
TKitSpeedButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int w)
{
    auto *b = new TKitSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setGeometry(x, y, w, 34);
    return b;
}

// The file the edit's file name stands for, found once: its whole text when
// that names a file here (a drive path on the disk its letter stands for),
// else the first token of the text, as the edit's file name reads it.
platform::LocalPath chosenfile(const TFilenameEdit *edit)
{
    const QString text = edit->text();
    const platform::LocalPath whole(text);
    if (whole.isFile())
        return whole;
    const QString token = CommandTokenAt(text, 0);
    // When the text is one token, that token is the whole text, so the path already looked up is
    // returned instead of a second lookup.
    return token == text ? whole : platform::LocalPath(token);
}

} // namespace

// Installs `hook` and hands back the one it replaced, so a caller can restore it afterwards.
Tfimport::SaveDialogHook Tfimport::setSaveDialogHook(SaveDialogHook hook)
{
    SaveDialogHook old = std::move(saveHook());
    saveHook() = std::move(hook);
    return old;
}

Tfimport::Tfimport(QWidget *parent) : platform::TForm(parent)
{
    fimport = this;
    setObjectName(QStringLiteral("fimport"));
    setFont(mingFont(QStringLiteral("細明體"), 13));
    setCaption(importflow::caption());
    setSystemMenu(false);
    setUserCanClose(false);
    kittitle = new TKitGradientCaption(this);
    kittitle->setWindowCaptionStyle(Qt::white, QStringLiteral("新細明體"), TKitGradientCaption::activeCaptionColor());
    setClientSize(540, 470);

    QWidget *c = client();
    KitLabel1 = note(c, QStringLiteral("稅務當局檔案的位置"), 12, 8, 300);
    KitLabel2 = note(c, QStringLiteral("Localizacao do Ficheiro da D.S.Tributos"), 12, 26, 400);
    edtxt = new TFilenameEdit(c);
    edtxt->setObjectName(QStringLiteral("edtxt"));
    edtxt->setGeometry(12, 46, 516, 24);
    // A name on A: makes the flow's read ask for the diskette until the file is found there.
    edtxt->setText(QStringLiteral("A:\\R56_0000.TXT"));
    edtxt->setFilter(QStringLiteral("R5R6 Data|R56_????.TXT|All files (*.*)|*.*"));
    edtxt->setDialogTitle(QStringLiteral("尋找匯入資料檔案(稅務當局提供的檔案)"));
    // The dialog opens where the name points: a drive letter is the disk it
    // stands for here ("A:\" the removable disk or R56_DRIVE_A). A folder
    // that does not exist (no disk in the drive) would leave the dialog
    // nowhere: it starts in the start directory then.
    edtxt->onBeforeDialog = [](TFileDirEdit *sender, QString &name, bool &) {
        auto *e = static_cast<TFilenameEdit *>(sender);
        if (!platform::driveLetter(name).isNull()) {
            const platform::Lookup local = platform::resolveDrivePath(name);
            if (!local.path.isEmpty())
                name = local.path;
        }
        // A folder that could not be looked at is no place to start either.
        const QString folder = QFileInfo(platform::nativeSeparators(name)).path();
        if (name.isEmpty()
            || platform::resolveCaseBlind(folder).presence().kind != platform::Presence::Folder)
            e->setInitialDir(startdir);
    };

    ck_usr_data = new QCheckBox(c);
    ck_usr_data->setObjectName(QStringLiteral("ck_usr_data"));
    ck_usr_data->setGeometry(12, 84, 18, 18);
    lbusrfile = note(c, QStringLiteral("匯入自行製作的資料檔案(TXT檔案)"), 34, 82, 400);
    KitLabel3 = note(c, QStringLiteral("Importacao do ficheiro preparado pelo utilizador (em formato TXT)"), 34,
                     100, 494);
    lb_usr_data_c = note(c, QStringLiteral("檔案位置"), 34, 124, 80);
    lb_usr_data_p = note(c, QStringLiteral("Localizacao dos Ficheiros"), 110, 124, 300);
    edusrfile = new TFilenameEdit(c);
    edusrfile->setObjectName(QStringLiteral("edusrfile"));
    edusrfile->setGeometry(34, 144, 494, 24);
    edusrfile->setText(QStringLiteral("R56_0112.TXT"));
    edusrfile->setFilter(QStringLiteral("R5R6 Data|R56_0112.TXT|All files (*.*)|*.*"));
    edusrfile->setDialogTitle(QStringLiteral("尋找匯入資料檔案(商號自行製作的檔案)"));
    // The own-file edit and its labels stay disabled until the box is checked (see
    // ck_usr_dataClick).
    edusrfile->setEnabled(false);
    lb_usr_data_c->setEnabled(false);
    lb_usr_data_p->setEnabled(false);
    connect(ck_usr_data, &QCheckBox::toggled, this, &Tfimport::ck_usr_dataClick);
    for (TKitLabel *l : {lbusrfile, KitLabel3})
        connect(l, &TKitLabel::clicked, this, [this] {
            if (ck_usr_data->isEnabled())
                ck_usr_data->toggle();
        });

    btread = button(c, "btread", QStringLiteral("執行匯入資料 (Exec. a Importacao)"), 12, 178, 516);
    mo = new QTextEdit(c);
    mo->setObjectName(QStringLiteral("mo"));
    mo->setGeometry(12, 218, 516, 160);
    mo->setReadOnly(true);
    mo->setLineWrapMode(QTextEdit::NoWrap);
    mo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pb = new QProgressBar(c);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(12, 384, 516, 14);
    pb->setRange(0, 100);
    pb->setValue(0);
    pb->setTextVisible(false);

    btsave = button(c, "btsave", QStringLiteral("存檔 (Registar)"), 12, 406, 164);
    btclear = button(c, "btclear", QStringLiteral("清除資料(Limpar)"), 188, 406, 164);
    btexit = button(c, "btexit", QStringLiteral("退出(Sair)"), 364, 406, 164);

    msgbox = new QStatusBar(c);
    msgbox->setObjectName(QStringLiteral("msgbox"));
    msgbox->setSizeGripEnabled(false);
    msgbox->setGeometry(0, 448, 540, 22);

    connect(btread, &QAbstractButton::clicked, this, &Tfimport::btreadClick);
    connect(btsave, &QAbstractButton::clicked, this, &Tfimport::btsaveClick);
    connect(btclear, &QAbstractButton::clicked, this, [this] { btclearClick(true); });
    connect(btexit, &QAbstractButton::clicked, this, &Tfimport::btexitClick);

    // While the flow reads and saves, it drives the bar and the status bar through these
    // callbacks.
    m_flow.onProgress = [this](int p) { progress(p); };
    m_flow.onStatus = [this](const QString &t) { msgbox->showMessage(t); };

    mo->clear();
    // No read has been done yet, so read and exit start enabled and save and clear start disabled.
    applyState();
    centerOnScreen();
}

Tfimport::~Tfimport()
{
    if (fimport == this)
        fimport = nullptr;
}

void Tfimport::applyState()
{
    // Before a read, only read and exit work. After a successful read, only clear works, plus save
    // while the flow still allows it.
    const bool done = m_flow.readDone();
    btsave->setEnabled(done && m_flow.saveEnabled());
    btclear->setEnabled(done);
    btread->setEnabled(!done);
    btexit->setEnabled(!done);
    ck_usr_data->setEnabled(m_flow.ownBoxEnabled());
}

namespace {
// Repainting the bar costs far more than reading the lines it counts.
constexpr qint64 kProgressEvery = 50; // ms
} // namespace

void Tfimport::progress(int percent)
{
    // The value is kept on every call, so that showProgress after the read paints the last value
    // even when its repaint was skipped.
    m_progressValue = percent;
    // Repaints at most once every kProgressEvery ms. An invalid timer, as btreadClick leaves it,
    // paints the first call at once.
    if (m_progressShown.isValid() && m_progressShown.elapsed() < kProgressEvery)
        return;
    showProgress();
    // Lets the bar repaint during a long read without handling clicks or keys, so no button can
    // act mid-read.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_progressShown.start();
}

void Tfimport::showProgress()
{
    pb->setValue(m_progressValue);
}

void Tfimport::showInfo()
{
    mo->setPlainText(m_flow.info().join(QLatin1Char('\n')));
}

void Tfimport::ck_usr_dataClick()
{
    const bool on = ck_usr_data->isChecked();
    edusrfile->setEnabled(on);
    lb_usr_data_c->setEnabled(on);
    lb_usr_data_p->setEnabled(on);
}

void Tfimport::btreadClick()
{
    const bool own = ck_usr_data->isChecked();
    // Invalidating the timer makes the first progress report of this read paint at once.
    m_progressShown.invalidate();
    // The own file is only looked up when the box is checked; otherwise an empty path is passed.
    const auto r = m_flow.read(chosenfile(edtxt), own, own ? chosenfile(edusrfile) : platform::LocalPath());
    showProgress();
    using R = importflow::ImportFlow::ReadResult;
    switch (r) {
    case R::Stopped:
        break;
    case R::OwnFailed:
        // A failed own file drops everything read, without asking the clear question.
        btclearClick(false);
        break;
    case R::Refused:
        // The window closes; the checker then shows every error of the file.
        showInfo();
        setModalResult(platform::mrNo);
        break;
    case R::OwnRefused:
        btclearClick(false);
        setModalResult(platform::mrNo);
        break;
    case R::Imported:
        showInfo();
        break;
    }
    applyState();
    if (btsave->isEnabled())
        btsave->setFocus();
}

void Tfimport::btsaveClick()
{
    // A false answer means the annex A totals differ from the list and the user chose not to go
    // on, so the window closes with mrNo.
    if (!m_flow.confirmannex()) {
        setModalResult(platform::mrNo);
        return;
    }
    QString name = m_flow.proposedName();
    bool chosen = false;
    if (saveHook()) {
        // An installed hook chooses the name instead of the dialog. It may change `name`, and it
        // returns whether a name was chosen.
        chosen = saveHook()(*this, name);
    } else {
        QFileDialog d(this, importflow::saveDialogTitle(), startdir);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("cmp"));
        d.setNameFilters(TFilenameEdit::nameFiltersOf(QStringLiteral("R5R6 File|*.cmp")));
        // The overwrite question is the import's own.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.selectFile(name);
        chosen = d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty();
        if (chosen)
            name = platform::withDefaultExtension(d.selectedFiles().first(), QStringLiteral("cmp"));
    }
    if (!chosen)
        return;
    // The dialog's choice, found on this machine once.
    if (m_flow.save(platform::LocalPath(name)) == importflow::ImportFlow::SaveResult::Saved) {
        applyState();
        setModalResult(platform::mrOk);
        return;
    }
    // On Kept or Failed the window stays open with the data, so another name can be tried.
    applyState();
}

void Tfimport::btclearClick(bool asked)
{
    // From the button the user is asked first, and answer 3 leaves the data as it is. btreadClick
    // passes false and clears without asking.
    if (asked
        && showmsgw(importflow::messageCaption(),
                    QStringLiteral("\r\n確定清除匯入的資料？\r\nConfirme limpar os dados importados?"),
                    mkConfirmCancel)
            == 3)
        return;
    m_flow.clear();
    mo->clear();
    // The stored value is reset too; otherwise a later showProgress would repaint the old
    // percentage.
    m_progressValue = 0;
    pb->setValue(0);
    applyState();
}

void Tfimport::btexitClick()
{
    // Exit marks the flow accepted, so runimport reports accepted together with mrCancel.
    m_flow.setAccepted(true);
    setModalResult(platform::mrCancel);
}

int runimport(QWidget *parent, ImportOutcome *out)
{
    // The shared employer record's year is zeroed before the window exists, and its employer id is
    // emptied after the window closes, whatever the result.
    cmpfile.block.setEano(0);
    // The window lives on the stack for the modal run, and its destructor clears fimport.
    Tfimport f(parent);
    // The annex A catalogue gives the valid item codes, as the annex A
    // editor would hold them.
    const anexocat::Catalogue cat = anexocat::loadDefault();
    anexocat::report(cat);
    // The item codes reach the flow before the user can start a read.
    f.flow().setItemCodes(cat.codes());
    const int mr = f.showModal();
    // `out` may be null; then only the modal result comes back.
    if (out) {
        out->modalResult = mr;
        out->accepted = f.flow().accepted();
        out->listpath = f.flow().listfile();
    }
    cmpfile.block.setCompid(QByteArrayView());
    return mr;
}

} // namespace r56

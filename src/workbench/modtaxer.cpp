/*
 * The dialog edits one worker record of a MemTable (the one passed in, or dm56.staff when none is
 * given): the article, the taxpayer number and the Chinese and Portuguese names. Construction
 * builds the widgets and fills the popup from "iddesc.sys", and each show reloads the record and
 * sets register or modify mode from editmode. The article and both names are written into the
 * record as the user changes them. The number is stored only on confirmation, once
 * modtaxer::checkEntry accepts the entry. An event filter on the four inputs filters keys, moves
 * focus on Enter and defers the number's exit check to a timer.
 */
#include "workbench/modtaxer.h"
#include "platform/fonts.h"

#include "components/kitctrls.h"
#include "components/kitgrdcpt.h"
#include "shared/big5.h"
#include "shared/memtable.h"
#include "shared/r5r6data.h"
#include "shared/showmsg.h"
#include "workbench/modtaxerflow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace r56 {

// Points at the most recently constructed dialog; the destructor clears it only while it still
// points at that instance.
Tfmodtaxer *fmodtaxer = nullptr;

namespace {

const QColor kPaper(253, 251, 219);

using platform::mingFont;

// The text cut to `bytes` Big5 bytes without splitting a character, and
// without the characters Big5 cannot hold (they could not be stored).
QString fitBig5(const QString &text, int bytes)
{
    // Each QChar is tested alone, so both halves of a surrogate pair are dropped, and characters
    // outside the Basic Multilingual Plane never reach the encoder. The byte cut then works only
    // on text that can be stored.
    QString kept;
    for (QChar c : text)
        if (!c.isSurrogate() && big5::encodable(QStringView(&c, 1)))
            kept += c;
    return big5::decode(big5::left(big5::encode(kept), bytes));
}

// Applies `filter` to what was typed or pasted, keeping the caret in place.
void refilter(QLineEdit *e, const std::function<QString(const QString &)> &filter)
{
    const QString t = e->text();
    const QString f = filter(t);
    // Unchanged text is left alone, so setText does not move the caret or clear the undo history.
    if (f == t)
        return;
    const int pos = e->cursorPosition();
    // The caret moves back by the number of characters removed, on the assumption that they lay
    // before it. For example, typing 'a' into "123" after the "12" gives "12a3" with the caret at
    // 3; the filter yields "123", one character is lost, and the caret goes to 2.
    const int lost = int(t.size() - f.size());
    e->setText(f);
    e->setCursorPosition(qBound(0, pos - lost, int(f.size())));
}

// An edit that does not select its text when it takes the keyboard, by Tab
// or otherwise: a key typed goes in where the caret stands.
class NoSelectOnEntryEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        // The selection state is read before the base handler runs, so a selection that existed
        // before focus is kept and only the one added on entry is removed.
        const bool selected = hasSelectedText();
        QLineEdit::focusInEvent(e);
        if (!selected)
            deselect();
    }
};

} // namespace

Tfmodtaxer::Tfmodtaxer(QWidget *parent, MemTable *staff)
    : platform::TForm(parent), m_staff(staff ? staff : &dm56.staff)
{
    fmodtaxer = this;
    setObjectName(QStringLiteral("fmodtaxer"));
    setFont(mingFont(13));
    setCaption(modtaxer::dialogCaption());
    setSystemMenu(false);
    kittitle = new TKitGradientCaption(this);
    kittitle->setWindowCaptionStyle(Qt::white, QStringLiteral("新細明體"), TKitGradientCaption::activeCaptionColor());
    setClientSize(538, 237);

    QWidget *c = client();
    c->setAutoFillBackground(true);
    QPalette pal = c->palette();
    pal.setColor(QPalette::Window, kPaper);
    c->setPalette(pal);

    Label5 = new QLabel(QStringLiteral("僱員個人資料"), c);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(mingFont(21, true));
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label5->setGeometry(0, 4, 538, 50);
    QPalette lp = Label5->palette();
    lp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label5->setPalette(lp);

    auto label = [c](QLabel *&l, const char *name, const QString &text, int x, int y, int w, int h) {
        l = new QLabel(text, c);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, h);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label(Label1, "Label1", QStringLiteral("薪資稅條款\nN. &Artigo"), 10, 60, 120, 34);
    label(Label2, "Label2", QStringLiteral("稅務編號\nN. &Contribuinte"), 250, 60, 110, 34);
    label(Label3, "Label3", QStringLiteral("姓名(中文)"), 10, 106, 120, 24);
    label(Label4, "Label4", QStringLiteral("Nome(Port.)"), 10, 142, 120, 24);

    cbart = new QComboBox(c);
    cbart->setObjectName(QStringLiteral("cbart"));
    cbart->addItems({QStringLiteral("32"), QStringLiteral("36")});
    cbart->setFont(mingFont(16));
    cbart->setGeometry(138, 64, 70, 26);
    // Index -1 shows no article until loadRecord picks one.
    cbart->setCurrentIndex(-1);
    Label1->setBuddy(cbart);

    edconno = new QLineEdit(c);
    edconno->setObjectName(QStringLiteral("edconno"));
    edconno->setMaxLength(8);
    edconno->setGeometry(368, 64, 120, 24);
    Label2->setBuddy(edconno);

    edchnm = new NoSelectOnEntryEdit(c);
    edchnm->setObjectName(QStringLiteral("edchnm"));
    edchnm->setGeometry(138, 106, 340, 24);
    Label3->setBuddy(edchnm);

    edptnm = new QLineEdit(c);
    edptnm->setObjectName(QStringLiteral("edptnm"));
    edptnm->setMaxLength(40);
    edptnm->setGeometry(138, 142, 340, 24);
    Label4->setBuddy(edptnm);

    btsave = new TKitSpeedButton(c);
    btsave->setObjectName(QStringLiteral("btsave"));
    btsave->setText(QStringLiteral("儲存記錄 (Confirmar)"));
    btsave->setGeometry(120, 188, 150, 34);
    connect(btsave, &QAbstractButton::clicked, this, &Tfmodtaxer::btsaveClick);
    btcancel = new TKitSpeedButton(c);
    btcancel->setObjectName(QStringLiteral("btcancel"));
    btcancel->setText(QStringLiteral("退出 (Sair)"));
    btcancel->setGeometry(290, 188, 130, 34);
    btcancel->setModalResult(platform::mrCancel);

    idpop = new QMenu(this);
    idpop->setObjectName(QStringLiteral("idpop"));

    setTabOrder(cbart, edconno);
    setTabOrder(edconno, edchnm);
    setTabOrder(edchnm, edptnm);
    // These four inputs are routed through eventFilter, which handles key filtering, Enter
    // handling and the number's exit check.
    for (QWidget *w : {static_cast<QWidget *>(cbart), static_cast<QWidget *>(edconno),
                       static_cast<QWidget *>(edchnm), static_cast<QWidget *>(edptnm)})
        w->installEventFilter(this);

    // The bound controls write into the record as the user changes them.
    connect(cbart, &QComboBox::activated, this, [this] { writeArt(); });
    connect(edconno, &QLineEdit::textEdited, this, [this] {
        refilter(edconno, [](const QString &t) {
            QString out;
            for (QChar ch : t)
                if (modtaxer::numberCharAllowed(ch))
                    out += ch;
            return out;
        });
    });
    connect(edchnm, &QLineEdit::textEdited, this, [this] {
        refilter(edchnm, [](const QString &t) { return fitBig5(t, 40); });
        // The name is written after refilter, so the record receives the text already cut to 40
        // Big5 bytes.
        writeName(staffcol::nmc, edchnm->text());
    });
    connect(edptnm, &QLineEdit::textEdited, this, [this] {
        refilter(edptnm, modtaxer::filterPtName);
        writeName(staffcol::nmp, edptnm->text());
    });

    FormCreate();
}

Tfmodtaxer::~Tfmodtaxer()
{
    if (fmodtaxer == this)
        fmodtaxer = nullptr;
}

void Tfmodtaxer::FormCreate()
{
    QStringList lines;
    const platform::Lookup file = modtaxer::idDescPath();
    // On either failure a message is shown and the popup stays empty, but the dialog is still
    // usable.
    if (file.failed()) {
        msgbox(QStringLiteral("System Error\r\n") + platform::unreadabletext(file.where, file.error),
               modtaxer::dialogCaption(), mbOk);
        return;
    }
    if (!modtaxer::readIdDesc(file.path, lines)) {
        msgbox(QStringLiteral("System Error"), modtaxer::dialogCaption(), mbOk);
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        QAction *a = idpop->addAction(lines.at(i));
        // Actions are named "i0", "i1", … in file order.
        a->setObjectName(QStringLiteral("i%1").arg(i));
    }
}

void Tfmodtaxer::showEvent(QShowEvent *e)
{
    // The record is reloaded and the mode applied before the base class shows the window.
    FormActivate();
    centerOnScreen();
    platform::TForm::showEvent(e);
}

void Tfmodtaxer::loadRecord()
{
    // While this flag is set, writeArt and writeName return without touching the record.
    m_loading = true;
    const int art = m_staff->asInteger(staffcol::art);
    // Any stored article other than 32 or 36 shows no choice.
    cbart->setCurrentIndex(art == 32 ? 0 : art == 36 ? 1 : -1);
    edchnm->setText(big5::decode(m_staff->asString(staffcol::nmc)));
    edptnm->setText(big5::decode(m_staff->asString(staffcol::nmp)));
    // This snapshot is what recordChanged compares against.
    m_art0 = art;
    m_cntb0 = m_staff->asString(staffcol::cntb);
    m_nmc0 = m_staff->asString(staffcol::nmc);
    m_nmp0 = m_staff->asString(staffcol::nmp);
    m_loading = false;
}

void Tfmodtaxer::FormActivate()
{
    loadRecord();
    const bool modify = editmode == 1;
    // In register mode the number is cleared only the first time, through the numbercleared flag.
    // A level-4 record in register mode keeps the titles it already had.
    if (!modify && m_staff->asInteger(staffcol::level) != 4) {
        Label5->setText(modtaxer::modeTitle(0));
        kittitle->setFormCaption(modtaxer::modeCaption(0));
        if (numbercleared == 0) {
            edconno->clear();
            numbercleared = 1;
        }
    } else if (modify) {
        Label5->setText(modtaxer::modeTitle(1));
        kittitle->setFormCaption(modtaxer::modeCaption(1));
    }
    // In modify mode the number is read-only and the article is locked. Focus then starts at the
    // Chinese name instead of the article.
    edconno->setReadOnly(modify);
    edconno->setFocusPolicy(modify ? Qt::ClickFocus : Qt::StrongFocus);
    cbart->setEnabled(!modify);
    cbart->setFocusPolicy(modify ? Qt::NoFocus : Qt::StrongFocus);
    if (modify)
        edchnm->setFocus(Qt::OtherFocusReason);
    else if (cbart->isEnabled())
        cbart->setFocus(Qt::OtherFocusReason);
}

void Tfmodtaxer::writeArt()
{
    if (m_loading)
        return;
    // A record in Browse state is put into edit first; if edit() fails, nothing is written.
    if (m_staff->state() == MemTable::State::Browse && !m_staff->edit())
        return;
    // An empty choice is stored as 0, because articleOf returns 0 for it.
    m_staff->setInteger(staffcol::art, modtaxer::articleOf(cbart->currentText()));
}

void Tfmodtaxer::writeName(int col, const QString &text)
{
    if (m_loading)
        return;
    if (m_staff->state() == MemTable::State::Browse && !m_staff->edit())
        return;
    m_staff->setString(col, big5::encode(text));
}

bool Tfmodtaxer::recordChanged() const
{
    // A record still in Browse state has no pending edit, so it counts as unchanged. Otherwise the
    // four columns are compared with the values captured at load.
    return m_staff->state() != MemTable::State::Browse
        && (m_staff->asInteger(staffcol::art) != m_art0 || m_staff->asString(staffcol::cntb) != m_cntb0
            || m_staff->asString(staffcol::nmc) != m_nmc0 || m_staff->asString(staffcol::nmp) != m_nmp0);
}

void Tfmodtaxer::btsaveClick()
{
    // The trimmed text is shown back in the edit, so the user sees exactly the number that is
    // checked.
    edconno->setText(edconno->text().trimmed());
    const QByteArray number = big5::encode(edconno->text());
    modtaxer::Entry entry;
    entry.article = cbart->currentText();
    entry.number = number;
    entry.ptname = big5::encode(edptnm->text());
    entry.numberEditable = !edconno->isReadOnly();
    const int error = modtaxer::checkEntry(*m_staff, entry);
    if (error != modtaxer::errNone) {
        showmsgw(caption(), modtaxer::errorText(error), mkContinue);
        // Focus goes to the field at fault: errNumber and errDuplicate both select the number
        // edit.
        QWidget *focus = error == modtaxer::errArticle ? static_cast<QWidget *>(cbart)
                         : error == modtaxer::errPtName ? static_cast<QWidget *>(edptnm)
                                                         : static_cast<QWidget *>(edconno);
        focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The number is stored only when it could be typed (register mode); in modify mode the
    // record's number is left as it was.
    if (entry.numberEditable) {
        if (m_staff->state() == MemTable::State::Browse)
            m_staff->edit();
        m_staff->setString(staffcol::cntb, number);
    }
    // A valid entry that changed nothing closes with mrCancel.
    setModalResult(recordChanged() ? platform::mrOk : platform::mrCancel);
}

void Tfmodtaxer::edconnoExit()
{
    // An empty number passes here; only checkEntry refuses it at confirmation.
    if (!modtaxer::numberRefusedOnExit(big5::encode(edconno->text()), cbart->currentText()))
        return;
    // Any message already open is closed first, so only one refusal is shown at a time.
    closemsgw();
    if (edconno->isEnabled())
        edconno->setFocus(Qt::OtherFocusReason);
    showmsgw(caption(), modtaxer::errorText(modtaxer::errNumber), mkContinue);
}

bool Tfmodtaxer::eventFilter(QObject *o, QEvent *e)
{
    // Only focus leaving the editable number is checked. Window deactivation and popups do not
    // count as leaving it.
    if (e->type() == QEvent::FocusOut && o == edconno && !edconno->isReadOnly()) {
        const Qt::FocusReason r = static_cast<QFocusEvent *>(e)->reason();
        if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason && !m_exitCheckBusy) {
            // After the focus change, so that no modal message runs inside it.
            QPointer<Tfmodtaxer> self(this);
            // The flag allows only one pending check at a time. The QPointer drops the check if
            // the dialog is destroyed before the timer fires.
            m_exitCheckBusy = true;
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                self->m_exitCheckBusy = false;
                if (self->isVisible())
                    self->edconnoExit();
            });
        }
    }
    // Events other than key presses go straight to the base class.
    if (e->type() != QEvent::KeyPress)
        return platform::TForm::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    const int key = k->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Up moves to the previous field; Enter and Down move to the next. The key is consumed in
    // every case.
    if (o == edchnm && (enter || key == Qt::Key_Down || key == Qt::Key_Up)) {
        // Enter in the Chinese name goes on to the Portuguese name; it does
        // not confirm a worker still without one.
        if (key != Qt::Key_Up)
            focusNextChild();
        else
            focusPreviousChild();
        return true;
    }
    // Enter moves on only while the combo's list is closed; with the list open, it goes to the
    // combo to pick an item.
    if (o == cbart && enter && !cbart->view()->isVisible()) {
        focusNextChild();
        return true;
    }
    if (o == edconno && !k->text().isEmpty()) {
        const QChar ch = k->text().at(0);
        // Control characters below 32, such as backspace, pass through; other keys that are not
        // digits are swallowed.
        if (ch.unicode() >= 32 && !modtaxer::numberCharAllowed(ch))
            return true;
    }
    // Keys with Ctrl held, such as clipboard shortcuts, skip this filter.
    if (o == edptnm && !k->text().isEmpty() && !(k->modifiers() & Qt::ControlModifier)) {
        const QChar ch = k->text().at(0);
        if (ch.unicode() >= 32) {
            if (!modtaxer::ptnameCharAllowed(ch))
                return true;
            // A lowercase letter is inserted as its uppercase form, and the name is written here
            // because the original key is consumed.
            if (ch.isLower()) {
                edptnm->insert(QString(ch.toUpper()));
                writeName(staffcol::nmp, edptnm->text());
                return true;
            }
        }
    }
    // Enter in the number or the Portuguese name confirms; in the other two inputs it only moves
    // focus.
    if (enter && (o == edconno || o == edptnm)) {
        // The confirmation is the window's default button.
        btsaveClick();
        return true;
    }
    return platform::TForm::eventFilter(o, e);
}

} // namespace r56

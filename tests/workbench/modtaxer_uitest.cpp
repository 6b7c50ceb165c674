// The worker record dialog and the search prompt driven through their
// controls, offscreen.
#include "workbench/dlgsearch.h"
#include "workbench/modtaxer.h"

#include "components/kitctrls.h"
#include "components/kitgrdcpt.h"
#include "msgrecorder.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "tempdir.h"
#include "workbench/modtaxerflow.h"
#include "whenmodal.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace r56;

namespace {

// key delivers a press and a release through sendEvent, which runs synchronously, so the dialog's
// event filter and the widget have handled both before key returns. The text is what a line edit
// would insert.
void key(QWidget *w, int k, const QString &text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}

// Typing as the user does: the key press event, which the dialog filters, then
// what the line edit makes of it (textEdited).
void type(QWidget *w, const QString &text)
{
    // Only digits, ASCII letters and the blank get a real key code. Any other character goes as
    // Key_unknown carrying its text, so the dialog's filter must judge it by the text: '-' arrives
    // as Key_unknown with text "-".
    for (QChar c : text) {
        int k = Qt::Key_unknown;
        if (c.isDigit())
            k = Qt::Key_0 + c.digitValue();
        else if (c.isLetter() && c.unicode() < 128)
            k = Qt::Key_A + (c.toUpper().unicode() - 'A');
        else if (c == QLatin1Char(' '))
            k = Qt::Key_Space;
        // Letters keep their typed case in the event text, so any upper-casing seen in the tests
        // comes from the dialog.
        key(w, k, QString(c));
    }
}

// Each test gets a temporary start directory holding a three-line iddesc.sys and a staff table
// with two posted workers. startdir is global and is restored in TearDown.
class ModtaxerDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedStartdir = startdir;
        startdir = dir.path();
        ASSERT_TRUE(test::writeFile(dir.filePath(QStringLiteral("iddesc.sys")), "one\r\ntwo\r\nthree\r\n"));
        // An imported worker and a user-added one.
        addWorker(32, "12345678", "陳大文", "CHAN TAI MAN", 4);
        addWorker(32, "23456789", "李四", "LEI SEI", 5);
    }
    void TearDown() override { startdir = savedStartdir; }

    void addWorker(int art, const char *cntb, const char *nmc, const char *nmp, int level)
    {
        staff.append();
        staff.setInteger(staffcol::art, art);
        staff.setString(staffcol::cntb, cntb);
        // The Chinese name is stored as Big5 bytes. ModifyNamesOnly expects the dialog to show it
        // decoded to Unicode.
        staff.setString(staffcol::nmc, test::b5(nmc));
        staff.setString(staffcol::nmp, nmp);
        staff.setInteger(staffcol::level, level);
        staff.post();
    }
    // The add command's placeholder, in edit state.
    void appendPlaceholder()
    {
        // appendRecord takes the values in field order and posts the row, with the "********"
        // number and level 5. edit() then reopens it, so the dialog works on a record whose change
        // has not been posted.
        staff.appendRecord({0, " ", "********", "", "", "", "", Currency(), " ", Currency(), Currency(),
                            Currency(), 0, "00000000", 5});
        staff.last();
        ASSERT_TRUE(staff.edit());
        staff.setInteger(staffcol::level, 5);
    }
    void show(Tfmodtaxer &d)
    {
        d.show();
        // Activating the window and running the event loop lets the focus set on activation settle
        // before the tests call hasFocus.
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    QString savedStartdir;
    MemTable staff{staffFields()};
    // rec collects the message boxes raised by the code under test, so the tests can count them
    // and read their caption, text and kind.
    test::MessageRecorder rec;
};

} // namespace

TEST_F(ModtaxerDialog, CreationFillsThePopupFromIddesc)
{
    // Constructing the dialog sets the global fmodtaxer and adds one popup action per line of
    // iddesc.sys. Each action is named i followed by its index and carries the line as its text.
    Tfmodtaxer d(nullptr, &staff);
    EXPECT_EQ(fmodtaxer, &d);
    const QList<QAction *> items = d.idpop->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("i0"));
    EXPECT_EQ(items[2]->objectName(), QStringLiteral("i2"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("two"));
    EXPECT_TRUE(rec.empty());

    // Without the file the popup stays empty, construction still completes, and exactly one plain
    // "System Error" box is recorded.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("iddesc.sys"))));
    Tfmodtaxer none(nullptr, &staff);
    EXPECT_TRUE(none.idpop->actions().isEmpty());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.last().plainBox);
    EXPECT_EQ(rec.last().text, QStringLiteral("System Error"));
}

TEST_F(ModtaxerDialog, RegisterANewWorker)
{
    appendPlaceholder();
    Tfmodtaxer d(nullptr, &staff);
    // editmode 0 is registration. With numbercleared at 0, activation empties the number once and
    // sets the flag to 1.
    d.editmode = 0;
    d.numbercleared = 0;
    // The stale text shows that activation, not the constructor, empties the number.
    d.edconno->setText(QStringLiteral("stale"));
    show(d);
    EXPECT_EQ(d.Label5->text(), modtaxer::modeTitle(0));
    EXPECT_EQ(d.kittitle->formCaption(), modtaxer::modeCaption(0));
    EXPECT_EQ(d.caption(), modtaxer::dialogCaption());
    EXPECT_EQ(d.edconno->text(), QString()) << "emptied once at activation";
    EXPECT_EQ(d.numbercleared, 1);
    EXPECT_TRUE(d.cbart->hasFocus());
    EXPECT_TRUE(d.cbart->isEnabled());
    EXPECT_FALSE(d.edconno->isReadOnly());
    EXPECT_EQ(d.cbart->currentIndex(), -1);

    // No article, even with a bad number: error 1.
    d.edconno->setText(QStringLiteral("1234567"));
    // Each refusal records a message under the dialog's caption, moves focus to the control at
    // fault and leaves modalResult at mrNone, so the dialog stays open.
    d.btsaveClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.last().caption, modtaxer::dialogCaption());
    EXPECT_EQ(rec.last().text, modtaxer::errorText(modtaxer::errArticle));
    EXPECT_TRUE(d.cbart->hasFocus());
    EXPECT_EQ(d.modalResult(), platform::mrNone);

    // Down on the combo with nothing selected picks its first item. The binding writes that item
    // straight into the record's art field.
    key(d.cbart, Qt::Key_Down); // the first article, 32
    EXPECT_EQ(d.cbart->currentText(), QStringLiteral("32"));
    EXPECT_EQ(staff.asInteger(staffcol::art), 32) << "bound to the record";
    d.btsaveClick();
    EXPECT_EQ(rec.last().text, modtaxer::errorText(modtaxer::errNumber));
    EXPECT_TRUE(d.edconno->hasFocus());

    // The number takes digits only; the Portuguese name letters in upper case.
    d.edconno->clear();
    // 'a' and '-' are stopped at the key press, so only the eight digits reach the field.
    type(d.edconno, QStringLiteral("1a2-345678"));
    EXPECT_EQ(d.edconno->text(), QStringLiteral("12345678"));
    d.btsaveClick();
    EXPECT_EQ(rec.last().text, modtaxer::errorText(modtaxer::errPtName));
    EXPECT_TRUE(d.edptnm->hasFocus());
    // The 9 is dropped, letters are upper-cased as they are typed, and the record's nmp follows
    // the edit before any confirmation.
    type(d.edptnm, QStringLiteral("da 9silva"));
    EXPECT_EQ(d.edptnm->text(), QStringLiteral("DA SILVA"));
    EXPECT_EQ(staff.asString(staffcol::nmp), QByteArray("DA SILVA"));
    d.btsaveClick();
    EXPECT_EQ(rec.last().text, modtaxer::errorText(modtaxer::errDuplicate)) << "held by the imported worker";
    EXPECT_TRUE(d.edconno->hasFocus());
    EXPECT_EQ(staff.asString(staffcol::cntb), QByteArray("********")) << "nothing written on a refusal";

    // setText does not emit textEdited, so the test emits it by hand for the Chinese name, the
    // signal that typing would produce.
    d.edconno->setText(QStringLiteral("34567890"));
    d.edchnm->setText(QStringLiteral("張三"));
    emit d.edchnm->textEdited(d.edchnm->text());
    const int before = int(rec.messages.size());
    // A passing confirmation raises no message and sets mrOk. It writes the number, the Big5 name
    // and the article into the record but leaves it in edit state.
    d.btsaveClick();
    EXPECT_EQ(rec.messages.size(), before);
    EXPECT_EQ(d.modalResult(), platform::mrOk);
    EXPECT_EQ(d.edconno->text(), QStringLiteral("34567890"));
    EXPECT_EQ(staff.state(), MemTable::State::Edit) << "the caller posts";
    EXPECT_EQ(staff.asString(staffcol::cntb), QByteArray("34567890"));
    EXPECT_EQ(staff.asString(staffcol::nmc), test::b5("張三"));
    EXPECT_EQ(staff.asInteger(staffcol::art), 32);
}

TEST_F(ModtaxerDialog, ModifyNamesOnly)
{
    // In modify mode the dialog opens on a worker already in edit. The number is read-only, the
    // article combo is disabled, and both names are loaded from the record.
    ASSERT_TRUE(staff.locate(QStringLiteral("cntb"), {"23456789"}));
    ASSERT_TRUE(staff.edit());
    Tfmodtaxer d(nullptr, &staff);
    d.editmode = 1;
    d.edconno->setText(QStringLiteral("23456789"));
    show(d);
    EXPECT_EQ(d.Label5->text(), modtaxer::modeTitle(1));
    EXPECT_EQ(d.kittitle->formCaption(), modtaxer::modeCaption(1));
    EXPECT_TRUE(d.edconno->isReadOnly());
    EXPECT_FALSE(d.cbart->isEnabled());
    EXPECT_EQ(d.cbart->currentText(), QStringLiteral("32"));
    EXPECT_TRUE(d.edchnm->hasFocus());
    EXPECT_EQ(d.edchnm->text(), QStringLiteral("李四"));
    EXPECT_EQ(d.edptnm->text(), QStringLiteral("LEI SEI"));
    EXPECT_EQ(d.edconno->text(), QStringLiteral("23456789")) << "kept in modify mode";

    // Confirming without a change ends with Cancel.
    d.btsaveClick();
    EXPECT_EQ(d.modalResult(), platform::mrCancel);
    EXPECT_TRUE(rec.empty());

    // A second dialog opens on the same record, which is still in edit. end(false) puts the cursor
    // after the existing name, so the typed " m" is appended and upper-cased.
    Tfmodtaxer d2(nullptr, &staff);
    d2.editmode = 1;
    d2.edconno->setText(QStringLiteral("23456789"));
    show(d2);
    d2.edptnm->end(false);
    type(d2.edptnm, QStringLiteral(" m"));
    d2.btsaveClick();
    EXPECT_EQ(d2.modalResult(), platform::mrOk);
    EXPECT_EQ(staff.asString(staffcol::nmp), QByteArray("LEI SEI M"));
    EXPECT_EQ(staff.asString(staffcol::cntb), QByteArray("23456789"));
}

// The Chinese name keeps its text unselected when it takes the keyboard,
// however it comes to it (the dialog shown again to change the names after
// a worker was registered in it, or Tab), so that a key typed goes in
// beside the name and does not replace it.
TEST_F(ModtaxerDialog, TheChineseNameIsNeverSelectedOnEntry)
{
    // The same dialog is first shown for registration and hidden. It is then shown again in modify
    // mode on another worker, the path along which a selected name could survive into the second
    // showing.
    appendPlaceholder();
    Tfmodtaxer d(nullptr, &staff);
    d.editmode = 0;
    show(d);
    ASSERT_TRUE(d.cbart->hasFocus());
    d.hide();
    // cancel drops the placeholder's pending row, so the other worker can be located and put into
    // edit.
    staff.cancel();
    ASSERT_TRUE(staff.locate(QStringLiteral("cntb"), {"23456789"}));
    ASSERT_TRUE(staff.edit());
    d.editmode = 1;
    show(d);
    ASSERT_TRUE(d.edchnm->hasFocus());
    EXPECT_FALSE(d.edchnm->hasSelectedText()) << d.edchnm->selectedText().toStdString();
    // Tabbing out and back by Backtab must leave the text unselected as well.
    d.edptnm->setFocus(Qt::TabFocusReason);
    d.edchnm->setFocus(Qt::BacktabFocusReason);
    EXPECT_FALSE(d.edchnm->hasSelectedText());
    d.hide();
}

TEST_F(ModtaxerDialog, LeavingTheNumberChecksIt)
{
    appendPlaceholder();
    Tfmodtaxer d(nullptr, &staff);
    show(d);
    key(d.cbart, Qt::Key_Down);
    d.edconno->setFocus(Qt::TabFocusReason);
    type(d.edconno, QStringLiteral("1234567"));
    d.edchnm->setFocus(Qt::TabFocusReason);
    // The event loop runs so that focus handling queued by the exit check completes before the
    // checks.
    QApplication::processEvents();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.last().text, modtaxer::errorText(modtaxer::errNumber));
    EXPECT_TRUE(d.edconno->hasFocus());

    d.edconno->clear();
    d.edchnm->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(rec.messages.size(), 1) << "an empty number passes the exit";
    EXPECT_TRUE(d.edchnm->hasFocus());

    // Down and Enter in the Chinese name move on to the Portuguese name, Up
    // back; Enter confirms nothing there (no message, the dialog stays).
    for (int k : {int(Qt::Key_Down), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // SCOPED_TRACE tags any failure in the loop with the key code.
        SCOPED_TRACE(k);
        // Focus is put back on the Chinese name each round, because the previous key moved it on.
        d.edchnm->setFocus(Qt::TabFocusReason);
        key(d.edchnm, k);
        QApplication::processEvents();
        EXPECT_TRUE(d.edptnm->hasFocus());
        EXPECT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(d.modalResult(), platform::mrNone);
    }
    d.edchnm->setFocus(Qt::TabFocusReason);
    key(d.edchnm, Qt::Key_Up);
    EXPECT_TRUE(d.edconno->hasFocus());
}

TEST_F(ModtaxerDialog, Screenshot)
{
    appendPlaceholder();
    Tfmodtaxer d(nullptr, &staff);
    show(d);
    // grab renders the widget offscreen; the PNG is written only when R56_SHOTS is set.
    EXPECT_FALSE(d.grab().isNull());
    if (qEnvironmentVariableIsSet("R56_SHOTS"))
        d.grab().save(QStringLiteral("/tmp/modtaxer.png"));
}

// --------------------------------------------------------------- search prompt

TEST(SearchPrompt, EnterIsOkEscapeIsCancel)
{
    // Each key gets a fresh prompt. showModal blocks until the key closes it, so whenModal runs
    // the lambda once the prompt has become modal.
    for (int k : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        Tfsearch s;
        EXPECT_EQ(fsearch, &s);
        s.kittitle->setFormCaption(QStringLiteral("以葡文姓名尋找 (Pesq. Nome Port.)"));
        s.obj->clear();
        // With upper case on, the inserted "a" ends as "A", and the text is kept after Escape as
        // well as after Return.
        s.setUpperCase(true);
        r56::test::whenModal(&s, [&s, k] {
            QApplication::setActiveWindow(&s);
            EXPECT_TRUE(s.obj->hasFocus());
            s.obj->insert(QStringLiteral("a"));
            // textEdited is emitted by hand so that the prompt's handler sees the inserted text as
            // if it were typed.
            emit s.obj->textEdited(s.obj->text());
            key(s.obj, k);
        });
        const int r = s.showModal();
        // Return ends with mrOk and Escape with mrCancel.
        EXPECT_EQ(r, k == Qt::Key_Return ? platform::mrOk : platform::mrCancel);
        EXPECT_EQ(s.obj->text(), QStringLiteral("A"));
        if (qEnvironmentVariableIsSet("R56_SHOTS") && k == Qt::Key_Return) {
            s.show();
            s.grab().save(QStringLiteral("/tmp/dlgsearch.png"));
        }
    }
}

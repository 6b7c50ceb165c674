/*
 * Asks for one line of search text, with OK or Enter accepting and Cancel or Escape closing. The
 * caption bar's text, which the caller sets, is copied into the window title. When upper case is
 * on, every edit of the line is turned into capitals. On show, the window centres on the screen
 * and the line takes the focus.
 */
#include "workbench/dlgsearch.h"

#include "components/kitctrls.h"
#include "components/kitgrdcpt.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace r56 {

Tfsearch *fsearch = nullptr;

Tfsearch::Tfsearch(QWidget *parent) : platform::TForm(parent)
{
    // Points at the prompt built most recently; the destructor clears it only while it still
    // points at this one.
    fsearch = this;
    setObjectName(QStringLiteral("fsearch"));
    QFont f(QStringLiteral("細明體"));
    f.setPixelSize(15);
    setFont(f);
    setSystemMenu(false);
    setEscapeCloses(true);
    kittitle = new TKitGradientCaption(this);
    kittitle->setWindowCaptionStyle(Qt::white, QStringLiteral("新細明體"), Qt::black);
    // The prompt is titled by the search it asks for, which its caller sets
    // into the caption bar.
    connect(kittitle, &TKitGradientCaption::formCaptionChanged, this, &Tfsearch::setCaption);
    setClientSize(469, 73);

    QWidget *c = client();
    obj = new QLineEdit(c);
    obj->setObjectName(QStringLiteral("obj"));
    obj->setGeometry(12, 22, 281, 26);

    BitBtn1 = new TKitSpeedButton(c);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("確定(Confirmar)"));
    BitBtn1->setGeometry(304, 6, 154, 28);
    BitBtn1->setModalResult(platform::mrOk);
    BitBtn2 = new TKitSpeedButton(c);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setText(QStringLiteral("取消(Sair)"));
    BitBtn2->setGeometry(304, 38, 154, 28);
    BitBtn2->setModalResult(platform::mrCancel);
    setDefaultButton(BitBtn1);
}

Tfsearch::~Tfsearch()
{
    if (fsearch == this)
        fsearch = nullptr;
}

void Tfsearch::setUpperCase(bool on)
{
    // Removes every connection from obj to this form, so repeated calls never stack the upper-case
    // handler.
    obj->disconnect(this);
    if (!on)
        return;
    obj->setText(obj->text().toUpper());
    connect(obj, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Text already in capitals is left alone. Otherwise it is replaced and the cursor is put
        // back where it was, so typing in the middle does not jump to the end.
        const QString u = t.toUpper();
        if (u == t)
            return;
        const int pos = obj->cursorPosition();
        obj->setText(u);
        obj->setCursorPosition(pos);
    });
}

void Tfsearch::FormActivate() { obj->setFocus(Qt::OtherFocusReason); }

void Tfsearch::showEvent(QShowEvent *e)
{
    centerOnScreen();
    platform::TForm::showEvent(e);
    FormActivate();
}


} // namespace r56

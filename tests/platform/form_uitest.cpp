// The form base: modal results, closing, Escape and the title bar's room.
#include "platform/form.h"
#include "whenmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace r56::platform;

namespace {

void sendKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace

TEST(Form, ShowModalReturnsTheResultSetWhileShowing)
{
    TForm f;
    f.setClientSize(200, 100);
    auto *b = new QPushButton(f.client());
    QObject::connect(b, &QPushButton::clicked, [&] { f.setModalResult(mrYes); });
    r56::test::whenModal(&f, [b] { b->click(); });
    EXPECT_EQ(f.showModal(), mrYes);
    EXPECT_FALSE(f.isVisible());

    // A result left from the last run does not end the next one at once.
    r56::test::whenModal(&f, [&] {
        EXPECT_TRUE(f.isVisible());
        f.setModalResult(mrNo);
    });
    EXPECT_EQ(f.showModal(), mrNo);
}

TEST(Form, ClosingCancelsAndEscapeOnlyWhenAllowed)
{
    TForm f;
    f.setClientSize(200, 100);
    r56::test::whenModal(&f, [&] { f.close(); });
    EXPECT_EQ(f.showModal(), mrCancel);

    r56::test::whenModal(&f, [&] {
        sendKey(&f, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(f.isVisible());
        f.setModalResult(mrOk);
    });
    EXPECT_EQ(f.showModal(), mrOk);

    f.setEscapeCloses(true);
    r56::test::whenModal(&f, [&] { sendKey(&f, Qt::Key_Escape); });
    EXPECT_EQ(f.showModal(), mrCancel);
}

// Enter presses the default button the form names, or the push button that
// has the keyboard, and no other: not the first button of the form, nor one
// that had the keyboard before.
TEST(Form, EnterPressesTheNamedDefaultOrTheFocusedButtonOnly)
{
    TForm f;
    f.setClientSize(300, 100);
    auto *edit = new QLineEdit(f.client());
    QString pressed;
    const auto button = [&](const char *name, int x) {
        auto *b = new QPushButton(QString::fromLatin1(name), f.client());
        b->setGeometry(x, 50, 60, 30);
        QObject::connect(b, &QPushButton::clicked, [&pressed, name] { pressed += QLatin1String(name); });
        return b;
    };
    QPushButton *a = button("a", 10);
    QPushButton *b = button("b", 80);
    f.show();
    f.activateWindow();
    QApplication::processEvents();
    const auto enter = [&] {
        sendKey(QApplication::focusWidget() ? QApplication::focusWidget() : &f, Qt::Key_Return);
        QApplication::processEvents();
        const QString p = pressed;
        pressed.clear();
        return p;
    };
    edit->setFocus();
    EXPECT_EQ(enter(), QString()) << "the form names no default button";
    b->setFocus();
    EXPECT_EQ(enter(), QStringLiteral("b"));
    edit->setFocus();
    EXPECT_EQ(enter(), QString()) << "a button that had the keyboard is no default";
    a->setDefault(true);
    EXPECT_EQ(enter(), QStringLiteral("a"));
    b->setFocus();
    EXPECT_EQ(enter(), QStringLiteral("b"));
    f.hide();
}

// Enter on a button that has the keyboard presses it as Space does, whatever
// kind of button it is (the programs' own buttons are not Qt's push buttons);
// on a check box or a radio button it does not: the form's default button, if
// it names one, is pressed instead, as it is with the keyboard in an edit.
TEST(Form, EnterPressesTheButtonWithTheKeyboardOfAnyKind)
{
    enum Kind { Push, Tool, Check, Radio, Edit };
    struct Case
    {
        Kind focused;
        bool withDefault;
        const char *pressed; // by Enter: "f" the focused one, "d" the default
        bool toggled;        // whether Enter toggled a check box or radio
    } cases[] = {
        {Push, false, "f", false}, {Push, true, "f", false},   {Tool, false, "f", false},
        {Tool, true, "f", false},  {Check, false, "", false},  {Check, true, "d", false},
        {Radio, false, "", false}, {Radio, true, "d", false},  {Edit, false, "", false},
        {Edit, true, "d", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "focused kind " << c.focused << (c.withDefault ? ", with default" : ""));
        TForm f;
        f.setClientSize(400, 100);
        QString pressed;
        QAbstractButton *focused = nullptr;
        QWidget *focus = nullptr;
        switch (c.focused) {
        case Push: focused = new QPushButton(QStringLiteral("f"), f.client()); break;
        case Tool: focused = new QToolButton(f.client()); break;
        case Check: focused = new QCheckBox(QStringLiteral("f"), f.client()); break;
        case Radio: focused = new QRadioButton(QStringLiteral("f"), f.client()); break;
        case Edit: focus = new QLineEdit(f.client()); break;
        }
        if (focused) {
            focused->setGeometry(10, 10, 80, 30);
            focused->setFocusPolicy(Qt::StrongFocus);
            QObject::connect(focused, &QAbstractButton::clicked, [&pressed] { pressed += QLatin1Char('f'); });
            focus = focused;
        }
        auto *other = new QToolButton(f.client());
        other->setGeometry(200, 10, 80, 30);
        QObject::connect(other, &QAbstractButton::clicked, [&pressed] { pressed += QLatin1Char('d'); });
        if (c.withDefault)
            f.setDefaultButton(other);
        f.show();
        f.activateWindow();
        QApplication::processEvents();
        focus->setFocus();
        const bool checkedBefore = focused && focused->isChecked();
        sendKey(f.focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(pressed, QString::fromLatin1(c.pressed));
        if (focused && focused->isCheckable()) {
            EXPECT_EQ(focused->isChecked() != checkedBefore, c.toggled);
        }
        f.hide();
    }
}

TEST(Form, TitleBarTakesItsRoomAboveTheClientArea)
{
    TForm f;
    auto *bar = new QWidget(&f);
    // The bar arrives first, as the windows' constructors do it; the size is
    // not fixed until the client size is set.
    f.setTitleBar(bar, 22);
    f.resize(300, 200);
    EXPECT_EQ(f.size(), QSize(300, 200));
    EXPECT_EQ(f.clientSize(), QSize(300, 178));

    f.setClientSize(400, 178);
    EXPECT_EQ(f.size(), QSize(400, 200));
    EXPECT_EQ(f.client()->geometry(), QRect(0, 22, 400, 178));
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, 22));
}

TEST(TFormCentre, ATallWindowKeepsItsTopOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { int w, h; };
    const Case cases[] = {{200, 100}, {200, screen.height() + 300}, {screen.width() + 100, 100}};
    for (const Case &c : cases) {
        r56::platform::TForm f;
        f.setClientSize(c.w, c.h);
        f.centerOnScreen();
        EXPECT_GE(f.y(), screen.top()) << c.w << "x" << c.h;
        EXPECT_GE(f.x(), screen.left()) << c.w << "x" << c.h;
        if (c.h < screen.height() && c.w < screen.width()) {
            EXPECT_NEAR(f.geometry().center().y(), screen.center().y(), 1);
        }
    }
}

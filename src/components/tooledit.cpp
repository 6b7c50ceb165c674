/*
 * Implements a line edit with a button embedded at its right edge (TCustomComboEdit, with
 * TEditButton), an optional drop-down window (TPopupWindow), and file and folder edits built on
 * them. A button click travels embeddedClick, embeddedButtonClick, doButtonClick; subclasses
 * override the last to run their dialogs, and the base toggles an attached drop-down. While a
 * drop-down is shown, m_dropDownShown is set and an application-wide event filter is installed.
 * closeDropDown reads the popup's value, hides it, removes the filter and, when accepted, stores
 * the value as the text. The file and folder edits take dropped local files and run a QFileDialog
 * unless a static dialog hook replaces it.
 */
#include "components/tooledit.h"
#include "shared/showmsg.h"
#include <QCoreApplication>
#include <QMetaMethod>
#include <QTimer>
#include <QPointer>

#include "components/fileutil.h"
#include "components/kitstrutils.h"
#include "components/uiutils.h"
#include "platform/casefs.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>

namespace r56 {

namespace {

// The open-folder picture of the file and folder edits; fuchsia, the colour
// of the bottom-left pixel, shows the button through.
const char *const kFolderXpm[] = {
    "14 12 4 1",
    "  c #FF00FF",
    ". c #000000",
    "+ c #808080",
    "@ c #FFFFFF",
    "              ",
    "  ....        ",
    " .@@@@.       ",
    " .@+++......  ",
    " .@+++++++@.  ",
    " .@+..........",
    " .@.@@@@@@@@. ",
    " ..@@@@@@@@.  ",
    " ..@@@@@@@@.  ",
    " .@@@@@@@@.   ",
    " ..........   ",
    "              ",
};

const QImage &folderImage()
{
    // Built once on first use from the XPM data and converted to RGB32; the static lives as long
    // as the program, so the returned reference stays valid.
    static const QImage img = QImage(kFolderXpm).convertToFormat(QImage::Format_RGB32);
    return img;
}

// The small arrow of a combo box.
QPixmap comboArrowGlyph()
{
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Row r paints columns r through 6-r in image row r+1, giving 7, 5, 3 and 1 black pixels under
    // an all-white top row.
    for (int row = 0; row < 4; ++row)
        for (int x = row; x < 7 - row; ++x)
            img.setPixel(x, row + 1, qRgb(0, 0, 0));
    return QPixmap::fromImage(img);
}

bool isQtMaskSpecial(QChar c)
{
    // These characters have a meaning in a QLineEdit input mask; inputMaskFromEditMask puts a
    // backslash before any of them that is meant as a literal.
    return QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}").contains(c);
}

bool canTakeFocus(const QWidget *w)
{
    // Checked before setFocus calls in this file, so a hidden, disabled or no-focus widget is not
    // given the focus.
    return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

// ---------------------------------------------------------------- TEditButton

TEditButton::TEditButton(TCustomComboEdit *edit, QWidget *parent)
    : TKitSpeedButton(parent), m_edit(edit)
{
    // A press that closed an open drop-down marks its click to be swallowed, so the same press
    // does not reopen the drop-down through doButtonClick.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_skipNextClick) {
            m_skipNextClick = false;
            return;
        }
        emit embeddedClick();
    });
}

void TEditButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // Decided at press time, before the drop-down closes; the clicked signal only comes later,
        // on release.
        m_skipNextClick = m_edit->isDropDownShown();
        // An open drop-down is closed with acceptance; otherwise an edit that takes tab focus and
        // lacks it is focused first.
        if (m_skipNextClick)
            m_edit->closeDropDown(true);
        else if ((m_edit->focusPolicy() & Qt::TabFocus) && canTakeFocus(m_edit) && !m_edit->hasFocus())
            m_edit->setFocus(Qt::MouseFocusReason);
    }
    TKitSpeedButton::mousePressEvent(e);
}

void TEditButton::paintEvent(QPaintEvent *e)
{
    TKitSpeedButton::paintEvent(e);
    // A pressed button keeps the base class look; only the raised one gets the two joining lines.
    if (isDown())
        return;
    // Joins the button to the edit's sunken frame on its left side.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Button));
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(1, 1, 1, height() - 2);
}

// --------------------------------------------------------------- TPopupWindow

TPopupWindow::TPopupWindow(TCustomComboEdit *ownerEdit)
    : QWidget(ownerEdit, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                             | Qt::WindowStaysOnTopHint),
      m_ownerEdit(ownerEdit)
{
    // With no focus and shown without activation, the popup leaves the keyboard focus in the edit
    // while it is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    hide();
}

void TPopupWindow::closeWindow(bool accept)
{
    // The owner edit installs this callback in setDropDown; without one, closing from the popup
    // does nothing.
    if (onDropDownClose)
        onDropDownClose(this, accept);
}

void TPopupWindow::showAt(const QPoint &origin)
{
    move(origin);
    show();
    raise();
}

void TPopupWindow::hideWindow() { hide(); }

void TPopupWindow::mouseReleaseEvent(QMouseEvent *e)
{
    // A release inside the popup's rectangle accepts; one that lands outside it closes unaccepted.
    if (e->button() == Qt::LeftButton)
        closeWindow(rect().contains(e->position().toPoint()));
}

void TPopupWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Adjusted by -1 so the one-pixel outline lies fully inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ----------------------------------------------------------- TCustomComboEdit

int TCustomComboEdit::shortCutOf(int key, Qt::KeyboardModifiers mods)
{
    // Turns a Qt key and modifiers into one integer compared with m_clickKey: letters, digits and
    // F1 to F24 map by offset, a fixed set of other keys by table, and any other key returns -1.
    // Example: Ctrl+Shift+B gives 0x42 | 0x2000 | 0x4000 = 0x6042.
    int vk = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = 0x41 + (key - Qt::Key_A);
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = 0x30 + (key - Qt::Key_0);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else {
        switch (key) {
        case Qt::Key_Backspace: vk = 0x08; break;
        case Qt::Key_Tab: vk = 0x09; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = 0x0D; break;
        case Qt::Key_Escape: vk = 0x1B; break;
        case Qt::Key_Space: vk = 0x20; break;
        case Qt::Key_PageUp: vk = 0x21; break;
        case Qt::Key_PageDown: vk = 0x22; break;
        case Qt::Key_End: vk = 0x23; break;
        case Qt::Key_Home: vk = 0x24; break;
        case Qt::Key_Left: vk = 0x25; break;
        case Qt::Key_Up: vk = 0x26; break;
        case Qt::Key_Right: vk = 0x27; break;
        case Qt::Key_Down: vk = 0x28; break;
        case Qt::Key_Insert: vk = 0x2D; break;
        case Qt::Key_Delete: vk = 0x2E; break;
        default: return -1;
        }
    }
    // Modifier bits are ORed onto the key code; modifiers other than Shift, Control and Alt are
    // ignored.
    if (mods & Qt::ShiftModifier)
        vk |= 0x2000;
    if (mods & Qt::ControlModifier)
        vk |= 0x4000;
    if (mods & Qt::AltModifier)
        vk |= 0x8000;
    return vk;
}

TCustomComboEdit::TCustomComboEdit(QWidget *parent) : QLineEdit(parent)
{
    // The button lives in a host widget at the edit's right edge; placeButton sizes the host and
    // stretches the button over it, starting at 21 by 17.
    m_buttonHost = new QWidget(this);
    m_buttonHost->setCursor(Qt::ArrowCursor);
    m_buttonHost->resize(21, 17);
    m_button = new TEditButton(this, m_buttonHost);
    m_button->setGeometry(0, 0, 21, 17);
    connect(m_button, &TEditButton::embeddedClick, this, &TCustomComboEdit::embeddedButtonClick);
    // Every text change, typed or set in code, passes through changeNotification, which routes it
    // to an open drop-down or emits change.
    connect(this, &QLineEdit::textChanged, this, [this] { changeNotification(); });
    // minimumHeight() here is the class's own computed height (line height plus frame), which
    // hides QWidget's getter.
    setMinimumHeight(minimumHeight());
    resize(121, 21);
    placeButton();
}

TCustomComboEdit::~TCustomComboEdit()
{
    // The button's connections to this edit are cut first, so none of its signals reaches the edit
    // while it is being destroyed.
    disconnect(m_button, nullptr, this, nullptr);
    // The application filter is only installed while a drop-down is shown, so only then is there
    // one to remove.
    if (m_dropDownShown)
        qApp->removeEventFilter(this);
}

int TCustomComboEdit::buttonWidth() const { return m_button->width(); }

void TCustomComboEdit::setButtonWidth(int width)
{
    // Negative widths count as zero; a width equal to the current one, or not smaller than the
    // edit itself, changes nothing.
    width = qMax(0, width);
    if (width == buttonWidth() || width >= this->width())
        return;
    m_button->resize(width, m_button->height());
    // A button under 2 pixels wide is hidden together with its host.
    m_buttonHost->setVisible(width >= 2);
    placeButton();
    // Rebuilt after resizing because the ellipsis glyph's width follows the button width.
    rebuildGlyph();
}

QString TCustomComboEdit::buttonHint() const { return m_button->toolTip(); }
void TCustomComboEdit::setButtonHint(const QString &hint) { m_button->setToolTip(hint); }

void TCustomComboEdit::setDirectInput(bool on)
{
    m_directInput = on;
    applyReadOnly();
}

void TCustomComboEdit::setReadOnly(bool on)
{
    if (on == m_readOnly)
        return;
    m_readOnly = on;
    applyReadOnly();
}

void TCustomComboEdit::paste()
{
    // Paste and cut act only with direct input on and with neither the edit's own read-only flag
    // nor the line edit's set, so text locked by an open drop-down is also kept.
    if (m_directInput && !readOnly() && !QLineEdit::isReadOnly())
        QLineEdit::paste();
}

void TCustomComboEdit::cut()
{
    if (m_directInput && !readOnly() && !QLineEdit::isReadOnly())
        QLineEdit::cut();
}

void TCustomComboEdit::applyReadOnly()
{
    // Three causes make the inner line edit read-only: the edit's read-only flag, direct input
    // being off, and text locked by an open drop-down; clearing one leaves the others in force.
    QLineEdit::setReadOnly(readOnly() || !m_directInput || m_textLocked);
}

void TCustomComboEdit::setTextAlignment(Qt::Alignment a)
{
    // Only the horizontal part is stored; vertical centring is always added when it is applied.
    a &= Qt::AlignHorizontal_Mask;
    if (a == m_textAlignment)
        return;
    m_textAlignment = a;
    setAlignment(a | Qt::AlignVCenter);
}

QPixmap TCustomComboEdit::glyph() const { return m_button->glyph(); }

void TCustomComboEdit::setGlyph(const QPixmap &glyph)
{
    m_button->setGlyph(glyph);
    m_glyphKind = gkCustom;
}

int TCustomComboEdit::numGlyphs() const { return m_button->numGlyphs(); }

void TCustomComboEdit::setNumGlyphs(int n)
{
    // Drop-down and ellipsis glyphs are single images and the default glyph uses
    // m_defaultNumGlyphs, whatever n is; only a custom glyph takes the given count.
    switch (m_glyphKind) {
    case gkDropDown:
    case gkEllipsis: n = 1; break;
    case gkDefault: n = m_defaultNumGlyphs; break;
    case gkCustom: break;
    }
    m_button->setNumGlyphs(n);
}

void TCustomComboEdit::setGlyphKind(TGlyphKind kind)
{
    if (kind == m_glyphKind)
        return;
    m_glyphKind = kind;
    rebuildGlyph();
    // A default glyph widens the button to one image's width plus 6 when that is wider than now;
    // qMax guards a zero count. Example: a 28-pixel strip of 2 images asks for 20. A drop-down
    // glyph takes the style's scroll bar width.
    if (kind == gkDefault && !glyph().isNull())
        setButtonWidth(qMax(glyph().width() / qMax(1, numGlyphs()) + 6, buttonWidth()));
    else if (kind == gkDropDown)
        setButtonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void TCustomComboEdit::rebuildGlyph()
{
    switch (m_glyphKind) {
    case gkDefault: {
        bool freeAfterUse = false;
        m_button->setGlyph(defaultGlyphBitmap(freeAfterUse));
        m_button->setNumGlyphs(m_defaultNumGlyphs);
        break;
    }
    case gkDropDown:
        m_button->setGlyph(comboArrowGlyph());
        m_button->setNumGlyphs(1);
        break;
    case gkEllipsis:
        m_button->setGlyph(makeEllipsisGlyph(buttonWidth()));
        m_button->setNumGlyphs(1);
        break;
    case gkCustom:
        break;
    }
}

QPixmap TCustomComboEdit::makeEllipsisGlyph(int buttonWidth)
{
    // The glyph is the button width minus 6, at least 1, and 4 rows high; each of the three 2x2
    // dots fills rows 1 and 2.
    const int w = qMax(1, buttonWidth - 6);
    QImage img(w, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The gap is half the spare width bounded to 1..3, and start centres the dots and gaps.
    // Example: a 21-pixel button gives w 15, gap 3, start 1, dots at x 1, 6 and 11.
    const int gap = qBound(1, (w - 6) / 2, 3);
    const int start = (w - 6 - 2 * gap) / 2;
    for (int dot = 0; dot < 3; ++dot) {
        const int x0 = start + dot * (gap + 2);
        for (int x = x0; x < x0 + 2; ++x)
            for (int y = 1; y < 3; ++y)
                if (x >= 0 && x < w)
                    img.setPixel(x, y, qRgb(0, 0, 0));
    }
    return QPixmap::fromImage(img);
}

QPixmap TCustomComboEdit::defaultGlyphBitmap(bool &freeAfterUse)
{
    // The base edit has no default picture; TFileDirEdit overrides this with the folder image.
    freeAfterUse = false;
    return {};
}

// Converts a mask written as mask;literals;blank into a Qt input mask ending in ;blank. Only the
// first field is converted; of the rest only the first character of the blank field is used, '_'
// when it is missing or empty.
QString TCustomComboEdit::inputMaskFromEditMask(const QString &mask, QChar dateSeparator)
{
    if (mask.isEmpty())
        return {};
    // The fields: the mask, whether literals are kept, the blank character.
    QString body;
    QChar blank = QLatin1Char('_');
    qsizetype i = 0;
    for (; i < mask.size(); ++i) {
        // A backslash and its following character are copied as a pair, so an escaped ';' does not
        // end the mask field.
        if (mask.at(i) == QLatin1Char('\\') && i + 1 < mask.size()) {
            body += mask.at(i);
            body += mask.at(++i);
        } else if (mask.at(i) == QLatin1Char(';')) {
            break;
        } else {
            body += mask.at(i);
        }
    }
    if (i < mask.size()) {
        const QStringList rest = mask.mid(i + 1).split(QLatin1Char(';'));
        // rest.at(0), the literals field, plays no part in the converted mask.
        if (rest.size() >= 2 && !rest.at(1).isEmpty())
            blank = rest.at(1).at(0);
    }
    QString out;
    for (qsizetype k = 0; k < body.size(); ++k) {
        const QChar c = body.at(k);
        // Digit and letter codes are rewritten into Qt's: '0' becomes Qt's '9' (digit required)
        // and '9' Qt's '0' (digit permitted); L/l become A/a, A/a become N/n, C/c become X/x.
        switch (c.unicode()) {
        case '!': break; // blanks lead; Qt keeps positions as they are
        case '>': out += QLatin1Char('>'); break;
        case '<':
            // "<>" together becomes Qt's '!', which ends case conversion; a lone '<' stays
            // lower-case conversion.
            if (k + 1 < body.size() && body.at(k + 1) == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++k;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '#': out += QLatin1Char('#'); break;
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        // '_' is written as a literal space position in the Qt mask.
        case '_': out += QLatin1Char(' '); break;
        case '/':
        case '\\': {
            // '/' is replaced by the date separator given; a backslash takes its next character as
            // a literal, or itself when it is last. Example: "00/00" with '.' gives "99.99;_".
            const QChar lit = c == QLatin1Char('/') ? dateSeparator
                                                    : (k + 1 < body.size() ? body.at(++k) : c);
            if (isQtMaskSpecial(lit))
                out += QLatin1Char('\\');
            out += lit;
            break;
        }
        default:
            // Any other character is a literal; one Qt would read as a mask code, such as 'H' or
            // 'd', gets a backslash, so "H" becomes "\H".
            if (isQtMaskSpecial(c))
                out += QLatin1Char('\\');
            out += c;
            break;
        }
    }
    return out + QLatin1Char(';') + blank;
}

void TCustomComboEdit::setEditMask(const QString &mask)
{
    m_editMask = mask;
    // The original mask is kept in m_editMask; the line edit gets the converted one, built with
    // the separator's default argument.
    setInputMask(inputMaskFromEditMask(mask));
}

int TCustomComboEdit::textLineHeight() const
{
    // The smaller line height of the application font and the edit's own font.
    return qMin(QFontMetrics(QApplication::font()).height(), fontMetrics().height());
}

int TCustomComboEdit::minimumHeight() const
{
    // Line height plus 4 * 1 + 1 pixels; a 13-pixel line gives 18.
    return textLineHeight() + 4 * 1 + 1;
}

void TCustomComboEdit::placeButton()
{
    const int w = m_button->width();
    // With a frame the host sits 2 pixels in from right, top and bottom; without, it fills the
    // right edge at full height. Example: a 121x21 framed edit with a 21-pixel button puts the
    // host at (98, 2), 21x17.
    if (hasFrame())
        m_buttonHost->setGeometry(width() - w - 2, 2, w, height() - 4);
    else
        m_buttonHost->setGeometry(width() - w, 0, w, height());
    m_button->setGeometry(0, 0, w, m_buttonHost->height());
    limitTextRect();
}

void TCustomComboEdit::limitTextRect()
{
    // The text never runs under the button.
    setTextMargins(0, 0, m_buttonHost->width() + 2, 0);
}

void TCustomComboEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    // Too low a height is raised; that resize produces another resizeEvent, which places the
    // button, so this pass returns early.
    if (height() < minimumHeight()) {
        resize(width(), minimumHeight());
        return;
    }
    placeButton();
}

void TCustomComboEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // A new font changes the line height and hence the minimum height; the button itself is
        // moved only on the next resize.
        setMinimumHeight(minimumHeight());
        limitTextRect();
    } else if (e->type() == QEvent::EnabledChange) {
        // The button follows the edit's enabled state.
        m_button->setEnabled(isEnabled());
    }
}

void TCustomComboEdit::changeNotification()
{
    // While a drop-down is shown, text changes go to it through dropDownChanged and change is not
    // emitted.
    if (isDropDownShown())
        dropDownChanged();
    else
        emit change();
}

void TCustomComboEdit::embeddedButtonClick()
{
    // A read-only edit ignores both button clicks and the click shortcut.
    if (readOnly())
        return;
    doButtonClick();
}

void TCustomComboEdit::doButtonClick()
{
    // buttonClick comes first; file and folder edits call this before running their dialogs.
    emit buttonClick();
    if (m_dropDown) {
        if (m_dropDownShown)
            closeDropDown(true);
        else
            showDropDown(true);
    }
}

void TCustomComboEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    // Enter closes an open drop-down accepting its value and Escape closes it without; the key is
    // consumed so no window button acts on it too.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        if (isDropDownShown()) {
            closeDropDown(key != Qt::Key_Escape);
            e->accept();
            return;
        }
        // The line edit leaves Enter and Escape to the window, whose default
        // or cancel button acts; no line break ever reaches the text.
        QLineEdit::keyPressEvent(e);
        return;
    }
    // The keypad flag is stripped so keypad keys match the same shortcut; a zero-width button
    // switches the shortcut off.
    if (shortCutOf(key, e->modifiers() & ~Qt::KeypadModifier) == m_clickKey && buttonWidth() > 0) {
        embeddedButtonClick();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TCustomComboEdit::mousePressEvent(QMouseEvent *e)
{
    // With a drop-down attached, a left press first takes the focus; if the focus could not be had
    // the press is dropped, and an open drop-down closes unaccepted before the line edit handles
    // it.
    if (m_dropDown && e->button() == Qt::LeftButton) {
        if (canTakeFocus(this))
            setFocus(Qt::MouseFocusReason);
        if (!hasFocus())
            return;
        if (m_dropDownShown)
            closeDropDown(false);
    }
    QLineEdit::mousePressEvent(e);
}

void TCustomComboEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_hasFocus = true;
    const Qt::FocusReason r = e->reason();
    // Select-all on entry happens only for keyboard and programmatic focus, so a mouse click keeps
    // its caret; without direct input any selection is cleared.
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason
        || r == Qt::OtherFocusReason) {
        if (m_autoSelect)
            selectAllText();
        if (!m_directInput)
            deselect();
    }
}

void TCustomComboEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    m_hasFocus = false;
    // The focus is going elsewhere: close without pulling it back.
    m_losingFocus = true;
    closeDropDown(false);
    m_losingFocus = false;
}

void TCustomComboEdit::refuseExit(const QString &message)
{
    selectAllText();
    // The message and the focus come back once the focus change is over, so
    // that no modal window runs inside it.
    QPointer<TCustomComboEdit> self(this);
    // The QPointer makes the deferred call do nothing if the edit has been destroyed; a hidden
    // edit is also skipped.
    QTimer::singleShot(0, this, [self, message] {
        if (!self || !self->isVisible())
            return;
        if (self->isEnabled())
            self->setFocus(Qt::OtherFocusReason);
        self->selectAllText();
        // A connected exitRefused slot receives the message in place of the standard message box.
        if (self->isSignalConnected(QMetaMethod::fromSignal(&TCustomComboEdit::exitRefused)))
            emit self->exitRefused(message);
        else
            msgbox(message, QCoreApplication::applicationName(), mbOk);
    });
}

void TCustomComboEdit::selectAllText()
{
    // No selection without direct input, matching focusInEvent.
    if (m_directInput)
        selectAll();
}

void TCustomComboEdit::setDropDown(TPopupWindow *popup)
{
    m_dropDown = popup;
    // A close started from the popup itself runs through closeDropDown, exactly as one from the
    // edit.
    if (popup)
        popup->onDropDownClose = [this](TPopupWindow *, bool accept) { closeDropDown(accept); };
}

void TCustomComboEdit::syncDropDownShown()
{
    // Re-read from the popup's visibility; storeDropDownValue calls this once the popup is hidden.
    m_dropDownShown = m_dropDown && m_dropDown->isVisible();
}

// Below the edit, or above it when the popup would pass the screen bottom; left-aligned unless
// right alignment is asked or the popup would pass the right edge, then clamped to the screen.
// Example: edit at (900, 700) 100x21, popup 200x100, screen 1024x768 gives (800, 600).
QPoint TCustomComboEdit::dropDownOrigin(const QRect &edit, const QSize &popup, const QRect &screen,
                                        TPopupAlign align)
{
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    int y = edit.y() + edit.height();
    if (y + popup.height() > screenBottom)
        y = edit.y() - popup.height();
    int x = edit.x();
    if (align == epaRight) {
        x = edit.x() - (popup.width() - edit.width());
        if (x < screen.x())
            x = edit.x();
    } else if (x + popup.width() > screenRight) {
        x = edit.x() - (popup.width() - edit.width());
    }
    if (x < screen.x())
        x = screen.x();
    else if (x + popup.width() > screenRight)
        x = screenRight - popup.width();
    return {x, y};
}

void TCustomComboEdit::showDropDown(bool lockText)
{
    if (!m_dropDown || readOnly() || m_dropDownShown)
        return;
    const QRect editRect(mapToGlobal(QPoint(0, 0)), size());
    const QScreen *s = screen();
    // With no screen, a 1024x768 rectangle at the origin is assumed.
    const QRect screenRect = s ? s->geometry() : QRect(QPoint(0, 0), QSize(1024, 768));
    const QPoint origin = dropDownOrigin(editRect, m_dropDown->size(), screenRect, m_popupAlign);
    // Empty text is sent to the popup as a null QVariant, any other text as a string.
    writeDropDownValue(text().isEmpty() ? QVariant() : QVariant(text()));
    if (canTakeFocus(this))
        setFocus(Qt::OtherFocusReason);
    showDropDownAt(origin);
    m_dropDownShown = true;
    // The application-wide filter lets eventFilter see presses on other widgets while the popup is
    // open; lockText keeps the text read-only until closeDropDown.
    qApp->installEventFilter(this);
    if (lockText) {
        m_textLocked = true;
        applyReadOnly();
    }
}

void TCustomComboEdit::showDropDownAt(const QPoint &origin)
{
    if (m_dropDown)
        m_dropDown->showAt(origin);
}

void TCustomComboEdit::hideDropDown()
{
    if (m_dropDown)
        m_dropDown->hideWindow();
}

void TCustomComboEdit::closeDropDown(bool accept)
{
    if (!m_dropDown || !m_dropDownShown)
        return;
    // The flag stays true through the body, so storeDropDownValue's setText still reaches
    // dropDownChanged; the guard clears it on every way out, an exception included.
    struct Done {
        TCustomComboEdit *e;
        ~Done() { e->m_dropDownShown = false; }
    } done{this};
    // Any mouse grab is released before the popup hides, so no widget keeps the mouse afterwards.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Read before the popup is hidden.
    QVariant value = readDropDownValue();
    hideDropDown();
    qApp->removeEventFilter(this);
    if (!m_losingFocus && canTakeFocus(this))
        setFocus(Qt::OtherFocusReason);
    m_textLocked = false;
    applyReadOnly();
    update();
    // Stored only when accepted, when canAcceptDropDownValue passes (it may alter the value
    // through its reference) and editCanModify allows; the text is selected only when the edit has
    // focus.
    if (accept && canAcceptDropDownValue(value) && editCanModify()) {
        storeDropDownValue(value);
        if (m_hasFocus)
            selectAll();
    }
}

// The base accepts every value; the reference lets overrides adjust it.
bool TCustomComboEdit::canAcceptDropDownValue(QVariant &) { return true; }

void TCustomComboEdit::storeDropDownValue(const QVariant &value)
{
    const QString v = value.toString();
    // Unchanged text sets neither the modified flag nor fires a change.
    if (text() == v)
        return;
    setText(v); // an open drop-down takes this change (dropDownChanged)
    setModified(true);
    // Re-read from the now hidden popup, so the flag is clear before fireChange runs.
    syncDropDownShown();
    fireChange();
}

void TCustomComboEdit::writeDropDownValue(const QVariant &value)
{
    if (m_dropDown)
        m_dropDown->writeValue(value);
}

QVariant TCustomComboEdit::readDropDownValue()
{
    // Without a popup the value is an empty string.
    return m_dropDown ? m_dropDown->readValue() : QVariant(QString());
}

bool TCustomComboEdit::ownsWidget(QObject *o) const
{
    // Walks the parent chain, so the edit, its button host and button, and a popup created with
    // this edit as parent all count as its own.
    for (QWidget *w = qobject_cast<QWidget *>(o); w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool TCustomComboEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Another control takes the mouse: an open drop-down closes, unaccepted.
    if (m_dropDownShown && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && !ownsWidget(watched))
        closeDropDown(false);
    return QLineEdit::eventFilter(watched, event);
}

QPoint TCustomComboEdit::textMarginsPoint() const
{
    // x is the left text margin plus frame plus 2; y is the frame width, used as the inset on all
    // four sides.
    const int frame = hasFrame() ? 2 : 0;
    return {textMargins().left() + frame + 2, frame};
}

// Example of right alignment: width 121, button 21, text 40 plus 1 for the button, left margin 0
// giving m.x 4, so left = 121 - 21 - 41 - 4 - 2 = 53. With the drop-down shown the text always
// starts at m.x.
bool TCustomComboEdit::paintUnfocusedText(const QString &text, Qt::Alignment alignment,
                                          bool standardPaint)
{
    if (standardPaint)
        return false;
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    const QPoint m = textMarginsPoint();
    int w = fontMetrics().horizontalAdvance(text);
    int left = m.x();
    if (!isDropDownShown()) {
        if (buttonWidth() > 0)
            ++w;
        if (alignment & Qt::AlignRight)
            left = width() - buttonWidth() - w - m.x() - 2;
        else if (alignment & Qt::AlignHCenter)
            left = (width() - buttonWidth() - w) / 2;
    }
    const QRect r = rect().adjusted(m.y(), m.y(), -m.y(), -m.y());
    p.setClipRect(r);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(QRect(left, r.top(), r.right() - left, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return true;
}

// ------------------------------------------------------------ name helpers

QString ClipName(const QString &s)
{
    // A name that could not be looked at may be a file: kept whole.
    if (!s.isEmpty()) {
        // A name that exists as a file, or whose lookup failed, is returned whole; any other, and
        // the empty string, goes to CommandTokenAt for its token at 0.
        const platform::Presence there = platform::resolveCaseBlind(s).presence();
        if (there.isFile() || there.failed())
            return s;
    }
    return CommandTokenAt(s, 0);
}

QString QuoteBlanks(const QString &s)
{
    // A name with a blank is quoted unless it already starts with a quote: my file.txt becomes "my
    // file.txt".
    if (s.contains(QLatin1Char(' ')) && !s.startsWith(QLatin1Char('"')))
        return QLatin1Char('"') + s + QLatin1Char('"');
    return s;
}

// ---------------------------------------------------------------- TFileDirEdit

TFileDirEdit::TFileDirEdit(QWidget *parent) : TCustomComboEdit(parent)
{
    // Inside this constructor the virtual call reaches TFileDirEdit's defaultGlyphBitmap, so the
    // folder picture is set and the button widened to fit it.
    setGlyphKind(gkDefault);
}

QPixmap TFileDirEdit::defaultGlyphBitmap(bool &freeAfterUse)
{
    freeAfterUse = false;
    return QPixmap::fromImage(folderImage());
}

void TFileDirEdit::setAcceptFiles(bool on) { m_acceptFiles = on; }

void TFileDirEdit::beforeDialog(QString &name, bool &action)
{
    if (onBeforeDialog)
        onBeforeDialog(this, name, action);
}

void TFileDirEdit::afterDialog(QString &name, bool &action)
{
    if (onAfterDialog)
        onAfterDialog(this, name, action);
}

void TFileDirEdit::addFolderToText(const QString &folder)
{
    // Empty text or single names: replaced; otherwise appended after a ';'.
    if (text().isEmpty() || !m_multipleNames)
        setText(folder);
    else
        setText(text() + QLatin1Char(';') + folder);
}

void TFileDirEdit::takeDroppedFiles(const QStringList &names)
{
    if (names.isEmpty())
        return;
    // The name list is emptied on each drop; with single names only the first dropped name is
    // taken.
    clearNameList();
    for (const QString &name : names) {
        // A name the edit refuses is passed over: the drop must not end in an
        // exception inside the event loop.
        try {
            takeDroppedName(name);
        } catch (const EComboEditError &) {
        }
        if (!m_multipleNames)
            break;
    }
    // dropFiles is emitted even when every dropped name was refused.
    emit dropFiles();
}

namespace {
// Only local file URLs are kept, converted to native separators.
QStringList localFilesOf(const QMimeData *mime)
{
    QStringList names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl &u : mime->urls())
        if (u.isLocalFile())
            names << QDir::toNativeSeparators(u.toLocalFile());
    return names;
}
} // namespace

// True when the drag carries local files, after accepting or ignoring it by m_acceptFiles; false
// leaves any other drag to the line edit.
bool TFileDirEdit::answerFileDrag(QDragMoveEvent *e) const
{
    if (localFilesOf(e->mimeData()).isEmpty())
        return false;
    if (m_acceptFiles)
        e->acceptProposedAction();
    else
        e->ignore();
    return true;
}

void TFileDirEdit::dragEnterEvent(QDragEnterEvent *e)
{
    if (!answerFileDrag(e))
        TCustomComboEdit::dragEnterEvent(e);
}

void TFileDirEdit::dragMoveEvent(QDragMoveEvent *e)
{
    if (!answerFileDrag(e))
        TCustomComboEdit::dragMoveEvent(e);
}

void TFileDirEdit::dropEvent(QDropEvent *e)
{
    const QStringList names = localFilesOf(e->mimeData());
    if (!names.isEmpty()) {
        if (m_acceptFiles) {
            takeDroppedFiles(names);
            e->acceptProposedAction();
        } else {
            e->ignore();
        }
        return;
    }
    TCustomComboEdit::dropEvent(e);
}

// --------------------------------------------------------------- TFilenameEdit

namespace {
TFilenameEdit::DialogHook &fileDialogHook()
{
    static TFilenameEdit::DialogHook hook;
    return hook;
}
TDirectoryEdit::DialogHook &dirDialogHook()
{
    static TDirectoryEdit::DialogHook hook;
    return hook;
}
} // namespace

TFilenameEdit::DialogHook TFilenameEdit::setDialogHook(DialogHook hook)
{
    // Returns the hook in place before, so a caller can restore it; the hook is shared by every
    // filename edit, and an empty one lets executeDialog use QFileDialog.
    DialogHook old = std::move(fileDialogHook());
    fileDialogHook() = std::move(hook);
    return old;
}

TFilenameEdit::TFilenameEdit(QWidget *parent) : TFileDirEdit(parent) {}

QString TFilenameEdit::fileName() const { return ClipName(text()); }

void TFilenameEdit::setFileName(const QString &name)
{
    // Validated on the clipped name, but the whole given text is stored, quoted when it has
    // blanks; the exception is what takeDroppedFiles passes over.
    if (!name.isEmpty() && !IsValidFileName(ClipName(name)))
        throw EComboEditError(QStringLiteral("Invalid file name - %1").arg(name));
    setText(QuoteBlanks(name));
    clearNameList();
}

void TFilenameEdit::setDialogOptions(TOpenOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    // Multiple names follow ofAllowMultiSelect; turning it off drops any collected names.
    m_multipleNames = options.testFlag(ofAllowMultiSelect);
    if (!m_multipleNames)
        clearNameList();
}

QString TFilenameEdit::longFileName() const { return LongNameOfEntry(fileName()); }
QString TFilenameEdit::shortFileName() const { return ShortNameOfEntry(fileName()); }

void TFilenameEdit::takeDroppedName(const QString &name)
{
    if (!m_multipleNames) {
        setFileName(name);
        return;
    }
    // In multiple-name mode the text shows the first dropped name and every name goes into
    // m_files.
    if (m_files.isEmpty())
        setFileName(name);
    m_files << name;
}

// Example: "Text (*.txt)|*.txt|All (*.*)|*.*" gives "Text (*.txt *.TXT)" and "All (*)": the
// description loses its own parentheses, each pattern adds its upper and lower case forms once,
// and *.* becomes *. An unpaired trailing part is ignored.
QStringList TFilenameEdit::nameFiltersOf(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i).trimmed();
        // "All files (*.*)": the patterns follow in our own parentheses.
        if (desc.endsWith(QLatin1Char(')'))) {
            const qsizetype open = desc.lastIndexOf(QLatin1Char('('));
            if (open > 0)
                desc = desc.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString &p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pat = p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed();
            for (const QString &v : {pat, pat.toUpper(), pat.toLower()})
                if (!patterns.contains(v))
                    patterns << v;
        }
        out << desc + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

bool TFilenameEdit::executeDialog(QString &fileName)
{
    // An installed hook replaces the dialog completely; its result and name are taken as they are.
    if (const DialogHook &hook = fileDialogHook())
        return hook(*this, fileName);
    QFileDialog dlg(window(), m_title);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (m_dialogKind == dkSave || m_dialogKind == dkSavePicture) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!m_options.testFlag(ofOverwritePrompt))
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(m_multipleNames ? QFileDialog::ExistingFiles
                        : m_options.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    }
    const QStringList filters = nameFiltersOf(m_filter);
    dlg.setNameFilters(filters);
    // m_filterIndex counts from 1; a value out of range leaves the dialog's first filter.
    if (m_filterIndex >= 1 && m_filterIndex <= filters.size())
        dlg.selectNameFilter(filters.at(m_filterIndex - 1));
    if (FolderExists(m_initialDir))
        dlg.setDirectory(platform::resolveCaseBlind(m_initialDir).path);
    if (!m_defaultExt.isEmpty())
        dlg.setDefaultSuffix(m_defaultExt);
    if (!fileName.isEmpty())
        dlg.selectFile(platform::resolveCaseBlind(fileName).path);
    // Cancel or an empty selection returns false with fileName untouched.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QStringList chosen = dlg.selectedFiles();
    fileName = QDir::toNativeSeparators(chosen.constFirst());
    if (m_multipleNames) {
        m_files.clear();
        for (const QString &f : chosen)
            m_files << QDir::toNativeSeparators(f);
    }
    // The filter last chosen is remembered for next time, counting from 1.
    const qsizetype idx = filters.indexOf(dlg.selectedNameFilter());
    if (idx >= 0)
        m_filterIndex = int(idx) + 1;
    return true;
}

void TFilenameEdit::doButtonClick()
{
    // The base emits buttonClick, and toggles a drop-down if attached, before the dialog runs.
    TFileDirEdit::doButtonClick();
    QString name = ClipName(text());
    bool action = true;
    beforeDialog(name, action);
    if (!action)
        return;
    // A valid name's existing folder becomes the start folder, and a name without a valid bare
    // file part is cleared so only the folder is preset; an invalid name leaves the previous
    // m_dialogFileName in use.
    if (IsValidFileName(name)) {
        const QString folder = ExtractFilePath(name);
        if (FolderExists(folder))
            m_initialDir = folder;
        const QString bare = ExtractFileName(name);
        if (bare.isEmpty() || !IsValidFileName(bare))
            name.clear();
        m_dialogFileName = name;
    }
    QString chosen = m_dialogFileName;
    action = executeDialog(chosen);
    if (action) {
        m_dialogFileName = chosen;
        name = chosen;
    }
    // The focus comes back after the dialog; afterDialog may still change the name or cancel.
    if (canTakeFocus(this))
        setFocus(Qt::OtherFocusReason);
    afterDialog(name, action);
    if (action) {
        setText(QuoteBlanks(name));
        // The next dialog starts in the folder of m_dialogFileName.
        m_initialDir = ExtractFilePath(m_dialogFileName);
    }
}

// -------------------------------------------------------------- TDirectoryEdit

TDirectoryEdit::DialogHook TDirectoryEdit::setDialogHook(DialogHook hook)
{
    DialogHook old = std::move(dirDialogHook());
    dirDialogHook() = std::move(hook);
    return old;
}

TDirectoryEdit::TDirectoryEdit(QWidget *parent) : TFileDirEdit(parent) {}

// In multiple-name mode the text is split at ';' and each piece converted; empty pieces add
// neither text nor a separator. pos counts from 1 and the loop relies on NextDelimited advancing
// it.
QString TDirectoryEdit::convertedText(QString (*convert)(const QString &)) const
{
    const QString t = text();
    if (!m_multipleNames)
        return convert(t);
    QString result;
    int pos = 1;
    while (pos <= t.size()) {
        const QString piece = convert(NextDelimited(t, pos, u";"));
        if (!result.isEmpty() && !piece.isEmpty())
            result += QLatin1Char(';');
        result += piece;
    }
    return result;
}

QString TDirectoryEdit::longFileName() const { return convertedText(&ExpandToLongPath); }
QString TDirectoryEdit::shortFileName() const { return convertedText(&ReduceToShortPath); }

void TDirectoryEdit::takeDroppedName(const QString &name)
{
    // A dropped file contributes its folder; anything else is taken as a folder name.
    const bool isFile = platform::resolveCaseBlind(name).presence().isFile();
    addFolderToText(isFile ? ExtractFilePath(name) : name);
}

bool TDirectoryEdit::executeFrameworkDialog(QString &folder)
{
    if (const DialogHook &hook = dirDialogHook())
        return hook(*this, folder);
    QFileDialog dlg(window(), QStringLiteral("Select Directory"));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (FolderExists(folder))
        dlg.setDirectory(platform::resolveCaseBlind(folder).path);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    // The first selected folder, in native separators; creating it below needs both sdAllowCreate
    // and sdPerformCreate.
    folder = QDir::toNativeSeparators(dlg.selectedFiles().constFirst());
    // Made only where the system says there is nothing of that name.
    if (m_options.testFlag(sdAllowCreate) && m_options.testFlag(sdPerformCreate)
        && platform::resolveCaseBlind(folder).presence().absent())
        QDir().mkpath(platform::nativeSeparators(folder));
    return true;
}

void TDirectoryEdit::doButtonClick()
{
    TFileDirEdit::doButtonClick();
    QString folder = text();
    bool action = true;
    beforeDialog(folder, action);
    if (!action)
        return;
    // Empty text starts from m_initialDir, or "\" when that is empty too; a folder that does not
    // exist also falls back to "\".
    if (folder.isEmpty())
        folder = m_initialDir.isEmpty() ? QStringLiteral("\\") : m_initialDir;
    if (!FolderExists(folder))
        folder = QStringLiteral("\\");
    // dkWin32 goes through ChooseFolder with m_dialogText; any other kind uses
    // executeFrameworkDialog, which honours the dialog hook.
    if (m_dialogKind == dkWin32)
        action = ChooseFolder(folder, m_dialogText, 0);
    else
        action = executeFrameworkDialog(folder);
    if (canTakeFocus(this))
        setFocus(Qt::OtherFocusReason);
    afterDialog(folder, action);
    if (action) {
        // The chosen folder takes the place of the selected text.
        QString rest = text();
        // The selection is cut out first; with multiple names the folder is appended after a ';',
        // so "a;b" with nothing selected and folder c becomes "a;b;c", while single names give
        // just "c".
        if (hasSelectedText())
            rest.remove(selectionStart(), selectedText().size());
        if (rest.isEmpty() || !m_multipleNames)
            setText(folder);
        else
            setText(rest + QLatin1Char(';') + folder);
        // Remembered as the start folder only when it exists.
        if (!folder.isEmpty() && FolderExists(folder))
            m_initialDir = folder;
    }
}

} // namespace r56

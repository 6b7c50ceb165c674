/*
 * Implements the date edit. Each edit registers itself in a shared list so that settingsChanged
 * can re-apply the short date format to every live one. Dates are written into the masked text by
 * formatByPattern and read back through DateFromText. The button either opens the drop-down
 * calendar or runs the date dialog, and the chosen date passes through onAcceptDate before setDate
 * takes it. While the text is rewritten during a check, m_formatting silences changeNotification,
 * so these rewrites raise no change notification.
 */
#include "components/dateedit.h"

#include "components/dateutil.h"
#include "shared/showmsg.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace r56 {

namespace {

// now() with its fraction cut off by floor, the same whole-day value wherever the edit falls back
// to today.
TDateTime today() { return std::floor(now()); }

// A function-local static list: the constructor adds each edit and the destructor removes it, so
// settingsChanged reaches only edits that still exist.
QList<TCustomDateEdit *> &liveEdits()
{
    static QList<TCustomDateEdit *> edits;
    return edits;
}

// The date in a format of DefaultDateFormat's kind ("DD/MM/YYYY", "MM/DD/YY",
// any case); "/" stands for the date separator.
QString formatByPattern(TDateTime v, const QString &format)
{
    const QDate d = toQDate(v);
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toUpper();
        // Measures the run of one letter, case ignored: "DD/MM/YYYY" gives D twice, "/" once, M
        // twice, "/" once and Y four times.
        qsizetype n = 1;
        while (i + n < format.size() && format.at(i + n).toUpper() == c)
            ++n;
        switch (c.unicode()) {
        case 'D':
            out += n >= 2 ? QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))
                          : QString::number(d.day());
            break;
        case 'M':
            out += n >= 2 ? QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))
                          : QString::number(d.month());
            break;
        case 'Y':
            // A run of three or more Y prints a four-digit, zero-padded year; a shorter run prints
            // year % 100 in two digits, so a year ending in 07 shows "07".
            out += n >= 3 ? QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
                          : QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
            break;
        case '/':
            // Each "/" in the run becomes the separator from formatSettings(), so the text follows
            // the program's date settings.
            out += QString(n, formatSettings().dateSeparator);
            break;
        default:
            // Any other character is copied as it stands, whatever the run length.
            out += format.mid(i, n);
            break;
        }
        i += n;
    }
    return out;
}

// Never throws. A QDate is checked for validity, a double is taken as a TDateTime unchecked, and
// anything else is parsed as text in `format`. An invalid QDate or a failed parse sets ok false
// and gives EmptyDate.
TDateTime variantToDate(const QVariant &v, bool &ok, const QString &format)
{
    ok = true;
    if (v.typeId() == QMetaType::QDate) {
        ok = v.toDate().isValid();
        return ok ? fromQDate(v.toDate()) : EmptyDate;
    }
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    try {
        return DateFromText(format, v.toString());
    } catch (const EConvertError &) {
        ok = false;
        return EmptyDate;
    }
}

} // namespace

// Only the format is refreshed here; the mask itself is set when applyDateFormat runs (TDateEdit's
// constructor calls it). Two default glyphs match the two images of defaultGlyphBitmap's strip.
TCustomDateEdit::TCustomDateEdit(QWidget *parent) : TCustomComboEdit(parent)
{
    m_dialogTitle = QStringLiteral("Select a Date");
    m_popupColor = QColor(212, 208, 200);
    m_defaultNumGlyphs = 2;
    refreshFormat();
    makeDropDown();
    setGlyphKind(gkDefault);
    liveEdits().append(this);
}

TCustomDateEdit::~TCustomDateEdit()
{
    liveEdits().removeAll(this);
}

void TCustomDateEdit::setDialogTitle(const QString &t)
{
    m_dialogTitle = t;
    if (TPopupCalendar *cal = popupCalendar())
        cal->setWindowTitle(t);
}

void TCustomDateEdit::makeDropDown()
{
    TPopupCalendar *cal = MakeDropDownCalendar(this);
    cal->setWindowTitle(m_dialogTitle);
    setDropDown(cal);
    QPalette pal = cal->palette();
    pal.setColor(QPalette::Window, m_popupColor);
    cal->setPalette(pal);
}

TPopupCalendar *TCustomDateEdit::popupCalendar() const
{
    return qobject_cast<TPopupCalendar *>(dropDown());
}

void TCustomDateEdit::settingsChanged()
{
    // The loop walks a copy, so an edit created or destroyed while formats are applied does not
    // change the list being iterated.
    const QList<TCustomDateEdit *> edits = liveEdits();
    for (TCustomDateEdit *e : edits)
        e->applyDateFormat();
}

QPixmap TCustomDateEdit::defaultGlyphBitmap(bool &freeAfterUse)
{
    // Two 14 x 12 images of a small calendar page: normal, then disabled.
    freeAfterUse = false;
    static const QPixmap strip = [] {
        QImage img(28, 12, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        for (int k = 0; k < 2; ++k) {
            // Image k starts at x = k * 14 + 1: the normal page at 1 and the disabled page at 15,
            // each 12 pixels wide inside its 14-pixel cell.
            const int x0 = k * 14 + 1;
            const QColor frame = k == 0 ? QColor(0, 0, 0) : QColor(128, 128, 128);
            p.fillRect(x0, 0, 12, 11, Qt::white);
            p.fillRect(x0, 0, 12, 3, k == 0 ? QColor(0, 0, 128) : QColor(128, 128, 128));
            p.setPen(frame);
            p.drawRect(x0, 0, 11, 10);
            p.setPen(k == 0 ? QColor(192, 192, 192) : QColor(128, 128, 128));
            for (int y = 5; y <= 8; y += 3)
                p.drawLine(x0 + 2, y, x0 + 9, y);
        }
        p.end();
        return QPixmap::fromImage(img);
    }();
    return strip;
}

bool TCustomDateEdit::usesFourDigitYears() const
{
    switch (m_yearDigits) {
    case dyFour: return true;
    case dyTwo: return false;
    case dyDefault: break;
    }
    // dyDefault falls through to the program-wide FourDigitYears() setting.
    return FourDigitYears();
}

void TCustomDateEdit::refreshFormat() { m_dateFormat = DefaultDateFormat(usesFourDigitYears()); }

QString TCustomDateEdit::currentDateMask() const
{
    return DefaultDateMask(m_blanksChar, usesFourDigitYears());
}

TDateTime TCustomDateEdit::date() const
{
    // A text that is no date reads as today with DefaultToday, otherwise as EmptyDate.
    return DateFromTextOr(m_dateFormat, text(), m_defaultToday ? today() : EmptyDate);
}

void TCustomDateEdit::setDate(TDateTime v)
{
    if (!DateValueValid(v) || v == EmptyDate)
        v = m_defaultToday ? today() : EmptyDate;
    // Modified is set from this write alone: writing the date the text already stood for clears
    // the flag even if it was set before.
    const TDateTime old = date();
    setText(v == EmptyDate ? QString() : formatByPattern(v, m_dateFormat));
    setModified(date() != old);
}

void TCustomDateEdit::setDateAndSelect(TDateTime v)
{
    setDate(v);
    selectAllText();
}

bool TCustomDateEdit::hasDateText() const
{
    // Characters that are NUL, a space, the date separator or the blanks character count as empty
    // mask positions; any other character is date text.
    const QChar sep = formatSettings().dateSeparator;
    for (QChar c : text())
        if (c != QChar(0) && c != QLatin1Char(' ') && c != sep && c != m_blanksChar)
            return true;
    return false;
}

bool TCustomDateEdit::checkDateText(QString *message)
{
    if (message)
        message->clear();
    if (!hasDateText())
        return true;
    // Keeps changeNotification quiet while setDate rewrites the text in its canonical form.
    m_formatting = true;
    bool ok = true;
    try {
        setDate(DateFromText(m_dateFormat, text()));
    } catch (const EConvertError &e) {
        ok = false;
        if (message)
            *message = e.message();
    }
    m_formatting = false;
    // On failure the focus goes back to the edit, but only when it can take it and does not
    // already have it.
    if (!ok && isEnabled() && isVisible() && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    return ok;
}

QColor TCustomDateEdit::popupColor() const
{
    // While a drop-down exists, its palette is the authority on the colour and m_popupColor is
    // only the value kept for the next calendar.
    return dropDown() ? dropDown()->palette().color(QPalette::Window) : m_popupColor;
}

void TCustomDateEdit::setPopupColor(const QColor &c)
{
    if (c == popupColor())
        return;
    m_popupColor = c;
    if (TPopupWindow *d = dropDown()) {
        QPalette pal = d->palette();
        pal.setColor(QPalette::Window, c);
        d->setPalette(pal);
    }
}

void TCustomDateEdit::setBlanksChar(QChar c)
{
    // Control characters cannot serve as mask blanks, so they become a space.
    if (c.unicode() < 32)
        c = QLatin1Char(' ');
    if (c == m_blanksChar)
        return;
    m_blanksChar = c;
    applyDateFormat();
}

void TCustomDateEdit::setCalendarHints(const QStringList &hints)
{
    // Only the first four hints are kept, one for each of the calendar's year and month buttons.
    m_calendarHints = hints.mid(0, 4);
    passCalendarSettings();
}

void TCustomDateEdit::setStartOfWeek(TDayOfWeekName d)
{
    if (d == m_startOfWeek)
        return;
    m_startOfWeek = d;
    passCalendarSettings();
}

void TCustomDateEdit::setWeekends(TDaysOfWeek w)
{
    if (w == m_weekends)
        return;
    m_weekends = w;
    passCalendarSettings();
}

void TCustomDateEdit::setWeekendColor(const QColor &c)
{
    if (c == m_weekendColor)
        return;
    m_weekendColor = c;
    passCalendarSettings();
}

void TCustomDateEdit::setYearDigits(TYearDigits d)
{
    if (d == m_yearDigits)
        return;
    m_yearDigits = d;
    applyDateFormat();
}

void TCustomDateEdit::setCalendarStyle(TCalendarStyle s)
{
    if (s == calendarStyle())
        return;
    // Switching to the popup style builds a calendar and passes it the week settings. Switching to
    // the dialog style closes the drop-down and detaches it from the edit before deleting it.
    if (s == csPopup) {
        makeDropDown();
        passCalendarSettings();
    } else {
        TPopupWindow *d = dropDown();
        closeDropDown(false);
        setDropDown(nullptr);
        delete d;
    }
}

void TCustomDateEdit::passCalendarSettings()
{
    if (dropDown())
        ConfigureDropDownCalendar(dropDown(), m_startOfWeek, m_weekends, m_weekendColor,
                                  &m_calendarHints);
}

void TCustomDateEdit::applyDateFormat()
{
    // The date is read with the old format before refreshFormat changes it. The mask is cleared
    // and set again only when the mask or the format changed, and setDate then writes the kept
    // date in the new format.
    const TDateTime d = date();
    const QString oldFormat = m_dateFormat;
    refreshFormat();
    if (currentDateMask() != editMask() || m_dateFormat != oldFormat) {
        setEditMask(QString());
        setEditMask(currentDateMask());
    }
    passCalendarSettings();
    setDate(d);
}

void TCustomDateEdit::changeNotification()
{
    if (m_formatting)
        return;
    TCustomComboEdit::changeNotification();
}

void TCustomDateEdit::writeDropDownValue(const QVariant &value)
{
    // The calendar opens on the date the text stands for, or on today when the text is no date.
    if (TPopupWindow *d = dropDown())
        d->writeValue(QVariant(toQDate(DateFromTextOr(m_dateFormat, value.toString(), today()))));
}

bool TCustomDateEdit::canAcceptDropDownValue(QVariant &value)
{
    // Without an onAcceptDate handler every value from the calendar is taken unchanged.
    if (!onAcceptDate)
        return true;
    TDateTime d = EmptyDate;
    // An empty value stays EmptyDate; a value that cannot be read becomes today with DefaultToday,
    // otherwise EmptyDate.
    if (value.isValid() && !value.isNull() && !value.toString().isEmpty()) {
        bool ok = true;
        d = variantToDate(value, ok, m_dateFormat);
        if (!ok)
            d = m_defaultToday ? today() : EmptyDate;
    }
    bool action = true;
    onAcceptDate(this, d, action);
    if (action)
        value = QVariant(double(d)); // EmptyDate stays "no date"
    return action;
}

void TCustomDateEdit::storeDropDownValue(const QVariant &value)
{
    bool ok = true;
    const TDateTime d = variantToDate(value, ok, m_dateFormat);
    setDate(ok ? d : EmptyDate);
    syncDropDownShown();
    // fireChange runs only when setDate actually changed the date.
    if (isModified())
        fireChange();
}

void TCustomDateEdit::doButtonClick()
{
    // With a drop-down the base class opens it; only the dialog style reaches AskForDate.
    if (dropDown()) {
        TCustomComboEdit::doButtonClick();
        return;
    }
    emit buttonClick();
    TDateTime d = date();
    const bool confirmed = AskForDate(d, m_dialogTitle, m_startOfWeek, m_weekends, m_weekendColor,
                                      &m_calendarHints);
    // The focus returns after the dialog whether it was confirmed or cancelled.
    if (isEnabled() && isVisible())
        setFocus(Qt::OtherFocusReason);
    if (!confirmed)
        return;
    bool action = true;
    if (onAcceptDate)
        onAcceptDate(this, d, action);
    if (!action)
        return;
    setDate(d);
    if (hasFocus())
        selectAllText();
}

void TCustomDateEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool keypad = mods & Qt::KeypadModifier;
    // Keypad + and - count as navigation keys only while the calendar is open.
    const bool keypadSign = keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus);
    TPopupCalendar *cal = popupCalendar();
    // Navigation keys go to an open calendar.
    if (cal && isDropDownShown()
        && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left
            || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down || keypadSign)) {
        cal->handleKeyDown(key, mods);
        e->accept();
        return;
    }
    const bool plain = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // A read-only date is not stepped or replaced by today either.
    const bool mayWrite = directInput() && !readOnly();
    // The key is consumed even in a read-only edit, so it never reaches the mask. With no date the
    // step starts from now(), so keypad + on an empty edit gives tomorrow.
    if (keypadSign && plain && directInput()) {
        if (mayWrite)
            setDateAndSelect(dateOrDefault(date(), now()) + (key == Qt::Key_Plus ? 1 : -1));
        e->accept();
        return;
    }
    const QString t = e->text();
    const bool tKey = t == QLatin1String("T") || t == QLatin1String("t");
    const bool signKey = t == QLatin1String("+") || t == QLatin1String("-");
    if ((tKey || signKey) && cal && isDropDownShown()) {
        cal->handleKeyPress(t);
        e->accept();
        return;
    }
    // With the calendar closed, T writes today, while typed + and - are swallowed without changing
    // anything.
    if ((tKey || signKey) && directInput()) {
        if (tKey && mayWrite)
            setDateAndSelect(today());
        e->accept();
        return;
    }
    // Into an empty date the first digit goes to the first position, wherever
    // the cursor stood (after the separators, reached by a click right of
    // them or from another row): the mask would take nothing there.
    if (mayWrite && t.size() == 1 && t.at(0).unicode() >= 32 && !hasDateText()
        && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        setCursorPosition(0);
    TCustomComboEdit::keyPressEvent(e);
}

void TCustomDateEdit::focusInEvent(QFocusEvent *e)
{
    TCustomComboEdit::focusInEvent(e);
    const Qt::FocusReason r = e->reason();
    // Focus coming back from a window switch or from the drop-down popup is not a new entry, so
    // entered() is not raised for it.
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
        emit entered();
}

void TCustomDateEdit::focusOutEvent(QFocusEvent *e)
{
    // The reason is read before the base handler runs.
    const Qt::FocusReason r = e->reason();
    TCustomComboEdit::focusOutEvent(e);
    if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason)
        return;
    if (m_checkOnExit && hasDateText()) {
        QString message;
        m_formatting = true;
        bool ok = true;
        try {
            setDate(DateFromText(m_dateFormat, text()));
        } catch (const EConvertError &err) {
            ok = false;
            message = err.message();
        }
        m_formatting = false;
        if (!ok) {
            // The text stays as typed, and refuseExit reports the conversion message instead of
            // throwing out of the event handler.
            refuseExit(message);
            return;
        }
    }
    emit exited();
}

// ----------------------------------------------------------------- TDateEdit

TDateEdit::TDateEdit(QWidget *parent) : TCustomDateEdit(parent)
{
    // The first application of the format, which also sets the mask; the base constructor only
    // refreshed the format string.
    applyDateFormat();
}

} // namespace r56

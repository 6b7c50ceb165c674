/*
 * Formats and parses fixed-point Currency amounts for numeric edit widgets. A display format has
 * up to three ";"-separated sections (positive, negative, zero), each made of '0' and '#' digit
 * places, ',' for grouping, '.' for the point, and quoted or plain literals. Text goes through
 * NormalizeNumberText and then ParseNumberText, which rounds half to even at four decimals.
 * TCustomNumEdit keeps m_value and shows a plain "0.##"-style text while focused; when unfocused
 * it paints the display format instead. Keys and pastes are tested before they take effect, and
 * focus-out runs checkExit before the value is taken. TCurrencyEdit differs only in a two-decimal
 * signed format and a zero button width.
 */
#include "components/curredit.h"

#include "shared/showmsg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <memory>
#include <utility>

namespace r56 {

namespace numedit {

namespace {

// Indexed by a decimal count 0..4; kPow10[4 - d] is the number of raw units in one step of the
// d-th decimal, since a raw value carries four places.
const std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

// One parsed format section: intMin integer digits are zero-padded, decMin..decMax fraction digits
// are kept, and grouping inserts thousands separators.
struct Section
{
    QString prefix;
    QString suffix;
    int intMin = 0;
    int decMin = 0;
    int decMax = 0;
    bool grouping = false;
};

// Splits on ";" outside quotes.
QStringList splitSections(const QString &format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            cur += c;
            // Only the quote character that opened a run closes it, so the other quote kind is
            // literal inside it. Quotes are kept in the output so parseSection still sees them.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is always appended, so "a;" gives two sections with an empty second one;
    // FormatAmount treats an empty section as absent.
    out << cur;
    return out;
}

// For ",0.##": ',' sets grouping, '0' gives intMin 1, '.' starts the fraction, and each '#' raises
// decMax, giving decMax 2 and decMin 0. For "0.00", decMin and decMax are both 2.
Section parseSection(const QString &s)
{
    Section sec;
    bool seenPlace = false;
    bool afterPoint = false;
    QString pendingLiteral;
    QChar quote;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                pendingLiteral += c;
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#':
            if (!seenPlace)
                sec.prefix = pendingLiteral;
            else if (!pendingLiteral.isEmpty())
                sec.suffix += pendingLiteral; // literals inside the number go after it
            pendingLiteral.clear();
            seenPlace = true;
            if (afterPoint) {
                ++sec.decMax;
                // decMin follows the last '0', so "0.#0" requires both fraction digits (decMin 2).
                if (c == QLatin1Char('0'))
                    sec.decMin = sec.decMax;
            } else if (c == QLatin1Char('0') || sec.intMin > 0) {
                ++sec.intMin;
            }
            break;
        case ',':
            if (!afterPoint)
                sec.grouping = true;
            if (!seenPlace) {
                sec.prefix = pendingLiteral;
                pendingLiteral.clear();
                seenPlace = true;
            }
            break;
        case '.':
            if (!seenPlace) {
                sec.prefix = pendingLiteral;
                pendingLiteral.clear();
                seenPlace = true;
            }
            afterPoint = true;
            break;
        default:
            pendingLiteral += c;
            break;
        }
    }
    // With no digit place at all, the whole section is prefix, yet formatWith still prints the
    // whole part: "x" formats 5 as "x5" and zero as "x".
    if (seenPlace)
        sec.suffix += pendingLiteral;
    else
        sec.prefix = pendingLiteral;
    return sec;
}

// |v| rounded to `decimals` (0..4) places, ties to even, as whole and fraction.
void splitRounded(Currency v, int decimals, unsigned long long &whole, unsigned long long &frac)
{
    // For 1.2345 at 2 decimals: raw 12345, scale 100, q 123, rem 45; 90 < 100, so 1.23. A tie such
    // as raw 12350 rounds the odd 123 up to 1.24, while raw 12250 stays at 1.22.
    const std::int64_t scale = kPow10[4 - decimals];
    const std::int64_t raw = v.raw();
    // The magnitude is taken in unsigned arithmetic, so negating the most negative raw value does
    // not overflow.
    const unsigned long long mag = raw < 0 ? 0ULL - static_cast<unsigned long long>(raw)
                                           : static_cast<unsigned long long>(raw);
    unsigned long long q = mag / scale;
    const unsigned long long rem = mag % scale;
    // Comparing rem * 2 against the whole scale finds the half point without a division.
    const unsigned long long half = static_cast<unsigned long long>(scale);
    if (rem * 2 > half || (rem * 2 == half && (q & 1)))
        ++q;
    whole = q / kPow10[decimals];
    frac = q % kPow10[decimals];
}

QString formatWith(Currency v, const Section &sec)
{
    // No more than four digits exist to print; places beyond four are filled with zeros below.
    const int dec = qMin(sec.decMax, 4);
    unsigned long long whole = 0, frac = 0;
    splitRounded(v, dec, whole, frac);
    // With intMin 0, a zero whole part prints nothing, so "#.00" formats 0.5 as ".50".
    QString w = whole == 0 && sec.intMin == 0 ? QString() : QString::number(whole);
    while (w.size() < sec.intMin)
        w.prepend(QLatin1Char('0'));
    // Separators go in every three digits from the right, zero padding included: "1234567" becomes
    // "1,234,567".
    if (sec.grouping)
        for (qsizetype i = w.size() - 3; i > 0; i -= 3)
            w.insert(i, kThousandSeparator);
    // frac is left-padded to dec digits, so frac 5 at two decimals becomes "05".
    QString f = dec > 0 ? QStringLiteral("%1").arg(frac, dec, 10, QLatin1Char('0')) : QString();
    while (f.size() < sec.decMax)
        f += QLatin1Char('0');
    // Trailing zeros are trimmed down to decMin: under ",0.##", 1.50 shows as "1.5" and 2.00 as
    // "2" with no point.
    while (f.size() > sec.decMin && f.endsWith(QLatin1Char('0')))
        f.chop(1);
    QString out = sec.prefix + w;
    if (!f.isEmpty())
        out += kDecimalSeparator + f;
    return out + sec.suffix;
}

// Uses the same rounding as formatting, so 0.004 at two decimals counts as zero: raw 40, q 0, and
// 80 < 100.
bool roundsToZero(Currency v, int decimals)
{
    unsigned long long whole = 0, frac = 0;
    splitRounded(v, qMin(decimals, 4), whole, frac);
    return whole == 0 && frac == 0;
}

} // namespace

// Brings typed or pasted text into ParseNumberText's form. Thousands separators are dropped, and
// any remaining '.' or ',' that is not the thousands separator becomes the decimal separator. With
// ',' and '.' as the separators, " 1,234.5 " becomes "1234.5". Empty text and a lone minus map to
// "0" and "-0", so partly typed text still parses.
QString NormalizeNumberText(const QString &s)
{
    QString t = s;
    // Outer blanks only; other white space is left to fail as no number.
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    if (kDecimalSeparator != kThousandSeparator)
        t.remove(kThousandSeparator);
    if (kDecimalSeparator != QLatin1Char('.') && kThousandSeparator != QLatin1Char('.'))
        t.replace(QLatin1Char('.'), kDecimalSeparator);
    if (kDecimalSeparator != QLatin1Char(',') && kThousandSeparator != QLatin1Char(','))
        t.replace(QLatin1Char(','), kDecimalSeparator);
    if (t.isEmpty())
        return QStringLiteral("0");
    if (t == QLatin1String("-"))
        return QStringLiteral("-0");
    return t;
}

std::optional<Currency> ParseNumberText(const QString &s)
{
    // Any character other than an ASCII digit, a sign, E/e or the decimal separator rejects the
    // text before parsing.
    for (QChar c : s) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('E') && c != QLatin1Char('e') && c != kDecimalSeparator)
            return std::nullopt;
    }
    const QString t = s.left(63);
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool neg = false;
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        neg = t[i++] == QLatin1Char('-');
    QString digits;
    int intDigits = 0;
    bool any = false;
    while (i < n && t[i].isDigit()) {
        digits += t[i++];
        ++intDigits;
        any = true;
    }
    if (i < n && t[i] == kDecimalSeparator) {
        ++i;
        while (i < n && t[i].isDigit()) {
            digits += t[i++];
            any = true;
        }
    }
    // At least one digit is needed on either side of the point: "." fails, while ".5" and "5."
    // parse.
    if (!any)
        return std::nullopt;
    long exp = 0;
    if (i < n && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ++i;
        bool eneg = false;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            eneg = t[i++] == QLatin1Char('-');
        if (i >= n || !t[i].isDigit())
            return std::nullopt;
        while (i < n && t[i].isDigit()) {
            // The exponent stops growing past 100000, so it cannot overflow. A huge positive
            // exponent fails the size check below, and a huge negative one yields zero.
            if (exp < 100000)
                exp = exp * 10 + (t[i].unicode() - '0');
            ++i;
        }
        if (eneg)
            exp = -exp;
    }
    if (i != n)
        return std::nullopt;
    // Leading zeros carry no value.
    while (!digits.isEmpty() && digits.front() == QLatin1Char('0')) {
        digits.remove(0, 1);
        --intDigits;
    }
    if (digits.isEmpty())
        return Currency();
    // The raw value takes the digits up to four places after the point.
    const long keep = intDigits + exp + 4;
    if (keep > 19)
        return std::nullopt; // far beyond what a Currency holds
    unsigned __int128 q = 0;
    for (long k = 0; k < keep; ++k)
        q = q * 10 + (k < digits.size() ? unsigned(digits[k].unicode() - '0') : 0u);
    if (keep >= 0 && keep < digits.size()) {
        const int first = digits[keep].unicode() - '0';
        bool rest = false;
        for (qsizetype k = keep + 1; k < digits.size(); ++k)
            rest = rest || digits[k] != QLatin1Char('0');
        // Half to even on the digits beyond the fourth place: "0.00005" gives keep 0, q 0, first 5
        // with nothing after it, and q is even, so the result is zero.
        if (first > 5 || (first == 5 && (rest || (q & 1))))
            ++q;
    }
    // The magnitude must fit int64, so the most negative raw value is never produced.
    if (q > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto raw = static_cast<std::int64_t>(q);
    return Currency::fromRaw(neg ? -raw : raw);
}

// Regroups the integer part of plain number text and leaves the sign, fraction and exponent as
// they are: "-1234567.5" becomes "-1,234,567.5". With grouping off, the text is rebuilt unchanged.
// Only digits are counted, and k > 0 keeps a separator from leading the number.
QString GroupThousands(const QString &s, bool grouping)
{
    qsizetype start = 0;
    QString sign;
    if (!s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-'))) {
        sign = s[0];
        start = 1;
    }
    qsizetype end = start;
    while (end < s.size() && s[end] != kDecimalSeparator && s[end] != QLatin1Char('E')
           && s[end] != QLatin1Char('e'))
        ++end;
    const QString intPart = s.mid(start, end - start);
    QString out;
    int count = 0;
    for (qsizetype k = intPart.size() - 1; k >= 0; --k) {
        out.prepend(intPart[k]);
        if (intPart[k].isDigit() && ++count % 3 == 0 && grouping && k > 0)
            out.prepend(kThousandSeparator);
    }
    return sign + out + s.mid(end);
}

QString FormatAmount(Currency v, const QString &format)
{
    // An empty format means at least one integer digit and up to four trimmed decimals, with a
    // minus unless the value rounds to zero: -1.5 gives "-1.5".
    if (format.isEmpty()) {
        Section general;
        general.intMin = 1;
        general.decMax = 4;
        const QString t = formatWith(v, general);
        return v.raw() < 0 && !roundsToZero(v, 4) ? QLatin1Char('-') + t : t;
    }
    const QStringList sections = splitSections(format);
    const Section pos = parseSection(sections.at(0));
    // A value that rounds to zero in the positive section shows as zero,
    // never as "-0.00" or "(0.00)".
    if (v.isZero() || roundsToZero(v, pos.decMax)) {
        if (sections.size() >= 3 && !sections.at(2).isEmpty())
            return formatWith(Currency(), parseSection(sections.at(2)));
        return formatWith(Currency(), pos);
    }
    if (v.raw() > 0)
        return formatWith(v, pos);
    // The negative section formats the magnitude, so its literals must supply any sign: "-,0.00"
    // gives "-1,234.50" for -1234.5.
    if (sections.size() >= 2 && !sections.at(1).isEmpty())
        return formatWith(v, parseSection(sections.at(1)));
    // Without a negative section, the minus goes in front of everything the positive section
    // prints, its prefix included.
    return QLatin1Char('-') + formatWith(v, pos);
}

QString RangeErrorText(Currency minValue, Currency maxValue, int decimals)
{
    // The bounds are shown in a "0.00"-style format with the edit's decimals, capped at four.
    const QString f = decimals > 0 ? QStringLiteral("0.") + QString(qMin(decimals, 4), QLatin1Char('0'))
                                   : QStringLiteral("0");
    // Each bound as the field holds it at these decimals: rounding would
    // name a value the field refuses (99,999,999,999.99 whole is not
    // 100000000000 but 99999999999).
    const std::int64_t step = kPow10[4 - qBound(0, decimals, 4)];
    // down floors to the step, and up ceils to it. C++ % truncates toward zero, so negatives need
    // the correction: at two decimals, -0.125 (raw -1250) goes down to -0.13 and up to -0.12.
    const auto down = [step](Currency v) {
        std::int64_t r = v.raw() - v.raw() % step;
        if (r > v.raw())
            r -= step;
        return Currency::fromRaw(r);
    };
    const auto up = [step](Currency v) {
        std::int64_t r = v.raw() - v.raw() % step;
        if (r < v.raw())
            r += step;
        return Currency::fromRaw(r);
    };
    return QStringLiteral("Value must be between %1 and %2")
        .arg(FormatAmount(up(minValue), f), FormatAmount(down(maxValue), f));
}

QString ConvertErrorText(const QString &text)
{
    // Receives the text as it stands in the edit, before normalizing.
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QAction *FindPasteAction(QMenu *menu)
{
    if (!menu)
        return nullptr;
    // An entry matches by the object name "edit-paste" or by a label ending in a tab and the
    // platform's paste shortcut. The result is null for no menu or no match.
    const QString shortcut = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste") || (!a->isSeparator() && a->text().endsWith(shortcut)))
            return a;
    return nullptr;
}

} // namespace numedit

using namespace numedit;

// ------------------------------------------------------------ TCustomNumEdit

TCustomNumEdit::TCustomNumEdit(QWidget *parent) : TCustomComboEdit(parent)
{
    // The qualified call takes this class's format. Subclasses call finishConstruction afterwards
    // so that their own standardDisplayFormat is used.
    m_displayFormat = TCustomNumEdit::standardDisplayFormat();
    // m_formatting keeps changeNotification from reformatting text the edit sets itself.
    m_formatting = true;
    setText(QString());
    m_formatting = false;
    setTextAlignment(Qt::AlignLeft);
    m_defaultNumGlyphs = 2;
    showValueForEditing();
    setGlyphKind(gkDefault);
    setButtonWidth(20);
}

TCustomNumEdit::~TCustomNumEdit() = default;

void TCustomNumEdit::finishConstruction()
{
    // Called at the end of a subclass constructor, as TCurrencyEdit does.
    m_displayFormat = standardDisplayFormat();
    update();
}

QString TCustomNumEdit::standardDisplayFormat() const { return QStringLiteral(",0.##"); }

QPixmap TCustomNumEdit::defaultGlyphBitmap(bool &freeAfterUse)
{
    // Two 14 x 12 images, a small calculator and its disabled copy; made once.
    freeAfterUse = false;
    // Built once on the first call, as a function-local static, so every caller gets the same
    // strip; freeAfterUse is therefore false.
    static const QPixmap strip = [] {
        QImage img(28, 12, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        for (int k = 0; k < 2; ++k) {
            const int x0 = k * 14 + 2;
            p.setPen(k == 0 ? Qt::black : QColor(128, 128, 128));
            p.setBrush(k == 0 ? QColor(192, 192, 192) : QColor(255, 255, 255));
            p.drawRect(x0, 0, 9, 11);
            p.fillRect(x0 + 2, 2, 6, 2, k == 0 ? QColor(0, 0, 128) : QColor(128, 128, 128));
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    p.fillRect(x0 + 2 + c * 2, 5 + r * 2, 1, 1, k == 0 ? Qt::black : QColor(128, 128, 128));
        }
        p.end();
        return QPixmap::fromImage(img);
    }();
    return strip;
}

Currency TCustomNumEdit::clampToRange(Currency v) const
{
    // Equal bounds mean no range. With min above max, a zero bound is ignored: min 10 and max 0
    // raise 5 to 10 but leave 50 as it is. Any other reversed pair clamps nothing.
    if (m_minValue == m_maxValue)
        return v;
    if (m_minValue < m_maxValue) {
        if (v < m_minValue)
            return m_minValue;
        if (v > m_maxValue)
            return m_maxValue;
        return v;
    }
    if (m_maxValue.isZero())
        return v < m_minValue ? m_minValue : v;
    if (m_minValue.isZero())
        return v > m_maxValue ? m_maxValue : v;
    return v;
}

Currency TCustomNumEdit::value()
{
    // Reads the current text on every call, so a value typed but not yet exited counts; text that
    // does not parse stores and returns the minimum.
    if (!takeValueFromText())
        m_value = m_minValue;
    return m_value;
}

void TCustomNumEdit::setValue(Currency v)
{
    m_value = clampToRange(v);
    showValueForEditing();
    update();
}

void TCustomNumEdit::setMinValue(Currency v)
{
    if (v == m_minValue)
        return;
    m_minValue = v;
    // Re-clamps the current value against the new bound and rewrites the text.
    setValue(m_value);
}

void TCustomNumEdit::setMaxValue(Currency v)
{
    if (v == m_maxValue)
        return;
    m_maxValue = v;
    setValue(m_value);
}

bool TCustomNumEdit::setNumText(const QString &s)
{
    // Input passes the same parse and clamp as typed text, with no length or key check. On
    // failure, false is returned and the value is kept.
    const auto v = ParseNumberText(NormalizeNumberText(s));
    if (!v)
        return false;
    m_value = clampToRange(*v);
    showValueForEditing();
    update();
    return true;
}

void TCustomNumEdit::setDecimalPlaces(int n)
{
    // A Currency holds four decimals; more places could not be kept.
    m_ownDecimals = qBound(0, n, 4);
    // m_ownDecimals holds the edit's own places; setExactValue may widen m_decimalPlaces beyond
    // them, and this resets that widening.
    m_grownBy = 0;
    if (m_ownDecimals != m_decimalPlaces) {
        m_decimalPlaces = m_ownDecimals;
        showValueForEditing();
        update();
    }
}

// Zero means no limit, since roomFor then accepts anything.
void TCustomNumEdit::setMaxLength(int n) { m_maxLength = qMax(0, n); }

bool TCustomNumEdit::roomFor(const QString &typed) const
{
    const int room = maxLength();
    if (room <= 0)
        return true;
    const int selected = hasSelectedText() ? int(selectedText().size()) : 0;
    // The length after the typed text replaces the selection: with a limit of 5, text "123.4" and
    // "4" selected, typing one character gives 5 - 1 + 1 = 5, which fits.
    return text().size() - selected + typed.size() <= room;
}

void TCustomNumEdit::setExactValue(Currency v)
{
    static constexpr std::int64_t kScale[] = {10000, 1000, 100, 10, 1};
    v = clampToRange(v);
    int d = m_ownDecimals;
    // Decimals grow until the raw value is a whole number of steps: own 2 and 1.2345 gives d 4 and
    // m_grownBy 2; own 0 and 1.5 gives d 1 and m_grownBy 2, counting the point.
    while (d < 4 && v.raw() % kScale[d] != 0)
        ++d;
    // The decimals beyond the edit's own, and their point where it has none,
    // or the text would lose its last digits.
    m_grownBy = d == m_ownDecimals ? 0 : d - m_ownDecimals + (m_ownDecimals == 0 ? 1 : 0);
    m_decimalPlaces = d;
    setValue(v);
}

void TCustomNumEdit::setDisplayFormat(const QString &f)
{
    if (f == m_displayFormat)
        return;
    m_displayFormat = f;
    update();
    showValueForEditing();
}

void TCustomNumEdit::setAlignment(Qt::Alignment a)
{
    // Only horizontal bits are kept. This alignment is used for the unfocused text and, with
    // format-on-editing, for the editing text too.
    a &= Qt::AlignHorizontal_Mask;
    if (a == m_alignment)
        return;
    m_alignment = a;
    update();
}

void TCustomNumEdit::setZeroEmpty(bool on)
{
    if (on == m_zeroEmpty)
        return;
    m_zeroEmpty = on;
    showValueForEditing();
}

void TCustomNumEdit::setFormatOnEditing(bool on)
{
    if (on == m_formatOnEditing)
        return;
    m_formatOnEditing = on;
    // The editing text stays left-aligned unless it is formatted while editing.
    setTextAlignment(on ? m_alignment : Qt::AlignLeft);
    // While focused, switching on regroups the text at once; switching off takes the value and
    // rewrites the text without separators.
    if (m_focused) {
        if (on) {
            reformatWhileEditing();
        } else {
            takeValueFromText();
            showValueForEditing();
        }
    }
}

// The display format is used only for the unfocused painting; editing text uses
// showValueForEditing's pattern.
QString TCustomNumEdit::displayedText() const { return FormatAmount(m_value, m_displayFormat); }

void TCustomNumEdit::showValueForEditing()
{
    // A pattern of "0" plus m_decimalPlaces '#' gives no grouping and drops trailing zeros: 1.50
    // at two places shows "1.5". A negative value gets a leading minus.
    QString fmt = QStringLiteral("0");
    if (m_decimalPlaces > 0)
        fmt += QLatin1Char('.') + QString(m_decimalPlaces, QLatin1Char('#'));
    const QString t = m_value.isZero() && m_zeroEmpty ? QString() : FormatAmount(m_value, fmt);
    // The text is replaced only when it differs.
    if (t != text())
        setText(t);
}

bool TCustomNumEdit::takeValueFromText()
{
    const auto v = ParseNumberText(NormalizeNumberText(text()));
    // On a parse failure, m_value keeps its previous value.
    if (!v)
        return false;
    m_value = clampToRange(*v);
    return true;
}

bool TCustomNumEdit::checkExit(QString *message) const
{
    // Text that does not parse is always refused; an out-of-range value is refused only when
    // m_checkOnExit is set. An empty message means the exit may go ahead.
    const auto v = ParseNumberText(NormalizeNumberText(text()));
    QString msg;
    if (!v)
        msg = ConvertErrorText(text());
    else if (m_checkOnExit && clampToRange(*v) != *v)
        msg = RangeErrorText(m_minValue, m_maxValue, m_ownDecimals);
    if (message)
        *message = msg;
    return msg.isEmpty();
}

// The digits after the decimal separator (up to an exponent).
static int decimalsOf(const QString &t)
{
    // "1.250e3" gives 3: the characters from the separator up to the exponent.
    const qsizetype point = t.indexOf(kDecimalSeparator);
    if (point < 0)
        return 0;
    qsizetype end = t.size();
    for (qsizetype k = point + 1; k < t.size(); ++k)
        if (t[k] == QLatin1Char('E') || t[k] == QLatin1Char('e')) {
            end = k;
            break;
        }
    return int(end - point - 1);
}

bool TCustomNumEdit::acceptsKey(QChar key) const
{
    // The key is tried on a copy of the text, replacing the selection. With two places and "1.25",
    // a further digit makes 3 decimals and is refused. After setExactValue widened the edit to
    // "1.2345", replacing the selected "45" with "6" leaves 3 decimals, fewer than before, so it
    // is allowed.
    QString t = text();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int len = hasSelectedText() ? int(selectedText().size()) : 0;
    const int before = decimalsOf(NormalizeNumberText(t));
    t.replace(start, len, QString(key));
    t = NormalizeNumberText(t);
    const int after = decimalsOf(t);
    if (after > m_decimalPlaces)
        return false;
    // The decimals an exact amount brought are shown, never typed: a key
    // may leave them standing, not add one beyond the edit's own.
    if (after > m_ownDecimals && after > before)
        return false;
    const auto v = ParseNumberText(t);
    if (!v)
        return false;
    // A range that is non-negative with a positive maximum refuses keys that make the value
    // negative.
    if (m_minValue >= Currency() && m_maxValue > Currency() && v->raw() < 0)
        return false;
    return true;
}

void TCustomNumEdit::clear()
{
    setText(QString());
    // The value becomes zero clamped to the range, so a range of 5..10 stores 5.
    m_value = clampToRange(Currency());
}

void TCustomNumEdit::reset()
{
    // Escape discards the typed text and shows the stored value again, all selected.
    showValueForEditing();
    selectAllText();
}

void TCustomNumEdit::reformatWhileEditing()
{
    // The guard holds m_formatting for the whole call, early return included, so the setText below
    // does not re-enter through changeNotification.
    struct Guard {
        bool &flag;
        explicit Guard(bool &f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(m_formatting);
    QString t = text();
    const qsizetype oldLen = t.size();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    // Empty text and a lone minus stay as typed, since normalizing would turn them into "0" and
    // "-0".
    if (!t.isEmpty() && t != QLatin1String("-"))
        t = NormalizeNumberText(t);
    // Grouping applies while editing whenever the display format contains any ','.
    t = GroupThousands(t, m_displayFormat.contains(QLatin1Char(',')));
    if (t == text())
        return;
    setText(t);
    if (hasFocus())
        setCursorPosition(qBound(0, selStart + int(t.size() - oldLen), int(t.size())));
}

void TCustomNumEdit::changeNotification()
{
    // Text changes made by the edit itself are neither regrouped nor passed on to the base class.
    if (m_formatting)
        return;
    if (m_formatOnEditing && m_focused)
        reformatWhileEditing();
    TCustomComboEdit::changeNotification();
}

void TCustomNumEdit::beep() const
{
    if (m_beepOnError)
        QApplication::beep();
}

void TCustomNumEdit::insertFromPaste()
{
    const QString before = text();
    // The room is measured with the clipboard text before pasting. The pasted result must also
    // parse; otherwise the old text is restored, selected and refocused, with a beep.
    const bool room = roomFor(QApplication::clipboard()->text());
    TCustomComboEdit::paste();
    if (!room || !takeValueFromText()) {
        setText(before);
        selectAllText();
        if (isEnabled() && isVisible())
            setFocus(Qt::OtherFocusReason);
        beep();
    }
}

void TCustomNumEdit::keyPressEvent(QKeyEvent *e)
{
    // The paste shortcut takes the same checked path as the menu's paste.
    if (e->matches(QKeySequence::Paste)) {
        insertFromPaste();
        e->accept();
        return;
    }
    QString t = e->text();
    // A typed '.' or ',' becomes the decimal separator unless that key is the thousands separator.
    if (t.size() == 1 && (t[0] == QLatin1Char('.') || t[0] == QLatin1Char(','))
        && t[0] != kThousandSeparator)
        t = QString(kDecimalSeparator);
    if (e->key() == Qt::Key_Escape && !isDropDownShown()) {
        reset();
        TCustomComboEdit::keyPressEvent(e); // the window's cancel button may act too
        return;
    }
    // Only printable single characters without Ctrl or Alt are checked; other keys go straight to
    // the base class.
    if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() != 127
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (QLineEdit::isReadOnly()) {
            TCustomComboEdit::keyPressEvent(e);
            return;
        }
        // The room limits what is typed, never a text the edit sets itself.
        if (!acceptsKey(t[0]) || !roomFor(t)) {
            beep();
            e->accept();
            return;
        }
        if (t != e->text()) {
            // When the character was mapped, a copy of the event carries the new text, and its
            // accepted state is passed back.
            QKeyEvent translated(e->type(), e->key(), e->modifiers(), t, e->isAutoRepeat(),
                                 ushort(e->count()));
            TCustomComboEdit::keyPressEvent(&translated);
            e->setAccepted(translated.isAccepted());
            return;
        }
    }
    TCustomComboEdit::keyPressEvent(e);
}

void TCustomNumEdit::setEditingState(bool focused)
{
    m_focused = focused;
    update();
    // The text rewrite is flagged as the edit's own, so it is not regrouped.
    m_formatting = true;
    showValueForEditing();
    m_formatting = false;
}

void TCustomNumEdit::focusInEvent(QFocusEvent *e)
{
    // Coming back to the window leaves the editing state as it was.
    const bool enter = !m_focused;
    // The editing state starts only when it is not already active, and entered is emitted after
    // the base handler.
    if (enter) {
        setEditingState(true);
        if (m_formatOnEditing)
            reformatWhileEditing();
    }
    TCustomComboEdit::focusInEvent(e);
    if (enter)
        emit entered();
}

void TCustomNumEdit::focusOutEvent(QFocusEvent *e)
{
    const Qt::FocusReason r = e->reason();
    // A focus-out caused by window activation or a popup, or one outside the editing state, only
    // passes to the base handler.
    if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason || !m_focused) {
        // Another window took the focus for a while: not an exit.
        TCustomComboEdit::focusOutEvent(e);
        return;
    }
    QString message;
    // On a refused exit, the base handler still runs before refuseExit receives the message.
    if (!checkExit(&message)) {
        TCustomComboEdit::focusOutEvent(e);
        refuseExit(message);
        return;
    }
    // The value is taken before the editing state ends, then the cursor returns to the start and
    // exited is emitted.
    takeValueFromText();
    setEditingState(false);
    setCursorPosition(0);
    TCustomComboEdit::focusOutEvent(e);
    emit exited();
}

bool TCustomNumEdit::editingShown() const
{
    // The window's focus widget also counts, so an edit in an inactive window keeps showing its
    // editing text.
    return m_focused && (hasFocus() || window()->focusWidget() == this);
}

void TCustomNumEdit::paintEvent(QPaintEvent *e)
{
    if (editingShown() && !isDropDownShown()) {
        TCustomComboEdit::paintEvent(e);
        return;
    }
    // Unfocused, the display-format text is painted; the base painting is used only when
    // paintUnfocusedText returns false.
    if (!paintUnfocusedText(displayedText(), m_alignment, false))
        TCustomComboEdit::paintEvent(e);
}

void TCustomNumEdit::changeEvent(QEvent *e)
{
    TCustomComboEdit::changeEvent(e);
    // The unfocused text is painted by this class, so enabled and font changes need a repaint.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange)
        update();
}

bool TCustomNumEdit::event(QEvent *e)
{
    // Back to a window whose focus moved on meanwhile (no focus-out came
    // while it was inactive): the editing state ends as a focus-out would.
    if (e->type() == QEvent::WindowActivate && m_focused && window()->focusWidget() != this) {
        takeValueFromText();
        setEditingState(false);
        setCursorPosition(0);
    }
    return TCustomComboEdit::event(e);
}

void TCustomNumEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // The menu's paste goes through the same check as Ctrl+V.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (QAction *a = FindPasteAction(menu.get())) {
        // All connections are removed from the menu's paste action, so only insertFromPaste runs
        // when it is triggered.
        a->disconnect();
        connect(a, &QAction::triggered, this, &TCustomNumEdit::insertFromPaste);
    }
    menu->exec(e->globalPos());
}

// ------------------------------------------------------------- TCurrencyEdit

TCurrencyEdit::TCurrencyEdit(QWidget *parent) : TCustomNumEdit(parent)
{
    // Picks up this class's ",0.00;-,0.00" as the display format.
    finishConstruction();
    setButtonWidth(0);
}

QString TCurrencyEdit::standardDisplayFormat() const
{
    // Two currency decimals, no currency symbol: the same pattern for both
    // signs, a leading minus on the negative one.
    const QString f = QStringLiteral(",0.00");
    // -1234.5 shows "-1,234.50", 1234.5 shows "1,234.50", and -0.004 shows "0.00" (with ',' and
    // '.' as separators).
    return QStringLiteral("%1;-%1").arg(f);
}

} // namespace r56

/*
 * Edits a worker's annex A: a three-column grid of item code, description and amount under the
 * worker's heading, with a fixed note and the running total below. All data lives in m_state, and
 * the grid's items hold nothing. GridDelegate paints every cell from m_state and hands each typed
 * amount to gaxSetEditText, which updates m_state and the total label. A caller loads a worker
 * with loadannexitems and then shows the form; showEvent places it, and FormActivate fills the
 * heading and opens the amount editor. btokClick writes the items into dm56.sub through
 * m_state.confirm, and the form closes with OK only when that succeeds.
 */
#include "workbench/anexo.h"
#include "platform/fonts.h"

#include "components/kitctrls.h"
#include "components/kitgrdcpt.h"
#include "shared/big5.h"
#include "shared/r5r6data.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace r56 {

// Points at the editor built most recently; the destructor clears it only while it still points at
// that one.
Tfanexo *fanexo = nullptr;

namespace {

// These are the least heights of the heading and the note; layoutClient grows them when their
// lines need more, and the grid takes whatever remains.
constexpr int kInfoHeight = 77;
constexpr int kNoteHeight = 92;
constexpr int kTotalHeight = 28;
constexpr int kButtonHeight = 40;
// kGridColor fills the unselected amount cells; kUsedColor marks the descriptions of rows whose
// amount is not zero, and the selected amount cell.
const QColor kGridColor(255, 255, 128);
const QColor kFixedColor(240, 250, 255);
const QColor kUsedColor(166, 203, 240);

QFont ming(int px) { return platform::mingFont(px); }

QFont arialBold()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    f.setBold(true);
    return f;
}

// The amount cell's editor: only Backspace, Tab, Enter, "." and digits reach
// it; other characters are swallowed (cursor keys still move).
class AmountEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // Only keys that produce exactly one character are filtered. Cursor keys and other keys with
    // no text, or with more than one character, reach the line edit unchanged.
    void keyPressEvent(QKeyEvent *e) override
    {
        const QString t = e->text();
        if (t.size() == 1 && !anexoflow::keyAccepted(t.at(0))) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

// Draws the three columns as the design does and hands typed amounts to the
// editor's state.
class GridDelegate : public QStyledItemDelegate
{
public:
    GridDelegate(Tfanexo *form, const anexoflow::AnnexState &state)
        : QStyledItemDelegate(form), m_form(form), m_state(state)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        const int row = idx.row();
        // Cells of rows the state does not have are left unpainted.
        if (row < 0 || row >= m_state.rowCount())
            return;
        const QRect r = opt.rect;
        p->save();
        p->setPen(Qt::black);
        switch (idx.column()) {
        case 0:
            p->fillRect(r, kFixedColor);
            p->setFont(arialBold());
            p->drawText(r.adjusted(5, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        big5::decode(m_state.item(row).code));
            break;
        // The description's background shows whether the row has an amount. Each stored
        // description line takes 16 pixels, so the row height from the item must leave room for
        // all of them.
        case 1: {
            p->fillRect(r, m_state.amount(row).isZero() ? QColor(Qt::white) : kUsedColor);
            QFont f(QStringLiteral("細明體"));
            f.setPointSize(11);
            p->setFont(f);
            int y = r.top() + 2;
            for (const QByteArray &l : m_state.item(row).description) {
                p->drawText(QRect(r.left() + 2, y, r.width() - 4, 16),
                            Qt::AlignLeft | Qt::AlignVCenter, big5::decode(l));
                y += 16;
            }
            break;
        }
        // The amount column is drawn right-aligned from cellText, 3 pixels in from the right edge.
        default:
            p->fillRect(r, (opt.state & QStyle::State_Selected) ? kUsedColor : kGridColor);
            p->setFont(arialBold());
            p->drawText(r.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                        anexoflow::cellText(m_state.amount(row)));
            break;
        }
        // The table's own grid is turned off, so each cell draws its bottom and right edges, which
        // gives one grey line between neighbouring cells.
        p->setPen(QColor(128, 128, 128));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomRight());
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &idx) const override
    {
        // Only amount cells of existing rows get an editor. Returning null for the code and
        // description columns keeps them read-only even when an edit trigger fires.
        if (idx.column() != 2 || idx.row() >= m_state.rowCount())
            return nullptr;
        auto *e = new AmountEdit(parent);
        e->setFont(arialBold());
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setFrame(false);
        return e;
    }
    // Escape cancels the editor wherever it is pressed: the amount cell,
    // always being edited, would otherwise take it to undo its typing, and
    // a second Escape would be needed. Nothing typed there is handed back.
    bool eventFilter(QObject *object, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->matches(QKeySequence::Cancel)) {
            if (auto *editor = qobject_cast<QWidget *>(object))
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            m_form->reject();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, e);
    }
    void setEditorData(QWidget *editor, const QModelIndex &idx) const override
    {
        // The editor starts from the state's text for the row, not from the table item, which
        // stays empty.
        static_cast<QLineEdit *>(editor)->setText(m_state.editText(idx.row()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &idx) const override
    {
        // The message of a bad amount takes the focus from the editor, which
        // would hand the same text back once more.
        if (m_busy)
            return;
        m_busy = true;
        m_form->gaxSetEditText(idx.row(), static_cast<QLineEdit *>(editor)->text());
        m_busy = false;
    }

private:
    Tfanexo *m_form;
    // This is a reference to the form's own state, so the delegate must not outlive the form; the
    // form is its parent.
    const anexoflow::AnnexState &m_state;
    mutable bool m_busy = false;
};

// Read-only sunken text box, used for both the heading and the note.
QPlainTextEdit *memo(QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::Panel);
    m->setFrameShadow(QFrame::Sunken);
    return m;
}

} // namespace

// Delegates to the catalogue constructor with the default catalogue, then reports on the catalogue
// the state kept.
Tfanexo::Tfanexo(QWidget *parent)
    : Tfanexo(anexocat::loadDefault(), parent)
{
    anexocat::report(m_state.catalogue());
}

Tfanexo::Tfanexo(anexocat::Catalogue catalogue, QWidget *parent)
    : platform::TForm(parent), emptotal(m_state.emptotal), m_state(std::move(catalogue))
{
    // build must run before fillGrid, because fillGrid fills gax, which build creates.
    fanexo = this;
    build();
    fillGrid();
}

Tfanexo::~Tfanexo()
{
    if (fanexo == this)
        fanexo = nullptr;
}

void Tfanexo::build()
{
    setObjectName(QStringLiteral("fanexo"));
    setFont(ming(13));
    setCaption(QStringLiteral("Anexo-A"));
    setSystemMenu(false);
    kittitle = new TKitGradientCaption(this);
    kittitle->setFormCaption(
        QStringLiteral("附件A- 不屬課稅收益 ( ANEXO A-  RENDIMENTO NAO COLECTAVEL )"));
    kittitle->setWindowCaptionStyle(Qt::white, QStringLiteral("新細明體"), QColor(0, 0, 128));
    setEscapeCloses(true);

    QWidget *c = client();
    info = memo(c);
    info->setObjectName(QStringLiteral("info"));
    // The heading box takes the button colour as its background.
    QPalette ip = info->palette();
    ip.setColor(QPalette::Base, ip.color(QPalette::Button));
    info->setPalette(ip);

    gax = new QTableWidget(c);
    gax->setObjectName(QStringLiteral("gax"));
    gax->setColumnCount(3);
    gax->horizontalHeader()->hide();
    gax->verticalHeader()->hide();
    gax->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the editor as soon as a cell becomes current. Together with the handler
    // below, this keeps the user typing in an amount cell.
    gax->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed
                         | QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    gax->setShowGrid(false);
    gax->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gax->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gax->setColumnWidth(0, 40);
    gax->setColumnWidth(1, 430);
    gax->setColumnWidth(2, 130);
    gax->setItemDelegate(new GridDelegate(this, m_state));
    // Only the amount column takes the cursor.
    connect(gax, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        // Setting the cell from here raises the signal again with column 2, which this test lets
        // through, so the redirect happens only once.
        if (row >= 0 && col != 2)
            gax->setCurrentCell(row, 2);
    });

    Memo1 = memo(c);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QPalette mp = Memo1->palette();
    mp.setColor(QPalette::Base, QColor(128, 0, 0));
    mp.setColor(QPalette::Text, Qt::yellow);
    Memo1->setPalette(mp);
    Memo1->setFont(ming(12));
    // Six lines, each as the design breaks them.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // fw leads the four continuation lines. With NoWrap the note keeps exactly six lines, and
    // layoutClient counts them through blockCount.
    const QString fw(QChar(0x3000));
    Memo1->setPlainText(
        QStringLiteral("(a)上限至為公共行政機關公務員及服務人員所訂定的限額。\n") + fw
        + QStringLiteral("Ate aos limites dos quantitativos fixados para os funcionarios ou agentes da \n")
        + fw + QStringLiteral("Administracao Publica.\n")
        + QStringLiteral("(b)按法定或合約規定之給付，有關款項須在相關的稅務年度終結前報銷。\n") + fw
        + QStringLiteral("Verbas concedidas, quando legal ou contratualmente previstas, de que se tenha prestado \n")
        + fw + QStringLiteral("contas ate ao termo do ano fiscalmente relevante."));

    Label1 = new TKitLabel(QStringLiteral("總金額 ( VALOR TOTAL )"), c);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The total shows a zero Currency until a worker is loaded.
    TTLVAL = new QLabel(anexoflow::totalTextOnLoad(Currency()), c);
    TTLVAL->setObjectName(QStringLiteral("TTLVAL"));
    TTLVAL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TTLVAL->setFont(arialBold());
    TTLVAL->setFrameShape(QFrame::Panel);
    TTLVAL->setFrameShadow(QFrame::Sunken);

    // OK is wired to btokClick instead of being given a modal result, because the items must be
    // confirmed first; Cancel closes at once with mrCancel.
    btok = new TKitSpeedButton(c);
    btok->setObjectName(QStringLiteral("btok"));
    btok->setText(QStringLiteral("確定(Confirmar)"));
    connect(btok, &TKitSpeedButton::clicked, this, &Tfanexo::btokClick);
    BitBtn2 = new TKitSpeedButton(c);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setText(QStringLiteral("取消(Cancelar)"));
    BitBtn2->setModalResult(platform::mrCancel);

    // The design's sizes count the caption bar, so the client gets the outer height less the bar.
    setClientSize(kOuterWidth, kOuterHeight - TKitGradientCaption::kHeight);
    layoutClient();
}

void Tfanexo::fillGrid()
{
    const int n = m_state.rowCount();
    gax->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        for (int col = 0; col < 3; ++col) {
            auto *it = new QTableWidgetItem;
            // Code and description items are only enabled, so they cannot be selected or edited;
            // amount items keep the default flags. Each row's height comes from its catalogue
            // item.
            if (col != 2)
                it->setFlags(Qt::ItemIsEnabled);
            gax->setItem(i, col, it);
        }
        gax->setRowHeight(i, m_state.item(i).rowHeight());
    }
}

void Tfanexo::setOuterHeight(int height)
{
    // The client is never made lower than 200 pixels, whatever outer height is asked for.
    setClientSize(kOuterWidth, qMax(height - TKitGradientCaption::kHeight, 200));
    layoutClient();
}

void Tfanexo::resizeEvent(QResizeEvent *e)
{
    platform::TForm::resizeEvent(e);
    layoutClient();
}

void Tfanexo::layoutClient()
{
    // Resize events can arrive while build is still creating widgets, before gax exists.
    if (!gax)
        return;
    const QSize cs = clientSize();
    const int w = cs.width();
    // The worker's heading and the note show every line whole (the design's
    // heights cut them in the fonts here); the grid takes what is left.
    const int infoHeight = qMax(kInfoHeight, platform::textBoxHeight(info, int(anexoflow::infoLines({}).size())));
    const int noteHeight = qMax(kNoteHeight, platform::textBoxHeight(Memo1, Memo1->blockCount()));
    const int gridTop = infoHeight;
    // Example: a 600-pixel client with the least heights leaves 600 - 77 - 92 - 28 - 40 = 363
    // pixels for the grid. The grid never gets less than 40.
    const int gridHeight = qMax(cs.height() - infoHeight - noteHeight - kTotalHeight - kButtonHeight, 40);
    info->setGeometry(0, 0, w, infoHeight);
    gax->setGeometry(0, gridTop, w, gridHeight);
    int y = gridTop + gridHeight;
    Memo1->setGeometry(0, y, w, noteHeight);
    y += noteHeight;
    Label1->setGeometry(300, y + 5, 180, 18);
    TTLVAL->setGeometry(w - 160, y + 3, 150, 22);
    y += kTotalHeight;
    btok->setGeometry(20, y + 4, 150, 32);
    BitBtn2->setGeometry(w - 170, y + 4, 150, 32);
}

void Tfanexo::loadannexitems(const anexoflow::Worker &w)
{
    // Amounts come from dm56.sub for this worker, and the label shows the total in its on-load
    // form. The cursor goes to the first amount cell, so the editor opens there.
    m_state.loadannexitems(dm56.sub, w);
    TTLVAL->setText(anexoflow::totalTextOnLoad(m_state.annextotal()));
    if (m_state.rowCount() > 0)
        gax->setCurrentCell(0, 2);
    // Cells paint from m_state rather than from items, so the viewport must be repainted by hand
    // after the state changes.
    gax->viewport()->update();
}

void Tfanexo::FormActivate()
{
    // The heading is rebuilt each time the form is shown, then scrolled back to its first line.
    info->setPlainText(anexoflow::infoLines(m_state.worker()).join(QLatin1Char('\n')));
    info->verticalScrollBar()->setValue(0);
    info->moveCursor(QTextCursor::Start);
    // With no rows there is nothing to edit, and the grid does not take the focus.
    if (m_state.rowCount() > 0) {
        gax->setFocus();
        if (gax->currentRow() < 0)
            gax->setCurrentCell(0, 2);
        gax->edit(gax->currentIndex());
    }
}

void Tfanexo::showEvent(QShowEvent *e)
{
    // At the top of the data-entry window, across its middle (that window
    // may have been maximised since the editor was made).
    if (const QWidget *entry = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect r = entry->geometry();
        move(r.x() + qMax(0, (r.width() - width()) / 2), r.y());
    }
    platform::TForm::showEvent(e);
    FormActivate();
}

void Tfanexo::gaxSetEditText(int row, const QString &text)
{
    // The total label changes only when the state reports a changed amount. The grid repaints
    // either way, so the cell shows whatever the state now holds.
    if (m_state.setEditText(row, text) == anexoflow::AnnexState::Edit::Changed)
        TTLVAL->setText(anexoflow::totalTextOnChange(m_state.annextotal()));
    gax->viewport()->update();
}

void Tfanexo::btokClick()
{
    // A cell still being typed in counts.
    if (QWidget *ed = gax->indexWidget(gax->currentIndex()))
        gax->itemDelegate()->setModelData(ed, gax->model(), gax->currentIndex());
    // The form stays open when confirm fails; only success sets mrOk.
    if (m_state.confirm(dm56.sub))
        setModalResult(platform::mrOk);
}

} // namespace r56

/*
 * Shows a modeless search dialog whose text and fuzzy flag go to FList; the dataset found there
 * feeds the grid, and a clicked row sends its date to the owning diary screen. One global guarded
 * pointer holds the window: ShowFor makes, reuses or replaces it, and closeEvent lets it go. Enter
 * defers the search to a zero timer while the button runs it directly, and both paths end in
 * ExecuteSearch. Column widths are set again after each search.
 */
#include "FormMemoSearch.h"

#include "DataSetModel.h"
#include "FieldDispInfo.h"
#include "FormRoutines.h"
#include "FrameDiary.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The guarded pointer turns null when the window is destroyed, also when its parent diary screen
// takes it along, so a null test is enough before use.
QPointer<TFormMemoSearch> g_memoSearch;

// Date cells in the day's colour; thumbnails drawn as pictures.
class TMemoSearchDelegate : public QStyledItemDelegate {
public:
    TMemoSearchDelegate(zk::ds::TDataSetModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const zk::ds::TField* f = m_model.FieldAt(index.column());
        if (f && f->FieldName() == QLatin1String("THUMBNAIL")) {
            // The cell's background (and selection) without the blob's text.
            QStyleOptionViewItem o(option);
            // The virtual call also applies this class's own alignment and colour changes.
            initStyleOption(&o, index);
            o.text.clear();
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
            const QByteArray bytes = index.data(zk::ds::TDataSetModel::ValueRole).toByteArray();
            if (bytes.isEmpty()) return;
            QPixmap pm;
            if (!pm.loadFromData(bytes)) return;
            // The picture keeps its shape inside a 2 pixel margin and is centred. A 64x44 cell
            // leaves 60x40, so a 100x100 picture becomes 40x40 and starts 10 pixels in from the
            // left of that area.
            const QRect r = option.rect.adjusted(2, 2, -2, -2);
            const QPixmap fit = pm.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter->drawPixmap(r.left() + (r.width() - fit.width()) / 2, r.top() + (r.height() - fit.height()) / 2, fit);
            return;
        }
        // The base paint calls initStyleOption below, which is how the date colour reaches
        // ordinary cells.
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills the option from the model, so it has to come before the changes
        // below or it would overwrite them.
        QStyledItemDelegate::initStyleOption(option, index);
        const zk::ds::TField* f = m_model.FieldAt(index.column());
        if (f && f->FieldName() == QLatin1String("RECDATE")) {
            const QColor c = MemoSearchDateColor(index.data(zk::ds::TDataSetModel::ValueRole).toDate());
            // Both palette roles get the colour, so a date keeps it while its row is selected.
            option->palette.setColor(QPalette::Text, c);
            option->palette.setColor(QPalette::HighlightedText, c);
        }
        if (f && f->FieldName() != QLatin1String("RECDATE")) option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    }

private:
    zk::ds::TDataSetModel& m_model;
};

// The grid as the shared column-width routine sees it.
class TMemoSearchView : public IFieldGridView {
public:
    // Holds plain references, so it must not outlive the grid or the model; SetColumnWidths makes
    // one on the stack for a single call.
    TMemoSearchView(QTableView& grid, zk::ds::TDataSetModel& model) : m_grid(grid), m_model(model) {}
    QString ViewName() const override { return QStringLiteral("GrvData"); }
    int ColumnCount() const override { return m_model.columnCount(); }
    QString ColumnFieldName(int c) const override
    {
        const zk::ds::TField* f = m_model.FieldAt(c);
        return f ? f->FieldName() : QString();
    }
    // Captions offered by the shared routine are dropped, so the headers stay as the model
    // supplies them.
    void SetColumnCaption(int, const QString&) override {}
    int ColumnWidth(int c) const override { return m_grid.columnWidth(c); }
    void SetColumnWidth(int c, int w) override { m_grid.setColumnWidth(c, w); }
    QFontMetrics CanvasFontMetrics() const override { return QFontMetrics(m_grid.font()); }

private:
    QTableView& m_grid;
    zk::ds::TDataSetModel& m_model;
};

}  // namespace

TFormMemoSearch::TFormMemoSearch(TDatMod& dm, TFrameDiary& owner)
    : QDialog(&owner, Qt::Window), FFrameDiary(&owner), FList(dm)
{
    setObjectName(QStringLiteral("FormMemoSearch"));
    setWindowTitle(QStringLiteral("日記検索"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(760, 520);
    // With a zero interval the timer fires once, when control is back in the event loop.
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &TFormMemoSearch::DoIdle);

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("検索文字"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EditSearch"));
    m_edit->setMaxLength(MemoSearchTextMaxLength);
    label->setBuddy(m_edit);
    m_edit->installEventFilter(this);
    m_button = new QPushButton(QStringLiteral("検索"), this);
    m_button->setObjectName(QStringLiteral("BtnSearch"));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then press this one.
    m_button->setAutoDefault(false);
    m_aimai = new QCheckBox(QStringLiteral("あいまい検索"), this);
    m_aimai->setObjectName(QStringLiteral("ChkAimai"));
    // The box only records the mode; the list changes at the next search.
    connect(m_aimai, &QCheckBox::toggled, this, [this](bool on) { FUseAWKStr = on; });
    connect(m_button, &QPushButton::clicked, this, [this] { ExecuteSearch(); });
    top->addWidget(label);
    top->addWidget(m_edit, 1);
    top->addWidget(m_button);
    top->addWidget(m_aimai);
    v->addLayout(top);
    v->addWidget(new QLabel(QStringLiteral("表をクリックすると該当する日付にジャンプします。"), this));

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GrData"));
    // The model points into FList, a member of this window, which sets the order of teardown in
    // the destructor.
    m_model = new zk::ds::TDataSetModel(&FList.DiaryListClt, m_grid);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new TMemoSearchDelegate(*m_model, m_grid));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setWordWrap(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setVisible(false);
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) { CellClick(index.row()); });
    v->addWidget(m_grid, 1);
    SetColumnWidths();
}

// Members are destroyed before the QObject base deletes its child widgets. Without the steps here
// the grid and its model would outlive the dataset in FList.
TFormMemoSearch::~TFormMemoSearch()
{
    m_idle.stop();
    // The view goes before the list it shows.
    m_grid->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

TFormMemoSearch* TFormMemoSearch::Instance() { return g_memoSearch.data(); }

TFormMemoSearch* TFormMemoSearch::ShowFor(TDatMod& dm, TFrameDiary& owner)
{
    // A window of another screen, or one closed and waiting to be freed, goes.
    if (g_memoSearch && (g_memoSearch->FFrameDiary != &owner || !g_memoSearch->isVisible()))
        delete g_memoSearch.data();
    // The delete above has already nulled the guarded pointer, so a replaced window is made anew
    // here. A visible window of the same owner is kept with its text and results.
    if (!g_memoSearch) g_memoSearch = new TFormMemoSearch(dm, owner);
    g_memoSearch->show();
    g_memoSearch->raise();
    g_memoSearch->activateWindow();
    return g_memoSearch.data();
}

void TFormMemoSearch::CloseFor(TFrameDiary& owner)
{
    if (g_memoSearch && g_memoSearch->FFrameDiary == &owner) g_memoSearch->close();
}

// Deletion on close is deferred, so the list is closed here and does not stay open until the
// object is freed.
void TFormMemoSearch::closeEvent(QCloseEvent* e)
{
    FList.DiaryListClt.Close();
    QDialog::closeEvent(e);
    // A closed window is freed: the next "日記検索" makes a new one.
    if (e->isAccepted() && g_memoSearch == this) g_memoSearch = nullptr;
}

bool TFormMemoSearch::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_edit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The search runs at idle, after the key is done; the key itself
            // goes nowhere (no default button, no beep).
            FNeedExecuteSql = true;
            // A second Enter before the timer fires adds nothing; one search runs for both.
            if (!m_idle.isActive()) m_idle.start();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFormMemoSearch::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // A font change can arrive while the constructor is still running, before the grid exists.
    if (e->type() == QEvent::FontChange && m_grid) {
        m_grid->setFont(font());
        SetColumnWidths();
    }
}

void TFormMemoSearch::DoIdle()
{
    // Stopping the timer keeps a direct call from being followed by a second run. If the button
    // has searched in the meantime, the flag is already down and nothing happens.
    m_idle.stop();
    if (FNeedExecuteSql) ExecuteSearch();
}

void TFormMemoSearch::SetColumnWidths()
{
    // Heights and widths follow the grid's font. With a line spacing of 18 pixels a row is 18 * 2
    // + 8 = 44 high and the thumbnail column 18 * 3 = 54 wide.
    const QFontMetrics fm(m_grid->font());
    // Two lines of text per row: the date and the holiday below it.
    m_grid->verticalHeader()->setDefaultSectionSize(fm.lineSpacing() * 2 + 8);
    // The shared routine runs first, because the fixed widths below replace its results for their
    // columns. The leading :: is needed since the member function of the same name would hide it.
    TMemoSearchView view(*m_grid, *m_model);
    ::SetColumnWidths(view, 2);
    const auto setWidth = [&](const char* field, int width) {
        const int c = m_model->ColumnOfField(QString::fromLatin1(field));
        // A field without a column gives a negative index and is skipped.
        if (c >= 0) m_grid->setColumnWidth(c, width);
    };
    // The date column is wide enough for its weekday and a holiday name too.
    const int date = m_model->ColumnOfField(QStringLiteral("RECDATE"));
    // The sample text is only a lower bound: a column at 90 pixels with a sample of 110 becomes
    // 110, while one at 130 stays.
    if (date >= 0)
        setWidth("RECDATE", qMax(m_grid->columnWidth(date), fm.horizontalAdvance(QStringLiteral("2014/22/22 水  "))));
    setWidth("PLAINMEMO", fm.horizontalAdvance(u'あ') * 20);
    setWidth("THUMBNAIL", fm.lineSpacing() * 3);
    setWidth("TITLE", fm.horizontalAdvance(u'あ') * 8);
}

void TFormMemoSearch::ExecuteSearch()
{
    // Cleared before the work, so a search that throws is not run again by the idle timer.
    FNeedExecuteSql = false;
    TWaitCursor wait;
    try {
        // An exception is shown and goes no further, so it cannot escape into Qt's event handling,
        // and the widths are still set.
        FList.Execute(m_edit->text(), FUseAWKStr, FTimeLimit);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    // The view forgets its widths when the list is opened again.
    SetColumnWidths();
}

void TFormMemoSearch::CellClick(int row)
{
    const QDate day = FList.DateAt(row);
    if (!day.isValid() || !FFrameDiary) return;
    QDateEdit* picker = FFrameDiary->DTPicker();
    {
        // The picker's own change signal is held back, so the move runs once, through the explicit
        // call below. That call also works when the picker already shows this day. The block ends
        // with the inner scope, before the call.
        const QSignalBlocker block(picker);
        picker->setDate(day);
    }
    FFrameDiary->DTPickerChange();
}

/*
 * Runs the calendar dialog, which edits either the days of one year or the holiday rules, and a
 * small dialog that offers years to choose from. Both lists live in datasets of the calendar
 * module, each with its own data source and grid, and m_ruleMode decides which one is visible,
 * saved and served by the row commands. Leaving a mode or closing the dialog passes through
 * AskSave, which first takes over an open cell and can stop the step. Changing the year saves
 * without asking.
 */
#include "FormCalender.h"

#include "BarHelpRoutines.h"
#include "CalenderMod.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DataSetActions.h"
#include "DataSource.h"
#include "DatMod.h"
#include "FormRoutines.h"
#include "Prompt.h"

#include <QComboBox>
#include <QPainter>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QAbstractItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Set by the constructor and cleared by the destructor, without ownership.
TFormCalender* g_calender = nullptr;

// "追加": a new row before the current one (the row's defaults are the
// calendar module's).
class TCalenderInsert : public TDataSetAction {
public:
    using TDataSetAction::TDataSetAction;
    // Without a dataset, or with one that cannot be modified, the command is greyed out.
    void UpdateTarget(zk::ds::TClientDataSet* ds) override { setEnabled(ds && ds->CanModify()); }
    void ExecuteTarget(zk::ds::TClientDataSet& ds) override { ds.Insert(); }
};

const QString kDayHint = QStringLiteral("春分の日、秋分の日は毎年変動し修正が必要な場合があります。よろしかったら保存してください。");
const QString kRuleHint = QStringLiteral("よろしかったら保存してください。");
}  // namespace

TFormCalender* TFormCalender::Instance() { return g_calender; }

TColor CalenderDayTextColor(const QDate& day)
{
    // An invalid date has day of week 0 in Qt and so falls to black. 2024-05-05, a Sunday, gives
    // red.
    switch (day.dayOfWeek()) {
    case Qt::Sunday:
        return clRed;
    case Qt::Saturday:
        return clBlue;
    default:
        return clBlack;
    }
}

// The module is made in the initializer list because the data sources below point into its
// datasets. The year is loaded last, once the widgets showing it exist.
TFormCalender::TFormCalender(TDatMod& dm, int startYear, int endYear, int selectYear, QWidget* parent)
    : TSimpleCommonForm(parent), m_dm(dm), m_cal(std::make_unique<TCalenderMod>(dm))
{
    g_calender = this;
    setObjectName(QStringLiteral("FormCalender"));
    setWindowTitle(QStringLiteral("カレンダー設定"));
    SetControlHelpContext(this, 10041);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LbYear = new QLabel(QStringLiteral("年"), this);
    CbBoxYear = new QComboBox(this);
    CbBoxYear->setObjectName(QStringLiteral("CbBoxYear"));
    CbBoxYear->setEditable(true);
    // Lets only digits be typed but also accepts an empty box, so CbBoxYearChange still has to
    // check the text.
    CbBoxYear->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    // Offers five more years on both sides: 2020 to 2022 gives 2015 to 2027, 13 entries. The box
    // is editable, so a year outside the list can be typed too.
    for (int y = startYear - 5; y <= endYear + 5; ++y) CbBoxYear->addItem(QString::number(y));
    FrBtnCreateHoliday = new QPushButton(QStringLiteral("休日を生成"), this);
    FrBtnDayDef = new QPushButton(QStringLiteral("休日の定義"), this);
    top->addWidget(CbBoxYear);
    top->addWidget(LbYear);
    top->addWidget(FrBtnCreateHoliday);
    top->addStretch();
    top->addWidget(FrBtnDayDef);
    v->addLayout(top);

    m_daySrc = new TDataSource(&m_cal->DateListClt, this);
    m_ruleSrc = new TDataSource(&m_cal->DayMastClt, this);
    MyDBGridDateList = new TMyDBGrid(this);
    MyDBGridDateList->setObjectName(QStringLiteral("MyDBGridDateList"));
    MyDBGridDateList->SetDataSource(m_daySrc);
    struct Col {
        const char* field;
        const char16_t* caption;
    };
    for (const Col& c : {Col{"RECDATE", u"日付"}, Col{"Yobi", u"曜日"}, Col{"NAME", u"名称"}, Col{"DATETYPE", u"種類"},
                         Col{"COMMENT", u"メモ"}}) {
        TDBGridColumn& col = MyDBGridDateList->AddColumn(QString::fromLatin1(c.field));
        col.SetTitleCaption(QString::fromUtf16(c.caption));
        // DATETYPE is chosen from the same names in both grids.
        if (QByteArray(c.field) == "DATETYPE") col.SetPickList(HoliDayTypeNames());
        if (QByteArray(c.field) == "Yobi") col.SetReadOnly(true);
        const QFontMetrics fm(MyDBGridDateList->font());
        const QByteArray f(c.field);
        // The sample sets the width in place of the caption; NAME and DATETYPE share the last one.
        const QString sample = f == "RECDATE"  ? QStringLiteral("0000/00/00")
                               : f == "Yobi"   ? QStringLiteral("曜日")
                               : f == "COMMENT" ? QStringLiteral("あいうえおかきくけこ")
                                                : QStringLiteral("即位礼正殿の儀あ");
        col.SetWidth(fm.horizontalAdvance(sample) + fm.horizontalAdvance(QStringLiteral(" ")) + 8);
    }
    // Default drawing is off so that the handler can set brush and pen first and then call the
    // default painting itself.
    MyDBGridDateList->SetDefaultDrawing(false);
    MyDBGridDateList->OnDrawColumnCell = [this](TMyDBGrid& g, QPainter& p, const QRect& r, int column,
                                                TDBGridColumn& col, TGridDrawState state) {
        if (state & gdSelected) p.setBrush(ToQColor(kCalenderSelectedColor));
        const QString f = col.FieldName();
        zk::ds::TClientDataSet& ds = m_cal->DateListClt;
        // The row being painted is usually not the dataset's current record, so the date is read
        // by display row, and only after the row has been checked against the dataset's range.
        const int row = g.DrawingRow();
        // The weekday cell is coloured from RECDATE of its own row, not from its text, so both
        // cells of a day agree.
        if ((f.compare(QLatin1String("RECDATE"), Qt::CaseInsensitive) == 0 ||
             f.compare(QLatin1String("Yobi"), Qt::CaseInsensitive) == 0) &&
            ds.Active() && row >= 0 && row < ds.DisplayRowCount())
            p.setPen(ToQColor(CalenderDayTextColor(ds.DisplayValue(row, ds.FieldByName(QStringLiteral("RECDATE"))).toDate())));
        g.DefaultDrawColumnCell(p, r, column, col, state, g.FixedLuminance());
    };
    MyDBGridDayMast = new TMyDBGrid(this);
    MyDBGridDayMast->setObjectName(QStringLiteral("MyDBGridDayMast"));
    MyDBGridDayMast->SetDataSource(m_ruleSrc);
    for (const Col& c : {Col{"NAME", u"名称"}, Col{"AYEAR", u"年"}, Col{"AMONTH", u"月"}, Col{"ADAY", u"日"},
                         Col{"AWEEK", u"第何週"}, Col{"YOBI", u"曜日"}, Col{"DATETYPE", u"休日タイプ"},
                         Col{"STARTDAY", u"適用開始日"}, Col{"ENDDAY", u"適用終了日"}}) {
        TDBGridColumn& col = MyDBGridDayMast->AddColumn(QString::fromLatin1(c.field));
        col.SetTitleCaption(QString::fromUtf16(c.caption));
        if (QByteArray(c.field) == "DATETYPE") col.SetPickList(HoliDayTypeNames());
        else if (const QStringList pick = CalenderRulePickList(col.FieldName(), QDate::currentDate().year()); !pick.isEmpty())
            col.SetPickList(pick);
    }
    // The dialog starts in day mode, matching the initial false of m_ruleMode.
    MyDBGridDayMast->hide();
    auto* rows = new QToolBar(this);
    rows->setObjectName(QStringLiteral("RowBar"));
    rows->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A cell still open for typing belongs to the row: "追加" and "登録" take
    // what it holds, the other commands drop it with the row's edit.
    const auto rowAction = [&](TDataSetAction* a, const QString& caption, bool keepTyped) {
        // The caption is also the key by which RowAction finds the command, so changing it here
        // breaks callers that look it up.
        a->setText(caption);
        rows->addAction(a);
        m_rowActions.push_back(a);
        // Runs in place of the plain execution so that the open cell is settled before the dataset
        // changes. It captures by value because it outlives the constructor; without a dataset
        // only the cell is closed.
        a->OnExecute = [this, keepTyped](TDataSetAction& sender) {
            endCellEdit(keepTyped);
            if (zk::ds::TClientDataSet* ds = sender.DataSet()) sender.ExecuteTarget(*ds);
        };
    };
    rowAction(new TCalenderInsert(this), QStringLiteral("追加"), true);
    rowAction(new TDataSetPost(this), QStringLiteral("登録"), true);
    rowAction(new TDataSetCancel(this), QStringLiteral("取消"), false);
    rowAction(new TDataSetConfirmDelete(this), QStringLiteral("削除"), false);
    rowAction(new TDataSetUndo(this), QStringLiteral("元に戻す"), false);
    rowAction(new TDataSetCancelUpdates(this), QStringLiteral("全取消"), false);
    v->addWidget(rows);
    v->addWidget(MyDBGridDateList, 1);
    v->addWidget(MyDBGridDayMast, 1);
    LbNotes = new QLabel(QStringLiteral("注意）\u3000「春分の日」「秋分の日」は上記の設定にかかわらず1980年～2099年の間は計算により決定されます。\n"
                                        "「春分の日」「秋分の日」の行を削除すると自動計算は停止します。"),
                         this);
    LbNotes->hide();
    v->addWidget(LbNotes);
    LbHint = new QLabel(kDayHint, this);
    v->addWidget(LbHint);
    auto* buttons = new QHBoxLayout;
    BtnSave = new QPushButton(QStringLiteral("保存"), this);
    BtnReset = new QPushButton(QStringLiteral("リセット"), this);
    BtnClose = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnReset);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    v->addLayout(buttons);

    // Keeps exceptions from leaving a Qt slot: EAbort is a silent stop, other standard exceptions
    // go to the dialog.
    auto guarded = [](const std::function<void()>& f) {
        return [f] {
            try {
                f();
            } catch (const zk::ds::EAbort&) {
            } catch (const std::exception& e) {
                ShowExceptionDlg(e);
            }
        };
    };
    // Activated comes only from a user's choice, so setting the text in showYear does not start
    // another change. If choosing and Enter both report one year, the second call finds it already
    // loaded and returns.
    connect(CbBoxYear, &QComboBox::activated, this, guarded([this] { CbBoxYearChange(); }));
    connect(CbBoxYear->lineEdit(), &QLineEdit::returnPressed, this, guarded([this] { CbBoxYearChange(); }));
    connect(FrBtnCreateHoliday, &QPushButton::clicked, this, guarded([this] { FrBtnCreateHolidayClick(); }));
    connect(FrBtnDayDef, &QPushButton::clicked, this, guarded([this] { FrBtnDayDefClick(); }));
    connect(BtnSave, &QPushButton::clicked, this, guarded([this] { DataSetApplyUpdates1Execute(); }));
    connect(BtnReset, &QPushButton::clicked, this, guarded([this] { ActResetCalenderExecute(); }));
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Enter in the year box or a list cell finishes that input; no button
    // of the dialog is its default (one would switch pages or save).
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    resize(640, 560);
    ApplyAppliFont();
    showYear(selectYear);
    // The row commands have no data source until this call.
    bindRowActions();
}

// Compares the whole caption exactly and returns null when none matches, so the caller has to
// check.
QAction* TFormCalender::RowAction(const QString& caption) const
{
    for (TDataSetAction* a : m_rowActions)
        if (a->text() == caption) return a;
    return nullptr;
}

void TFormCalender::endCellEdit(bool keepTyped)
{
    // Both grids are visited whatever the mode; one without an open editor is skipped.
    for (TMyDBGrid* g : {MyDBGridDayMast, MyDBGridDateList}) {
        QWidget* editor = g->InplaceEditor();
        if (!editor) continue;
        // The commit must come before the close, which discards the editor along with its text.
        // NoHint closes it without opening a neighbouring cell.
        if (keepTyped) emit g->itemDelegate()->commitData(editor);
        emit g->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// The row commands act on the list shown.
void TFormCalender::bindRowActions()
{
    // Has to follow each change of m_ruleMode, or the commands would go on changing the hidden
    // list.
    for (TDataSetAction* a : m_rowActions) a->SetDataSource(m_ruleMode ? m_ruleSrc : m_daySrc);
}

TFormCalender::~TFormCalender()
{
    // The grids let go while the module's datasets still exist; the module, a member, is destroyed
    // before the base class deletes the child widgets.
    MyDBGridDateList->SetDataSource(nullptr);
    MyDBGridDayMast->SetDataSource(nullptr);
    if (g_calender == this) g_calender = nullptr;
}

void TFormCalender::showYear(int year)
{
    CbBoxYear->setCurrentText(QString::number(year));
    m_cal->LoadYear(year);
}

void TFormCalender::CbBoxYearChange()
{
    // The module's Year() is the year really loaded, and the box is put back to it whenever the
    // change does not go through.
    const std::optional<int> year = ParseCalenderYear(CbBoxYear->currentText());
    if (!year) {
        CbBoxYear->setCurrentText(QString::number(m_cal->Year()));
        return;
    }
    if (*year == m_cal->Year()) return;
    // A failed save keeps the old year and its edits on screen. Going from 2024 to 2025 thus
    // stores the days of 2024 before 2025 replaces them in the dataset.
    if (!m_cal->Save(false)) {
        CbBoxYear->setCurrentText(QString::number(m_cal->Year()));
        return;
    }
    showYear(*year);
}

void TFormCalender::FrBtnCreateHolidayClick() { m_cal->GenerateYear(); }

bool TFormCalender::AskSave()
{
    // The typed text has to reach the dataset first, or HasChanges could miss a change that exists
    // only in the open cell.
    endCellEdit(true);
    if (!m_cal->HasChanges(m_ruleMode)) return true;
    const zk::MsgButton a = zk::prompt().ask(QStringLiteral("編集中のデータがあります。\r保存しますか？"),
                                             zk::MsgType::Confirmation,
                                             {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Cancel},
                                             zk::MsgButton::Yes);
    if (a == zk::MsgButton::Cancel) return false;
    // A failed save counts like Cancel, so the caller stays where it is and the edits are not
    // lost.
    if (a == zk::MsgButton::Yes) return m_cal->Save(m_ruleMode);
    // After No the changes are still in the dataset; it is the caller that drops them by closing
    // or reloading the list.
    return true;
}

void TFormCalender::FrBtnDayDefClick()
{
    // Must run before the flag flips, because it checks and saves the list of the mode being left.
    if (!AskSave()) return;
    m_ruleMode = !m_ruleMode;
    FrBtnDayDef->setText(m_ruleMode ? QStringLiteral("戻る") : QStringLiteral("休日の定義"));
    LbNotes->setVisible(m_ruleMode);
    // The casts give the list one element type; the year controls have no meaning for the rules.
    for (QWidget* w : {static_cast<QWidget*>(FrBtnCreateHoliday), static_cast<QWidget*>(CbBoxYear),
                       static_cast<QWidget*>(LbYear)})
        w->setVisible(!m_ruleMode);
    MyDBGridDayMast->setVisible(m_ruleMode);
    MyDBGridDateList->setVisible(!m_ruleMode);
    bindRowActions();
    if (m_ruleMode) {
        // Entering rule mode closes the day list, which is why the way back has to load it again.
        m_cal->OpenRules();
        m_cal->DateListClt.Close();
        LbHint->setText(kRuleHint);
    } else {
        // Relies on Year() still giving the last loaded year although the day list was closed.
        // Loading afresh also drops day edits that were answered with No.
        m_cal->LoadYear(m_cal->Year());
        m_cal->CloseRules();
        LbHint->setText(kDayHint);
    }
}

bool TFormCalender::DataSetApplyUpdates1Execute()
{
    // Text still being typed is saved too. Unlike AskSave this asks nothing and calls Save even
    // when nothing has changed.
    endCellEdit(true);
    return m_cal->Save(m_ruleMode);
}

void TFormCalender::ActResetCalenderExecute() { m_cal->ResetCalender(); }

// QDialog ends through here for both accept and reject, so one question covers 閉じる and Escape.
// Returning without the base call keeps the dialog open.
void TFormCalender::done(int r)
{
    if (!AskSave()) return;
    m_cal->DateListClt.Close();
    TSimpleCommonForm::done(r);
}

// Lists the given years and reports the answer as the dialog result, with the chosen year in
// SelectYear. The first year is preselected, so an answer without a click still has one; an empty
// list leaves the default from the class.
TFormNonHoliday::TFormNonHoliday(const QList<int>& years, bool thisYear, QWidget* parent) : TSimpleCommonForm(parent)
{
    setObjectName(QStringLiteral("FormNonHoliday"));
    setWindowTitle(QStringLiteral("休日未指定リスト"));
    auto* v = new QVBoxLayout(this);
    LbMessage = new QLabel(thisYear ? QStringLiteral("今年の休日設定がされていないようです。")
                                    : QStringLiteral("下記の年の休日設定がされていないようです。"),
                           this);
    v->addWidget(LbMessage);
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("ListBox1"));
    for (int y : years) {
        auto* item = new QListWidgetItem(QStringLiteral("%1年").arg(y), list);
        // The number is stored beside the text so that a click need not parse it back out of a
        // caption such as 2025年.
        item->setData(Qt::UserRole, y);
    }
    if (!years.isEmpty()) FSelectYear = years.first();
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { FSelectYear = i->data(Qt::UserRole).toInt(); });
    v->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    BtnCalendar = new QPushButton(QStringLiteral("カレンダー設定をする"), this);
    BtnWeekend = new QPushButton(QStringLiteral("土日だけ検査して実行"), this);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // When only this year is concerned, the weekend-only answer is not offered.
    BtnWeekend->setVisible(!thisYear);
    buttons->addWidget(BtnCalendar);
    buttons->addWidget(BtnWeekend);
    buttons->addWidget(BtnCancel);
    v->addLayout(buttons);
    // The numbers 6, 5 and 2 are what exec returns to the caller for the three buttons, so they
    // have to stay in step with the code that tests them.
    connect(BtnCalendar, &QPushButton::clicked, this, [this] { done(6); });
    connect(BtnWeekend, &QPushButton::clicked, this, [this] { done(5); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
    ApplyAppliFont();
}

/*
 * Builds the diary screen and moves it between days, keeping the date picker, the cards, the
 * picture window and the current row of the list on one date. Picker, pager, wheel and edge-key
 * moves meet in DTPickerChange, which either moves the row within the loaded days or marks a
 * reload. GoToDate runs that reload at once, otherwise a zero timer runs it through DoIdle. Row
 * changes come back from the list through afterScroll, which sets the picker silently so that no
 * second move starts. DoCreateForm must run first; the list stays marked as loading until
 * AfterFirstShow makes the first load.
 */
#include "FrameDiary.h"

#include "CommonState.h"
#include "DatMod.h"
#include "DiaryCardView.h"
#include "FormDiaryEdit.h"
#include "FormMemoSearch.h"
#include "FormPopupImage.h"
#include "FrameRegistry.h"
#include "MainForm.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kFrameDiarySection = QStringLiteral("FrameDiary");
}

TFrameDiary::TFrameDiary(TDatMod& dm, QWidget* owner, bool mdiChild)
    : TCommonSaveDBForm(owner, mdiChild), m_dm(dm), FList(dm)
{
    // A single-shot timer of 0 ms fires once the events already waiting are handled, so the work
    // asked for by requestIdle runs after the current handler has returned.
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &TFrameDiary::DoIdle);
    OnJumpToEntryDate = [](int kind, const QDate& day) {
        if (TMainForm* m = TMainForm::Instance()) m->JumpToEntryDate(kind, day);
    };
    OnShowDiaryEdit = [this](TFormDiaryEdit& edit) { return ShowModalDialog(edit); };
}

TFrameDiary::~TFrameDiary()
{
    // Focus moves while the widgets go: the views' handler must not hear them.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_idle.stop();
    // Both windows were given the list, a member of this object. Members are destroyed before
    // QWidget deletes its children, so the windows have to go here while the list still exists. A
    // window already gone leaves a null QPointer, and deleting null does nothing.
    delete FDiaryEdit.data();
    delete FPopupImage.data();
}

void TFrameDiary::DoCreateForm()
{
    TCommonSaveDBForm::DoCreateForm();
    FRangeKind = drMonth;
    FNeedReload = FNeedRebind = FNeedToolbarSync = false;
    FWeekCount = 4;
    FCurrentDate = QDate::currentDate();
    FYear = FCurrentDate.year();
    FMonth = FCurrentDate.month();
    FList.FDiaryChanged = false;
    // While this is set DTPickerChange and selectDay return at once, so building the controls
    // cannot start a move. AfterFirstShow clears it.
    FList.FLoading = true;
    FViewKind = dvNone;
    FRows = TDiaryVisibleRows{false, true, false};
    FSpeedMode = FormSettings().ReadBool(kFrameDiarySection, QStringLiteral("DiarySpeedMode"), false);
    buildUi();
    syncPicker(FCurrentDate);
    // Hooked up last, because afterScroll uses the picker and the cards that buildUi creates.
    FList.OnAfterScroll = [this] { afterScroll(); };
}

void TFrameDiary::buildUi()
{
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* bar = new QToolBar(QStringLiteral("main"), central);
    bar->setObjectName(QStringLiteral("BarMain"));
    FDTPicker = new QDateEdit(bar);
    FDTPicker->setObjectName(QStringLiteral("DTPicker"));
    FDTPicker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    FDTPicker->setCalendarPopup(true);
    FDTPicker->setDate(QDate::currentDate());
    bar->addWidget(FDTPicker);
    // Connected after the first setDate, so that one goes unheard. Later changes made by
    // syncPicker are dropped by the flag; those made by the user or by GoToDate run the move.
    connect(FDTPicker, &QDateEdit::dateChanged, this, [this] {
        if (!m_pickerSync) DTPickerChange();
    });
    auto* pager = new QWidget(bar);
    pager->setObjectName(QStringLiteral("PnlPager"));
    auto* ph = new QHBoxLayout(pager);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(0);
    const struct {
        const char* name;
        const char* text;
        int step;
    } buttons[] = {{"BtnPrevYear", "≪", -2}, {"BtnPrevMonth", "＜", -1}, {"BtnToday", "今日", 0},
                   {"BtnNextMonth", "＞", 1}, {"BtnNextYear", "≫", 2}};
    for (const auto& b : buttons) {
        auto* t = new QToolButton(pager);
        t->setObjectName(QLatin1String(b.name));
        t->setText(QString::fromUtf8(b.text));
        // Copied because the button's handler outlives both the loop variable and the local table.
        const int step = b.step;
        connect(t, &QToolButton::clicked, this, [this, step] { PagerClick(step); });
        ph->addWidget(t);
    }
    bar->addWidget(pager);
    bar->addSeparator();
    // The object name matters: Act looks an action up by it, and updateActions, buildViewUi and
    // updateViewActions reach their actions only that way. Renaming one silently stops its
    // enabling and checking.
    const auto action = [&](const char* name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run] { run(); });
        bar->addAction(a);
        return a;
    };
    QAction* speed = action("ActSpeedMode", QStringLiteral("簡易表示"), [this] { ActSpeedModeExecute(); });
    speed->setCheckable(true);
    // Setting the check mark from code emits no triggered signal, so restoring the stored mode
    // does not run ActSpeedModeExecute.
    speed->setChecked(FSpeedMode);
    action("ActEditWindow", QStringLiteral("編集ウインドウ"), [this] { ActEditWindowExecute(); });
    action("ActCancel", QStringLiteral("取消"), [this] { ActCancelExecute(); });
    action("ActToday", QStringLiteral("今日"), [this] { GoToDate(QDate::currentDate()); });
    action("ActMemoSearch", QStringLiteral("日記検索"), [this] { TFormMemoSearch::ShowFor(m_dm, *this); });
    v->addWidget(bar);
    FLbYearMonth = new QLabel(central);
    FLbYearMonth->setObjectName(QStringLiteral("LbYearMonth"));
    QFont tf = FLbYearMonth->font();
    tf.setPointSize(tf.pointSize() + 3);
    tf.setBold(true);
    FLbYearMonth->setFont(tf);
    v->addWidget(FLbYearMonth);
    FGrMeisai = new TDiaryCardView(FList, central);
    FGrMeisai->setObjectName(QStringLiteral("GrMeisai"));
    FGrMeisai->OnSelectDay = [this](const QDate& day) { return selectDay(day); };
    FGrMeisai->OnKey = [this](int key) { return GRVMeisaiKeyDown(key); };
    FGrMeisai->OnCellDoubleClick = [this](const QDate& day, const QString& f) { CellDoubleClick(day, f); };
    v->addWidget(FGrMeisai, 1);
    // Needs the card view and the actions added above, since it inserts its own buttons before
    // ActSpeedMode, ActEditWindow and ActCancel.
    buildViewUi(bar, v);
    setCentralWidget(central);
    buildPrintActions();
    updateActions();
}

QAction* TFrameDiary::Act(const QString& name) const { return findChild<QAction*>(name); }

void TFrameDiary::SetBarFont()
{
    TCommonSaveDBForm::SetBarFont();
    FDiaryFontName = FormSettings().ReadString(kFrameDiarySection, QStringLiteral("DiaryFontName"), font().family());
    // pointSize() is -1 for a font sized in pixels, hence the fallback of 9.
    FDiaryFontSize = FormSettings().ReadInteger(kFrameDiarySection, QStringLiteral("DiaryFontSize"),
                                                font().pointSize() > 0 ? font().pointSize() : 9);
}

void TFrameDiary::requestIdle()
{
    // Many requests in one pass of the event loop make one run.
    if (!m_idle.isActive()) m_idle.start();
}

// Also called directly, so the pending timer is stopped first; a request made during the run then
// starts a new one. The reload goes before the toolbar and card work so that these see the new
// days.
void TFrameDiary::DoIdle()
{
    m_idle.stop();
    if (FNeedReload) LoadDiary();
    if (FNeedToolbarSync) syncToolbar();
    if (FNeedRebind) {
        // Cleared before the call, so that a resize reported while the cards are laid out again
        // can ask for another run.
        FNeedRebind = false;
        RebindRichMemo();
    }
    updateActions();
}

// Shows a day in the picker without moving to it: the flag makes the dateChanged handler ignore
// this change. GoToDate sets the picker without the flag because there the handler is wanted.
void TFrameDiary::syncPicker(const QDate& day)
{
    if (!FDTPicker || FDTPicker->date() == day) return;
    m_pickerSync = true;
    FDTPicker->setDate(day);
    m_pickerSync = false;
}

// ---------------------------------------------------------------- framework slots

void TFrameDiary::FirstShowInit() { FNeedRebind = false; }

// Does its work once. The view kind is still dvNone here, so SetViewKind(dvCalendar) is a real
// change and binds the cards. The loading mark has to go before the user can move, and DoIdle then
// settles at once what the first layout asked for.
void TFrameDiary::AfterFirstShow()
{
    if (m_firstLoadDone) return;
    m_firstLoadDone = true;
    TWaitCursor wait;
    SetViewKind(dvCalendar);
    applyDisplayItems();
    FList.FLoading = false;
    LoadDiary();
    DoIdle();
}

// Binds the rich text again, which CanLeave unbound when the screen was left.
void TFrameDiary::Reactivate()
{
    RebindRichMemo();
    updateActions();
}

void TFrameDiary::Deactivate()
{
    TCommonSaveDBForm::Deactivate();
    // With the dataset closed, the next date change takes the reload branch of DTPickerChange even
    // for a day that was on display.
    FList.DiaryListClt.Close();
}

void TFrameDiary::Reload()
{
    if (m_firstLoadDone) LoadDiary();
}

bool TFrameDiary::IsStale() const
{
    // Only diary and schedule changes make this screen stale.
    const QDateTime last = m_dm.LastDiaryUpdateTime();
    if (!last.isValid()) return false;
    // A screen never stamped is stale as soon as there has been an update. Loaded at 10:00 with an
    // update at 10:05 it is stale; with equal times it is not.
    return !RefreshStamp().isValid() || RefreshStamp() < last;
}

// A refused save counts only while the open dataset still holds changes; once they are cancelled
// the failure is over.
bool TFrameDiary::HasFailedUpdate() const
{
    return FList.SaveFailed() && FList.DiaryListClt.Active() && FList.DiaryListClt.ChangeCount() > 0;
}

// Closes the helper windows and commits typed text before the base class decides, so that it
// judges the real state of the rows. The rich text is unbound only after consent; on a refusal the
// cards stay usable.
bool TFrameDiary::CanLeave()
{
    TFormMemoSearch::CloseFor(*this);
    if (FPopupImage && FPopupImage->isVisible()) FPopupImage->close();
    FGrMeisai->CommitEditors();
    if (!TCommonSaveDBForm::CanLeave()) return false;
    UnbindRichMemo();
    return true;
}

bool TFrameDiary::SaveToDB()
{
    // While the day editor or the picture window is up nothing is written and the answer is true,
    // so true does not prove that a save took place.
    if ((FDiaryEdit && FDiaryEdit->isVisible()) || (FPopupImage && FPopupImage->isVisible())) return true;
    return SaveDiary();
}

bool TFrameDiary::IsModified()
{
    // Text still sitting in a card would not count as a change, so it goes to its row first.
    // Asking can therefore alter the dataset.
    FGrMeisai->CommitEditors();
    return FList.IsModified();
}

void TFrameDiary::CancelUpdates()
{
    FList.CancelUpdates();
    FGrMeisai->RefreshValues();
    updateActions();
}

// ---------------------------------------------------------------- load and save

void TFrameDiary::LoadDiary()
{
    if (m_dm.InterBase()) return;
    // Typed text has to reach its row before the list is loaded anew and the cards are rebuilt.
    FGrMeisai->CommitEditors();
    TWaitCursor wait;
    const TDiaryDays days = DiaryDays(FRangeKind, FYear, FMonth, FCurrentDate);
    // An exception is shown and then treated like a load refused by the list, so both take the
    // branch that stays on the old days.
    const bool ok = [&] {
        try {
            return FList.Load(days, FCurrentDate);
        } catch (const std::exception& e) {
            zk::showError(QString::fromUtf8(e.what()));
            return false;
        }
    }();
    // Cleared on failure too, otherwise every idle run would try the refused load again.
    FNeedReload = false;
    if (!ok) {
        // The failed changes wait; the screen stays on its day.
        const QDate cur = FList.CurrentDay();
        if (cur.isValid()) {
            FCurrentDate = cur;
            FYear = FList.Days().StartDate.year();
            FMonth = FList.Days().StartDate.month();
            syncPicker(cur);
        }
        updateActions();
        return;
    }
    SetUpdateFailed(false);
    FWeekCount = days.WeekCount;
    // The order counts: cards are rebuilt for the new days, then get their visible rows, and only
    // then can one of them take the focus.
    FGrMeisai->Rebuild();
    FGrMeisai->SetVisibleRows(FRows, FSpeedMode);
    FLbYearMonth->setText(DiaryTitleText(FRangeKind, FYear, FMonth, days.StartDate, days.EndDate));
    const QDate cur = FList.CurrentDay();
    // The list decides which day is current after a load; the picker follows it silently.
    if (cur.isValid()) FCurrentDate = cur;
    syncPicker(FCurrentDate);
    FGrMeisai->FocusDay(FCurrentDate);
    followPicture();
    updateActions();
}

// Commits the card being typed into, saves, and records whether failed changes remain. Callers
// that print or switch the speed mode stop when this returns false.
bool TFrameDiary::SaveDiary()
{
    FGrMeisai->CommitEditors();
    const bool ok = FList.Save();
    SetUpdateFailed(HasFailedUpdate());
    updateActions();
    return ok;
}

// ---------------------------------------------------------------- moving

void TFrameDiary::afterScroll()
{
    // Called by the list after its row has changed. An invalid day, as when there is no current
    // row, leaves the screen as it is.
    const QDate day = FList.CurrentDay();
    if (!day.isValid()) return;
    FCurrentDate = day;
    syncPicker(day);
    FGrMeisai->FocusDay(day);
    followPicture();
    updateActions();
}

// The picture window shows the picture of the day selected, and its lock.
void TFrameDiary::followPicture()
{
    if (FPopupImage && FPopupImage->isVisible()) FPopupImage->RefreshFromRow();
}

void TFrameDiary::GoToDate(const QDate& date)
{
    if (!date.isValid()) return;
    FCurrentDate = date;
    // The picker emits dateChanged only when its date really changes, so for an equal date the
    // handler is called by hand.
    if (FDTPicker->date() != date) FDTPicker->setDate(date);  // runs DTPickerChange
    else DTPickerChange();
    // Loads now instead of waiting for the timer, so the caller finds the new days in place. The
    // idle run already requested then sees the flag cleared and does not load twice.
    if (FNeedReload) LoadDiary();
}

// Takes the picker's date as the target. With 2024/04/28 to 2024/06/01 on display, 2024/06/01 only
// moves the row, while 2024/06/02 sets FYear 2024 and FMonth 6 and asks for a load. A closed
// dataset also leads to a load.
void TFrameDiary::DTPickerChange()
{
    if (FList.FLoading) return;
    const QDate day = FDTPicker->date();
    if (!day.isValid()) return;
    const QDate before = FCurrentDate;
    FCurrentDate = day;
    if (day < StartDate() || day > EndDate() || !FList.DiaryListClt.Active()) {
        FYear = day.year();
        FMonth = day.month();
        FNeedReload = true;
        requestIdle();
        return;
    }
    // What the card being typed into holds goes to its row before the move,
    // or the editor, keeping the focus, could no longer write it.
    if (FList.CurrentDay() != day) FGrMeisai->CommitEditors();
    if (FList.CurrentDay() != day && !FList.LocateDay(day)) {
        // The save of the day left was refused: stay.
        FCurrentDate = FList.CurrentDay().isValid() ? FList.CurrentDay() : before;
        syncPicker(FCurrentDate);
    }
    FGrMeisai->FocusDay(FCurrentDate);
}

// The pattern alone is not enough: 2024/2/30 fits yyyy/M/d but is no date and gives false.
// Surrounding blanks are ignored.
bool TFrameDiary::DTPickerPropertiesValidate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy/M/d", "yyyy/MM/dd", "yyyy-M-d"})
        if (QDate::fromString(t, QLatin1String(f)).isValid()) return true;
    return false;
}

// The first format that parses wins. True means that the text was a date, not that the move
// succeeded; a refused save can still hold the screen on its old day.
bool TFrameDiary::SetPickerText(const QString& text)
{
    if (!DTPickerPropertiesValidate(text)) return false;
    QDate d;
    for (const char* f : {"yyyy/M/d", "yyyy/MM/dd", "yyyy-M-d"})
        if (!d.isValid()) d = QDate::fromString(text.trimmed(), QLatin1String(f));
    GoToDate(d);
    return true;
}

// The step's size depends on the view: 2 is a year and 1 a month in the calendar, but a month and
// a day in the layout views. addMonths keeps to the month's end, so one calendar month back from
// 2024/03/31 is 2024/02/29. Any other step goes to today.
void TFrameDiary::PagerClick(int step)
{
    QDate d = FCurrentDate;
    const bool calendar = FViewKind == dvCalendar || FViewKind == dvNone;
    switch (step) {
    case -2: d = calendar ? d.addMonths(-12) : d.addMonths(-1); break;
    case -1: d = calendar ? d.addMonths(-1) : d.addDays(-1); break;
    case 1: d = calendar ? d.addMonths(1) : d.addDays(1); break;
    case 2: d = calendar ? d.addMonths(12) : d.addMonths(1); break;
    default: d = QDate::currentDate(); break;
    }
    GoToDate(d);
}

// Handles only arrows that leave the days on display. With 2024/04/28 as the first day, Up on
// 2024/05/03 aims at 2024/04/26 and loads its month; Up on 2024/05/05 aims at 2024/04/28, which is
// shown, so the result is false and the key stays with the cards.
bool TFrameDiary::GRVMeisaiKeyDown(int key)
{
    const QDate cur = FCurrentDate;
    QDate to;
    if (key == Qt::Key_Left && cur == StartDate()) to = cur.addDays(-1);
    else if (key == Qt::Key_Right && cur == EndDate()) to = cur.addDays(1);
    else if (key == Qt::Key_Up && cur.addDays(-7) < StartDate()) to = cur.addDays(-7);
    else if (key == Qt::Key_Down && cur.addDays(7) > EndDate()) to = cur.addDays(7);
    if (!to.isValid()) return false;
    GoToDate(to);
    return true;
}

void TFrameDiary::CellDoubleClick(const QDate& day, const QString& field)
{
    if (FList.IsPlaceholder(day)) return;
    if (field == QLatin1String("KARIGAKU")) {
        if (OnJumpToEntryDate) OnJumpToEntryDate(2, day);
    } else if (field == QLatin1String("KASIGAKU")) {
        if (OnJumpToEntryDate) OnJumpToEntryDate(1, day);
    } else if (field == QLatin1String("THUMBNAIL")) {
        // The picture window works on the list's current row, not on the day passed in. While a
        // load is pending that row still belongs to the days being left.
        if (!FNeedReload) ShowPopupImage();
    }
}

// ---------------------------------------------------------------- commands

void TFrameDiary::updateActions()
{
    zk::ds::TClientDataSet& ds = FList.DiaryListClt;
    const bool open = ds.Active();
    if (QAction* a = Act(QStringLiteral("ActEditWindow"))) a->setEnabled(open);
    if (QAction* a = Act(QStringLiteral("ActPrint"))) a->setEnabled(open);
    // There is something to cancel when a row is being edited or when posted changes have not
    // reached the database.
    if (QAction* a = Act(QStringLiteral("ActCancel")))
        a->setEnabled(open && (ds.State() != zk::ds::TDataSetState::dsBrowse || ds.ChangeCount() > 0));
    if (QAction* a = Act(QStringLiteral("ActSpeedMode"))) {
        a->setVisible(FViewKind == dvCalendar && FRows.Diary);
        a->setChecked(FSpeedMode && FViewKind == dvCalendar);
    }
    updateViewActions();
}

void TFrameDiary::applyDisplayItems()
{
    if (FGrMeisai) FGrMeisai->SetVisibleRows(FRows, FSpeedMode);
}

void TFrameDiary::ActEditWindowExecute()
{
    if (!FList.DiaryListClt.Active()) return;
    if (FPopupImage) FPopupImage->hide();
    const QDate day = FList.CurrentDay();
    if (FList.IsPlaceholder(day)) return;
    FGrMeisai->CommitEditors();
    // Posts the row still in edit, so the editor starts from the same values as the cards.
    FList.DiaryListClt.CheckBrowseMode();
    if (!FDiaryEdit) {
        // Created on first use and kept for later calls; the destructor deletes it.
        FDiaryEdit = new TFormDiaryEdit(m_dm, this);
        FDiaryEdit->FOnDateChange = [this](const QDate& d) { GoToDate(d); };
    }
    FDiaryEdit->SetDataSet(FList, FList.FDiaryChanged);
    OnShowDiaryEdit(*FDiaryEdit);
    FGrMeisai->RefreshValues();
    FGrMeisai->FocusDay(FCurrentDate);
    updateActions();
}

void TFrameDiary::ActCancelExecute()
{
    // Commits first, so that text only typed so far counts as a change and is undone with the rest
    // instead of being written later.
    FGrMeisai->CommitEditors();
    zk::ds::TClientDataSet& ds = FList.DiaryListClt;
    if (!ds.Active() || (ds.State() == zk::ds::TDataSetState::dsBrowse && ds.ChangeCount() == 0)) return;
    if (zk::prompt().ask(QStringLiteral("編集中のデータを取り消して良いですか？"), zk::MsgType::Confirmation,
                         {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes) == zk::MsgButton::No)
        return;
    // After a failed save every failed change goes, so that moving works again.
    if (FList.SaveFailed()) FList.CancelUpdates();
    else FList.RevertCurrent();
    SetUpdateFailed(false);
    FGrMeisai->RefreshValues();
    updateActions();
}

void TFrameDiary::ActSpeedModeExecute()
{
    if (FViewKind != dvCalendar) return;
    // The mode changes only after a successful save. The click has already flipped the action's
    // check mark, so on a refusal updateActions sets it back from FSpeedMode.
    if (!SaveDiary()) {
        updateActions();
        return;
    }
    FSpeedMode = !FSpeedMode;
    FormSettings().WriteBool(kFrameDiarySection, QStringLiteral("DiarySpeedMode"), FSpeedMode);
    applyDisplayItems();
    FGrMeisai->RefreshValues();
    updateActions();
}

void TFrameDiary::ShowPopupImage()
{
    if (!FList.DiaryListClt.Active() || FList.IsPlaceholder(FList.CurrentDay())) return;
    if (!FPopupImage) FPopupImage = new TFormPopupImage(m_dm, this);
    FPopupImage->SetImageField(&FList, &FList.FLoading);
    FPopupImage->show();
    FPopupImage->raise();
}

// The factory keeps a reference to the data module, which must outlive every screen made through
// it. The number must agree with FrameKind().
void RegisterFrameDiary(TDatMod& dm)
{
    RegisterFrameClass(8, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameDiary(dm, owner, mdiChild);
    });
}

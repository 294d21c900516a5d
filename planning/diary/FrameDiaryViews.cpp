// The diary screen's presentation: the switch between the calendar and the
// layout views, the display items, the format bar over the card being
// edited, the wheel, the look, and the picture actions of the cards.
#include "FrameDiary.h"

#include "CommonState.h"
#include "DatMod.h"
#include "DiaryLayoutView.h"
#include "DiaryRichToolbar.h"
#include "DiaryStyles.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The table's order is the menu's order, and its first entry gives the view button its starting
// text. The names are those that Act looks up. dvNone has no entry, as it cannot be chosen.
const struct {
    TDiaryView kind;
    const char* name;
    const char* caption;
} kViews[] = {{dvCalendar, "ActCalendarView", "カレンダービュー"},
              {dvRolling, "ActRollingView", "ローリングビュー"},
              {dvScroll, "ActScrollView", "スクロールビュー"},
              {dvSingle, "ActSingleView", "シングルビュー"}};

// Menu order again; updateViewActions uses the names to bring each check mark in line with FRows.
const struct {
    TDiaryItem item;
    const char* name;
    const char* caption;
} kItems[] = {{TDiaryItem::Memo, "ActItemMemo", "行事"},
              {TDiaryItem::Thumb, "ActItemThumb", "画像"},
              {TDiaryItem::Diary, "ActItemDiary", "日記"},
              {TDiaryItem::SyuSi, "ActItemSyuSi", "収支"}};

bool itemChecked(const TDiaryVisibleRows& rows, TDiaryItem item)
{
    switch (item) {
    case TDiaryItem::Memo: return rows.Memo;
    case TDiaryItem::Thumb: return rows.Thumb;
    case TDiaryItem::Diary: return rows.Diary;
    case TDiaryItem::SyuSi: return rows.SyuSi;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// The title, memo or diary editor of a day (a card or a layout record)
// that holds `w`; nullptr for anything else and for placeholder cards.
QWidget* dayEditorOf(QWidget* w)
{
    // Climbs from the widget until its parent is a card or a record panel. Focus inside the rich
    // text may be on an inner widget: the first pass finds the rich cell as parent, the second
    // finds the card and returns the cell. A child of the card that is not one of the three
    // editors ends the search with nullptr.
    for (QWidget* x = w; x; x = x->parentWidget()) {
        QWidget* owner = x->parentWidget();
        if (!owner) break;
        if (auto* c = qobject_cast<TDiaryCard*>(owner)) {
            if (c->Placeholder()) return nullptr;
            return x == c->Title || x == c->Memo || x == c->Rich ? x : nullptr;
        }
        if (auto* p = qobject_cast<TDiaryRecordPanel*>(owner))
            return x == p->Title || x == p->Memo || x == p->Rich ? x : nullptr;
    }
    return nullptr;
}

}  // namespace

void TFrameDiary::buildViewUi(QToolBar* bar, QVBoxLayout* v)
{
    // A child of the card view, so it can cover the cards exactly, and it works on the same list
    // and styles.
    FLayoutView = new TDiaryLayoutView(FList, FGrMeisai->Styles(), FGrMeisai);
    FLayoutView->hide();
    FGrMeisai->SetLayoutView(FLayoutView);
    FLayoutView->OnSelectDay = [this](const QDate& day) { return selectDay(day); };
    FLayoutView->OnOpenPicture = [this] { ActOpenPictureExecute(); };
    FLayoutView->OnClearPicture = [this] { ActClearPictureExecute(); };
    FLayoutView->OnAssignPicture = [this](const QByteArray& bytes) { StoreImageStream(bytes); };
    FLayoutView->OnPictureDoubleClick = [this] {
        if (!FNeedReload) ShowPopupImage();
    };
    FLayoutView->OnWheel = [this](int steps) { WheelStep(steps); };
    FGrMeisai->OnWheel = [this](int steps) { WheelStep(steps); };
    FGrMeisai->OnResized = [this] {
        // Laying out the cards on each resize event would be repeated work; the flag and the timer
        // turn a burst of events into one run.
        FNeedRebind = true;
        requestIdle();
    };

    FBarEdit = new TDiaryRichToolbar(bar->parentWidget());
    // Index 1 is the place just below the main toolbar and above the month title, so buildUi must
    // already have added both.
    v->insertWidget(1, FBarEdit);
    FBarEdit->hide();

    const auto make = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The view menu, showing the chosen view.
    FBtnView = new QToolButton(bar);
    FBtnView->setObjectName(QStringLiteral("BtnView"));
    FBtnView->setPopupMode(QToolButton::InstantPopup);
    auto* viewMenu = new QMenu(FBtnView);
    auto* viewGroup = new QActionGroup(this);
    for (const auto& k : kViews) {
        QAction* a = make(k.name, QString::fromUtf8(k.caption));
        a->setCheckable(true);
        viewGroup->addAction(a);
        viewMenu->addAction(a);
        const TDiaryView kind = k.kind;
        connect(a, &QAction::triggered, this, [this, kind] { ActViewExecute(kind); });
    }
    FBtnView->setMenu(viewMenu);
    FBtnView->setText(QString::fromUtf8(kViews[0].caption));
    // Exists only because buildUi added its actions before calling this method; the inserts below
    // need them as their place in the bar.
    QAction* speed = Act(QStringLiteral("ActSpeedMode"));
    // The name goes on the action that insertWidget returns, not on the button: a widget in a
    // QToolBar is shown and hidden through that action, which is how updateViewActions does it.
    bar->insertWidget(speed, FBtnView)->setObjectName(QStringLiteral("ActViewMenu"));

    FBtnItems = new QToolButton(bar);
    FBtnItems->setObjectName(QStringLiteral("BtnDisplayItems"));
    FBtnItems->setText(QStringLiteral("表示項目"));
    FBtnItems->setPopupMode(QToolButton::InstantPopup);
    auto* itemMenu = new QMenu(FBtnItems);
    for (const auto& k : kItems) {
        QAction* a = make(k.name, QString::fromUtf8(k.caption));
        a->setCheckable(true);
        a->setChecked(itemChecked(FRows, k.item));
        itemMenu->addAction(a);
        const TDiaryItem item = k.item;
        connect(a, &QAction::triggered, this, [this, item](bool on) { ActDisplayItemExecute(item, on); });
    }
    FBtnItems->setMenu(itemMenu);
    bar->insertWidget(Act(QStringLiteral("ActEditWindow")), FBtnItems)->setObjectName(QStringLiteral("ActDisplayItems"));

    QAction* cancel = Act(QStringLiteral("ActCancel"));
    QAction* open = make("ActOpenPicture", QStringLiteral("画像を開く"));
    connect(open, &QAction::triggered, this, [this] { ActOpenPictureExecute(); });
    QAction* clearPicture = make("ActClearPicture", QStringLiteral("画像をクリア"));
    connect(clearPicture, &QAction::triggered, this, [this] { ActClearPictureExecute(); });
    QAction* clear = make("ActClear", QStringLiteral("クリア"));
    connect(clear, &QAction::triggered, this, [this] { ActClearExecute(); });
    bar->insertActions(cancel, {open, clearPicture, clear});

    // This signal reports focus changes of the whole application, so viewFocusChanged has to sort
    // out what concerns this screen, and the destructor has to disconnect it before the widgets
    // go.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { viewFocusChanged(now); });
}

// The cards' and the layout view's way to ask for another day. It returns false during loading and
// when the list refuses to leave its row, for example after a failed save.
bool TFrameDiary::selectDay(const QDate& day)
{
    if (FList.FLoading) return false;
    // The card changes: what the bar hears meanwhile is not the user's. The
    // guard goes once the move is done, or the bar would stay dead.
    if (FBarEdit) FBarEdit->FGuard = true;
    const bool ok = FList.LocateDay(day);
    if (FBarEdit) FBarEdit->FGuard = false;
    return ok;
}

bool TFrameDiary::RichBound() const { return FGrMeisai->RichBound(); }

void TFrameDiary::SetViewKind(TDiaryView kind)
{
    // Nothing is set up again for the view already shown. The first call passes because the kind
    // starts as dvNone.
    if (kind == FViewKind) return;
    FViewKind = kind;
    // Painting is held back until the switch is complete. Within it the view being left is unbound
    // before the other is bound, so the two are not bound to the list together.
    FGrMeisai->setUpdatesEnabled(false);
    const bool calendar = kind == dvCalendar;
    if (calendar) {
        FLayoutView->hide();
        FLayoutView->SetBound(false);
        FGrMeisai->SetCalendarBound(true);
        FGrMeisai->SetVisibleRows(FRows, FSpeedMode);
    } else {
        FLayoutView->SetMode(kind == dvRolling  ? TDiaryLayoutMode::Carousel
                             : kind == dvScroll ? TDiaryLayoutMode::SingleRow
                                                : TDiaryLayoutMode::SingleRecord);
        FGrMeisai->SetCalendarBound(false);
        // The layout view lies outside any layout here, so it is given the full area of the card
        // view, its parent, before it is shown.
        FLayoutView->setGeometry(FGrMeisai->rect());
        FLayoutView->SetBound(true);
        FLayoutView->show();
        FLayoutView->raise();
    }
    // The newly bound view does not know the day yet, so it is told before painting resumes.
    if (FCurrentDate.isValid()) FGrMeisai->FocusDay(FCurrentDate);
    FGrMeisai->setUpdatesEnabled(true);
    for (const auto& k : kViews)
        if (k.kind == kind) {
            if (QAction* a = Act(QLatin1String(k.name))) a->setChecked(true);
            FBtnView->setText(QString::fromUtf8(k.caption));
        }
    updateActions();
    // The switch may have hidden the editor that had the focus, so the format bar is checked
    // against the widget focused now.
    viewFocusChanged(QApplication::focusWidget());
}

void TFrameDiary::ActViewExecute(TDiaryView kind)
{
    // Choosing the shown view again keeps any edit running and only sets the actions right.
    if (kind == FViewKind) {
        updateActions();
        return;
    }
    // Everything typed is committed and posted while the old view is still bound; after the switch
    // its editors no longer stand for the current row.
    FGrMeisai->CommitEditors();
    zk::ds::TClientDataSet& ds = FList.DiaryListClt;
    if (ds.Active()) ds.CheckBrowseMode();
    // Has to happen before the unbinding, which forgets the editor.
    if (FRichEditor) {
        QTextCursor c = FRichEditor->textCursor();
        c.movePosition(QTextCursor::Start);
        FRichEditor->setTextCursor(c);
    }
    UnbindRichMemo();
    SetViewKind(kind);
    RebindRichMemo();
}

void TFrameDiary::RebindRichMemo()
{
    // The cards are bound before the sizes are worked out, so the new layout already covers the
    // rich text.
    FGrMeisai->SetRichBound(true);
    CalcCardWidth();
}

void TFrameDiary::UnbindRichMemo()
{
    // The bar lets go of its editor before the cards drop their rich text, so it cannot act on an
    // editor that is no longer in use.
    if (FBarEdit) {
        FBarEdit->SetEditor(nullptr);
        FBarEdit->hide();
    }
    FRichEditor = nullptr;
    FGrMeisai->SetRichBound(false);
}

void TFrameDiary::CalcCardWidth()
{
    // The leading :: calls the free function of the same name; without it the name would mean this
    // method.
    const TDiaryCardSizes s =
        ::CalcCardWidth(FRangeKind, FGrMeisai->width(), 0, FGrMeisai->width(), FGrMeisai->height());
    FLayoutView->SetSizes(s.RootGroupHeight, s.CarouselRadius);
    FGrMeisai->Relayout();
}

void TFrameDiary::ActDisplayItemExecute(TDiaryItem item, bool checked)
{
    // Outside the calendar the rows stay as they are. In both cases updateActions then sets the
    // check marks from FRows, undoing a click that had no effect.
    if (FViewKind == dvCalendar) {
        FRows = DiaryToggleItem(FRows, item, checked);
        applyDisplayItems();
    }
    updateActions();
}

void TFrameDiary::SkinChanged(const TSkinInfo& skin)
{
    TCommonSaveDBForm::SkinChanged(skin);
    // A skin may arrive before buildUi has run; only the base class handles it then.
    if (!FGrMeisai) return;
    FGrMeisai->Styles().SkinChanged(skin);
    const auto face = [](QWidget* w, const QColor& c) {
        if (!w) return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        // Without automatic filling a child widget may not paint its background, and the new
        // colour would not show.
        w->setAutoFillBackground(true);
    };
    face(findChild<QWidget*>(QStringLiteral("PnlPager")), palette().color(QPalette::Window));
    // Either bar can be missing, so the loop skips null entries.
    for (QToolBar* b : {findChild<QToolBar*>(QStringLiteral("BarMain")), static_cast<QToolBar*>(FBarEdit)}) {
        if (!b) continue;
        if (skin.DarkSkin) {
            b->setStyleSheet(QStringLiteral("QToolBar{border:1px solid palette(mid);}"));
            face(b, QApplication::palette().color(QPalette::Window));
        } else {
            b->setStyleSheet(QStringLiteral("QToolBar{border:none;}"));
            face(b, DiaryBgr(skin.ContentColor));
        }
    }
    // Cards keep the look they were given, so the changed styles have to be applied to each one
    // again.
    for (TDiaryCard* c : FGrMeisai->Cards()) {
        FGrMeisai->ApplyStyles(c);
        c->update();
    }
    FLayoutView->FocusDay(QDate());
    FLayoutView->FocusDay(FCurrentDate);
}

void TFrameDiary::WheelStep(int steps)
{
    if (FList.FLoading || !FList.DiaryListClt.Active() || steps == 0) return;
    // Only the sign of the steps counts: 3 moves one day forward, not three.
    const QDate next = FCurrentDate.addDays(steps > 0 ? 1 : -1);
    // Within the days on display: the wheel does not turn the month.
    if (next < StartDate() || next > EndDate()) return;
    // Commits before the move, because the typed text belongs to the day being left.
    FGrMeisai->CommitEditors();
    GoToDate(next);
}

// ---------------------------------------------------------------- pictures

bool TFrameDiary::StoreImageStream(const QByteArray& data)
{
    if (!FList.DiaryListClt.Active() || FList.IsPlaceholder(FList.CurrentDay())) return false;
    const int limit = DiaryImageMaxWH(m_dm);
    QByteArray image, thumb;
    bool shrunk = false;
    MakeImageAndThumbnail(data, limit, image, thumb, shrunk);
    // Tested before anything is committed or stored, so bytes that give no picture leave the day
    // as it was.
    if (image.isEmpty()) return false;
    // Pending text goes to the row first; RefreshCurrent then shows the row again with both the
    // text and the picture.
    FGrMeisai->CommitEditors();
    FList.SetPicture(image, thumb);
    FGrMeisai->RefreshCurrent();
    updateActions();
    if (shrunk)
        zk::showMessage(QStringLiteral("画像を縮小しました。　（長辺:%1ピクセル）").arg(limit), zk::MsgType::Information);
    return true;
}

void TFrameDiary::ActOpenPictureExecute()
{
    const QDate day = FList.CurrentDay();
    // Placeholder days and locked dates take no picture; the check comes before the file dialog so
    // that the user does not choose in vain.
    if (!FList.DiaryListClt.Active() || FList.IsPlaceholder(day) || IsLockedDate(day)) return;
    const QString file =
        OnChoosePictureFile ? OnChoosePictureFile()
                            : QFileDialog::getOpenFileName(this, QStringLiteral("画像を開く"), QString(),
                                                           QStringLiteral("画像 (*.jpg *.jpeg *.png *.bmp *.gif);;"
                                                                          "すべてのファイル (*)"));
    if (file.isEmpty()) return;
    // Set only after the dialog has closed, so the wait cursor covers the reading and shrinking,
    // not the choosing.
    TWaitCursor wait;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    StoreImageStream(f.readAll());
}

void TFrameDiary::ActClearPictureExecute()
{
    const QDate day = FList.CurrentDay();
    if (!FList.DiaryListClt.Active() || FList.IsPlaceholder(day) || IsLockedDate(day)) return;
    if (!zk::confirmYesNo(QStringLiteral("画像を削除して良いですか？"))) return;
    FGrMeisai->CommitEditors();
    // Empties the picture and its thumbnail together, so that no thumbnail is left without its
    // picture.
    FList.SetPicture({}, {});
    FGrMeisai->RefreshCurrent();
    updateActions();
}

void TFrameDiary::ActClearExecute()
{
    // Works on the field that has the focus. With the focus elsewhere, or in an editor outside the
    // cards, nothing happens.
    QWidget* editor = dayEditorOf(QApplication::focusWidget());
    if (!editor || !FGrMeisai->isAncestorOf(editor)) return;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (line->isReadOnly()) return;
        line->clear();
        // Text removed by the program need not count as typed, so the field is marked by hand
        // before CommitEditors looks at it.
        line->setModified(true);
    } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        if (rich->isReadOnly()) return;
        rich->clear();
        rich->document()->setModified(true);
    }
    FGrMeisai->CommitEditors();
    FGrMeisai->RefreshCurrent();
    updateActions();
}

// ---------------------------------------------------------------- the format bar

void TFrameDiary::viewFocusChanged(QWidget* now)
{
    // A null widget means that nothing in the application has the focus, as when the user turns to
    // another program. The bar and its editor then stay as they are.
    if (!FBarEdit || !now) {
        updateViewActions();
        return;
    }
    // The bar's own boxes keep it; a window elsewhere changes nothing here.
    if (now == FBarEdit || FBarEdit->isAncestorOf(now) || !isAncestorOf(now)) return;
    QWidget* editor = dayEditorOf(now);
    // Only the rich diary text gets the bar. Moving to a title or memo field, or to any other
    // widget of the screen, takes the else branch and hides it.
    if (auto* rich = qobject_cast<TDiaryRichCell*>(editor); rich && FGrMeisai->isAncestorOf(rich)) {
        editorStarted(rich);
        FBarEdit->show();
    } else {
        FBarEdit->SetEditor(nullptr);
        FBarEdit->hide();
        FRichEditor = nullptr;
    }
    updateViewActions();
}

void TFrameDiary::editorStarted(QTextEdit* editor)
{
    // The property marks an editor already connected. Coming back to the same card would otherwise
    // add a second pair of connections with each visit.
    if (!editor->property("zkDiaryBar").toBool()) {
        editor->setProperty("zkDiaryBar", true);
        const auto sync = [this] {
            // One keystroke can raise both signals; the flag and the timer make a single update of
            // the bar out of them.
            FNeedToolbarSync = true;
            requestIdle();
        };
        connect(editor, &QTextEdit::selectionChanged, this, sync);
        connect(editor, &QTextEdit::cursorPositionChanged, this, sync);
    }
    FRichEditor = editor;
    const QString name = FDiaryFontName.isEmpty() ? font().family() : FDiaryFontName;
    // The configured diary font is the bar's starting point, with the screen's own family and size
    // 9 standing in for an empty name or a size not above 0.
    FBarEdit->StartEditor(editor, name, FDiaryFontSize > 0 ? FDiaryFontSize : 9);
}

void TFrameDiary::syncToolbar()
{
    // Cleared even when the update is skipped. Between request and run the editor may have been
    // destroyed, which nulls FRichEditor, or replaced in the bar, or a move may hold the guard; a
    // late update would then show the wrong text's format.
    FNeedToolbarSync = false;
    if (!FBarEdit || !FRichEditor || FBarEdit->Editor() != FRichEditor || FBarEdit->FGuard) return;
    FBarEdit->SyncFromSelection();
}

void TFrameDiary::updateViewActions()
{
    const bool calendar = FViewKind == dvCalendar;
    const QDate day = FList.CurrentDay();
    // Pictures can be changed only on a real, unlocked day of an open list. ActOpenPictureExecute
    // and ActClearPictureExecute test the same again, as they can be called without the actions.
    const bool dayOpen = FList.DiaryListClt.Active() && day.isValid() && !FList.IsPlaceholder(day) && !IsLockedDate(day);
    if (QAction* a = Act(QStringLiteral("ActDisplayItems"))) a->setVisible(calendar);
    if (QAction* a = Act(QStringLiteral("ActOpenPicture"))) {
        a->setVisible(calendar);
        a->setEnabled(dayOpen);
    }
    if (QAction* a = Act(QStringLiteral("ActClearPicture"))) a->setEnabled(dayOpen);
    if (QAction* a = Act(QStringLiteral("ActClear"))) {
        QWidget* editor = dayEditorOf(QApplication::focusWidget());
        // A field that is neither a line edit nor a text edit passes both tests; a read-only one
        // fails its own.
        const bool writable = editor && FGrMeisai->isAncestorOf(editor) &&
                              !(qobject_cast<QLineEdit*>(editor) && qobject_cast<QLineEdit*>(editor)->isReadOnly()) &&
                              !(qobject_cast<QTextEdit*>(editor) && qobject_cast<QTextEdit*>(editor)->isReadOnly());
        a->setEnabled(writable);
    }
    // Setting check marks from code emits no triggered signal, so this does not toggle the items
    // again.
    for (const auto& k : kItems)
        if (QAction* a = Act(QLatin1String(k.name))) a->setChecked(itemChecked(FRows, k.item));
}

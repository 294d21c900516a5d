/*
 * Shows one day's page for editing, with date, title, mark and memo in a header beside a rich text
 * editor. SetDayInfo loads a date through the store and fills the widgets; DiaryApplyUpdate
 * carries their contents back and saves them. SetDayInfo replaces the contents without saving, so
 * DiaryApplyUpdate has to run before it if edits are to be kept. Title and mark edits are also
 * reported through FSchduleCltChange, which stays quiet while FSetting is set and is called once
 * at the end of a load.
 */
#include "FrameDayInfo.h"

#include "CommonState.h"
#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "EditModEditors.h"
#include "FrameRichEditor.h"
#include "Prompt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zk::dayinfo {

TFrameDayInfo::TFrameDayInfo(TDatMod& dm, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_store(std::make_unique<TDayInfoStore>(dm)), FRefereshTime(QDateTime::currentDateTime())
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);
    auto* header = new QWidget(split);
    header->setObjectName(QStringLiteral("PnlHeader"));
    header->setMinimumWidth(190);
    auto* g = new QGridLayout(header);
    m_lbDate = new QLabel(header);
    m_lbDate->setObjectName(QStringLiteral("LbDate"));
    QFont big = m_lbDate->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_lbDate->setFont(big);
    m_menuButton = new QToolButton(header);
    m_menuButton->setAutoRaise(true);
    m_actShowEditMenu = new QAction(QStringLiteral("編集メニュー"), this);
    m_actShowEditMenu->setObjectName(QStringLiteral("ActShowEdirMenu"));
    m_actShowEditMenu->setCheckable(true);
    m_menuButton->setDefaultAction(m_actShowEditMenu);
    m_menuButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_popActBarMemo = new QMenu(this);
    m_popActBarMemo->setObjectName(QStringLiteral("PopActBarMemo"));
    QAction* open = m_popActBarMemo->addAction(QStringLiteral("開く(&O)..."), this, &TFrameDayInfo::fileOpen);
    open->setObjectName(QStringLiteral("FileOpen1"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    QAction* save = m_popActBarMemo->addAction(QStringLiteral("名前を付けて保存(&A)..."), this, &TFrameDayInfo::fileSaveAs);
    save->setObjectName(QStringLiteral("FileSaveAs1"));
    m_menuButton->setMenu(m_popActBarMemo);
    m_title = new QLineEdit(header);
    m_title->setObjectName(QStringLiteral("EDTitle"));
    m_title->setMaxLength(10);
    m_title->setToolTip(QStringLiteral("ワンポイントメッセージを記入します。"));
    m_mark = new QComboBox(header);
    m_mark->setObjectName(QStringLiteral("CmbMark"));
    // Items are added in order from 0, so the combo box index is itself the mark value that is
    // loaded and stored.
    for (int i = 0; i <= mlExHigh; ++i) m_mark->addItem(EditModMarkIcon(i), QString());
    m_memo = new QPlainTextEdit(header);
    m_memo->setObjectName(QStringLiteral("MmMemo"));
    g->addWidget(m_lbDate, 0, 0, 1, 2);
    g->addWidget(m_menuButton, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("行事"), header), 1, 0);
    g->addWidget(m_title, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("マーク"), header), 2, 0);
    g->addWidget(m_mark, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("メモ"), header), 3, 0, Qt::AlignTop);
    g->addWidget(m_memo, 3, 1, 1, 2);
    m_editor = new TFrameRichEditor(split);
    m_editor->setObjectName(QStringLiteral("FrRichEdit"));
    split->setStretchFactor(1, 1);
    // QAction emits triggered for user actions but not for setChecked, so code that unchecks the
    // action must hide the panel itself, as SetDayInfo does for a locked day.
    connect(m_actShowEditMenu, &QAction::triggered, this,
            [this](bool on) { m_editor->PnlEditCont()->setVisible(on); });
    connect(m_title, &QLineEdit::textChanged, this, &TFrameDayInfo::titleChanged);
    connect(m_mark, &QComboBox::currentIndexChanged, this, &TFrameDayInfo::titleChanged);
    // The memo gets no filter, so Enter still starts a new line there.
    m_title->installEventFilter(this);
    m_mark->installEventFilter(this);
}

TFrameDayInfo::~TFrameDayInfo() = default;

bool TFrameDayInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            static_cast<QWidget*>(watched)->nextInFocusChain();
            // Enter moves to the next field and Shift+Enter to the previous one; returning true
            // keeps the key from the widget itself.
            focusNextPrevChild(!(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameDayInfo::titleChanged()
{
    if (FSetting || !FSchduleCltChange) return;
    // currentIndex() is -1 when nothing is selected, which is reported as mark 0.
    FSchduleCltChange(this, m_title->text(), TMarkLevel(qMax(0, m_mark->currentIndex())));
}

void TFrameDayInfo::SetShowEditOnly(bool value)
{
    FShowEditOnly = value;
    m_editor->SetShowEditControl(!value);
}

QColor TFrameDayInfo::DateColor(const QDate& date, const QColor& normal)
{
    const PHoliDayRec rec = FindHoliDayRec(date);
    // Red is tested before blue, so a public holiday that falls on a Saturday is red. Qt numbers
    // the days from Monday = 1 to Sunday = 7.
    if ((rec && rec->HoliDayType.Contains(hdPublic)) || date.dayOfWeek() == 7) return QColor(Qt::red);
    if (date.dayOfWeek() == 6) return QColor(Qt::blue);
    return normal;
}

void TFrameDayInfo::SetDayInfo(bool inRefresh, const QDate& inDate)
{
    // Asking for the day already shown does nothing, which leaves unsaved edits in place;
    // inRefresh forces a reload of the same day.
    if (!inRefresh && inDate == FCurrentDay) return;
    m_editor->ClearEdit();
    // Without the flag, filling the title would report the new day's title together with the
    // previous day's mark. The guard resets it on every way out, including an exception from Load.
    FSetting = true;
    const auto done = qScopeGuard([this] { FSetting = false; });
    // Lifts the read-only state a locked day may have left behind; the lock is set again below if
    // the new date needs it.
    m_editor->SetReadOnly(false);
    m_title->setReadOnly(false);
    m_memo->setReadOnly(false);
    FCurrentDay = inDate;
    // Indexed by dayOfWeek() - 1, so Monday is 0 and Sunday 6: 5 May 2024 gives 2024年5月5日(日). The
    // date must be valid, as dayOfWeek() is 0 for an invalid one.
    static const char16_t* yobi[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};
    m_lbDate->setText(QStringLiteral("%1年%2月%3日(%4)")
                          .arg(inDate.year())
                          .arg(inDate.month())
                          .arg(inDate.day())
                          .arg(QString::fromUtf16(yobi[inDate.dayOfWeek() - 1])));
    QPalette pal = m_lbDate->palette();
    // The normal colour comes from the frame's palette, because the label's own may still hold the
    // red or blue of the day shown before.
    pal.setColor(QPalette::WindowText, DateColor(inDate, palette().color(QPalette::WindowText)));
    m_lbDate->setPalette(pal);

    const TDayInfoPage page = m_store->Load(inDate);
    if (page.HasDiary) m_editor->LoadFromStream(page.RichMemo);
    else m_editor->ClearEdit();
    m_title->setText(page.HasSchedule ? page.Title : QString());
    m_memo->setPlainText(page.HasSchedule ? page.Memo : QString());
    // A stored mark outside the list is clamped to its ends: -1 selects the first item, and a
    // value past the end the last.
    m_mark->setCurrentIndex(page.HasSchedule ? qBound(0, page.Mark, m_mark->count() - 1) : 0);
    // Taken after the load, as the time CheckNeedRefresh compares with the last diary save.
    FRefereshTime = QDateTime::currentDateTime();

    if (IsLockedDate(inDate)) {
        m_editor->SetReadOnly(true);
        m_title->setReadOnly(true);
        m_memo->setReadOnly(true);
        // QComboBox has no read-only mode, so the mark is disabled instead.
        m_mark->setEnabled(false);
        m_actShowEditMenu->setChecked(false);
        m_actShowEditMenu->setEnabled(false);
        m_editor->PnlEditCont()->setVisible(false);
    } else {
        m_mark->setEnabled(true);
        m_actShowEditMenu->setEnabled(true);
    }
    // Called directly, past the FSetting check in titleChanged, so the listener gets title and
    // mark once, when both belong to the new day.
    if (FSchduleCltChange) FSchduleCltChange(this, m_title->text(), TMarkLevel(qMax(0, m_mark->currentIndex())));
}

bool TFrameDayInfo::CheckNeedRefresh() const { return FRefereshTime < m_dm.LastDiaryUpdateTime(); }

bool TFrameDayInfo::DiaryApplyUpdate()
{
    // With no day set, or a locked one, there is nothing to save, and that counts as success.
    if (!FCurrentDay.isValid() || IsLockedDate(FCurrentDay)) return true;
    bool result = true;
    bool diaryApplied = false;
    try {
        if (m_editor->Modified()) {
            // The null byte array makes SetDiary clear both memo fields instead of storing the
            // markup of an empty document.
            if (m_editor->IsEmpty()) m_store->SetDiary(QByteArray(), QString());
            else m_store->SetDiary(m_editor->SaveToStream(), m_editor->PlainText());
        }
    } catch (const std::exception& e) {
        zk::showError(QString::fromUtf8(e.what()));
        result = false;
    }
    // Asked even when the editor is unmodified, so changes left over from a failed save are tried
    // again.
    if (m_store->DiaryHasChanges()) {
        if (m_store->ApplyDiary(true)) {
            diaryApplied = true;
            // Cleared only after a successful save, so a failed one leaves the editor marked as
            // modified.
            m_editor->SetModified(false);
        } else {
            result = false;
        }
    }
    try {
        // The schedule is saved even if the diary failed; the result is true only when both went
        // through. There is no modified check here, and SetSchedule itself skips an empty entry
        // that has no row.
        m_store->SetSchedule(m_title->text(), m_memo->toPlainText(), qMax(0, m_mark->currentIndex()));
    } catch (const std::exception& e) {
        zk::showError(QString::fromUtf8(e.what()));
        return false;
    }
    // The server time is fetched here only if the diary save has not just done so.
    if (m_store->ScheduleHasChanges() && !m_store->ApplySchedule(!diaryApplied)) result = false;
    return result;
}

void TFrameDayInfo::fileOpen()
{
    const QString f = QFileDialog::getOpenFileName(this, {}, QStringLiteral("日記.txt"),
                                                   QStringLiteral("テキストファイル (*.txt *.TXT);;すべてのファイル (*.*)"));
    if (f.isEmpty()) return;
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly)) return;
    m_editor->LoadFromStream(file.readAll());
    // Marks the loaded text as an edit, since DiaryApplyUpdate passes the editor's contents to the
    // store only when it is modified.
    m_editor->SetModified(true);
}

void TFrameDayInfo::fileSaveAs()
{
    QString f = QFileDialog::getSaveFileName(this, {}, QStringLiteral("日記.txt"),
                                             QStringLiteral("テキストファイル (*.txt *.TXT);;すべてのファイル (*.*)"));
    if (f.isEmpty()) return;
    // A name without a suffix gets one: "memo" becomes "memo.txt", while "memo.log" stays as
    // typed.
    if (QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".txt");
    QFile file(f);
    // Writes the plain text as UTF-8, so formatting is not kept in the exported file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(m_editor->PlainText().toUtf8());
}

}  // namespace zk::dayinfo

/*
 * Edits one day of the diary: rich text, picture with thumbnail, title, memo and mark. SetDataSet
 * or StepDay leads to LoadDay, which fills the controls from the current row of the list; SaveDay
 * writes them to the database in one transaction and then copies them into that row. Three change
 * marks steer this: the rich text's own modified flag and FPictureChanged for the diary record,
 * FScheduleChanged for the schedule record. FLoadingDay keeps the handlers from taking loaded
 * values for user input. Each way of closing ends in done, where closeQuery may ask, save or keep
 * the window open.
 */
#include "FormDiaryEdit.h"

#include "CommonState.h"
#include "DBUtility.h"
#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "DiaryList.h"
#include "EditMod.h"
#include "FormPopupImage.h"
#include "FormRoutines.h"
#include "FrameRichEditor.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kDiaryPictureFilter = QStringLiteral(
    "画像ファイル (*.bmp *.jpg *.jpeg *.gif *.png);;ビットマップ (*.bmp);;JPEG (*.jpg *.jpeg);;GIF (*.gif);;PNG (*.png)");
const QString kDiaryShrunkText = QStringLiteral("画像を縮小しました。　（長辺:%1ピクセル）");
const QString kDiaryConflictText =
    QStringLiteral("レコードが見つからないか，またはほかのユーザーによって変更されました。\r\n画面をリフレッシュしてやり直してください。");

QColor diaryEditColor(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

// Judges by the last suffix only, in any letter case: "photo.JPG" passes. The content is not
// looked at here.
bool DiaryPictureFile(const QString& fileName)
{
    static const QStringList exts{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("gif"), QStringLiteral("png")};
    return exts.contains(QFileInfo(fileName).suffix().toLower());
}

// One unsuitable entry refuses the whole drop, even though dropEvent loads only the first file.
bool DiaryDropAccepted(const QMimeData* mime, bool locked)
{
    if (locked || !mime || !mime->hasUrls() || mime->urls().isEmpty()) return false;
    for (const QUrl& u : mime->urls())
        if (!u.isLocalFile() || !DiaryPictureFile(u.toLocalFile())) return false;
    return true;
}

// ---------------------------------------------------------------------------
TDiaryImageBox::TDiaryImageBox(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    // A label takes no focus by default; without this the paste key would never reach
    // keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    setText(QStringLiteral("画像を貼り付けます。"));
    setMinimumSize(40, 30);
}

// The encoded bytes are kept as given. Only the displayed pixmap is scaled, so what is saved does
// not depend on the size of the box.
void TDiaryImageBox::SetData(const QByteArray& data)
{
    m_data = data;
    showScaled();
}

void TDiaryImageBox::showScaled()
{
    QPixmap p;
    // Bytes that cannot be decoded show the same prompt as no picture, but they remain in m_data.
    if (m_data.isEmpty() || !p.loadFromData(m_data)) {
        setPixmap(QPixmap());
        setText(QStringLiteral("画像を貼り付けます。"));
        return;
    }
    // Scaled afresh from the stored bytes at each size, so repeated resizing does not blur it.
    // Four pixels are left free each way: the 84 by 84 thumbnail box draws within 80 by 80.
    setPixmap(p.scaled(size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TDiaryImageBox::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    if (!m_data.isEmpty()) showScaled();
}

// Encodes the clipboard image as PNG, so a pasted picture takes the same path as the bytes of a
// file. Empty when the clipboard holds no image.
QByteArray DiaryClipboardPicture()
{
    const QImage img = QApplication::clipboard()->image();
    if (img.isNull()) return {};
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// With a handler set, the paste key is consumed even if the clipboard has no picture; other keys
// go on to the label.
void TDiaryImageBox::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Paste) && OnPasted) {
        if (const QByteArray bytes = DiaryClipboardPicture(); !bytes.isEmpty()) OnPasted(bytes);
        return;
    }
    QLabel::keyPressEvent(e);
}

void TDiaryImageBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLabel::mouseDoubleClickEvent(e);
    if (OnDoubleClicked) OnDoubleClicked();
}

// ---------------------------------------------------------------------------
TFormDiaryEdit::TFormDiaryEdit(TDatMod& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("予定表、日記"));
    setObjectName(QStringLiteral("FormDiaryEdit"));
    setAcceptDrops(true);
    resize(860, 620);
    auto* v = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // The object name matters: updateEnabled finds the actions again through Act by that name, and
    // a renamed action would no longer be enabled or disabled.
    const auto action = [&](const char* name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run] { run(); });
        bar->addAction(a);
        return a;
    };
    action("ActLoadImage", QStringLiteral("画像読込"), [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("画像読込"), {}, kDiaryPictureFilter);
        if (!f.isEmpty()) LoadPictureFile(f);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    action("ActDeleteImage", QStringLiteral("削除"), [this] { DeletePicture(); });
    action("ActSaveImage", QStringLiteral("ファイル出力"), [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("ファイル出力"), {}, QStringLiteral("JPEG (*.jpg)"));
        if (f.isEmpty()) return;
        QFile out(f);
        if (out.open(QIODevice::WriteOnly)) out.write(m_image->Data());
    });
    v->addWidget(bar);

    auto* head = new QHBoxLayout;
    m_prev = new QToolButton(this);
    m_prev->setObjectName(QStringLiteral("UpDownDatePrev"));
    m_prev->setArrowType(Qt::LeftArrow);
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("UpDownDateNext"));
    m_next->setArrowType(Qt::RightArrow);
    connect(m_prev, &QToolButton::clicked, this, [this] { StepDay(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { StepDay(1); });
    m_lbDate = new QLabel(this);
    QFont df = m_lbDate->font();
    df.setPointSize(df.pointSize() + 4);
    df.setBold(true);
    m_lbDate->setFont(df);
    m_lbDateName = new QLabel(this);
    m_lbCloseName = new QLabel(this);
    m_lbOtherName = new QLabel(this);
    head->addWidget(m_prev);
    head->addWidget(m_lbDate);
    head->addWidget(m_next);
    head->addSpacing(12);
    head->addWidget(m_lbDateName);
    head->addWidget(m_lbCloseName);
    head->addWidget(m_lbOtherName);
    head->addStretch(1);
    v->addLayout(head);

    auto* body = new QHBoxLayout;
    m_rich = new zk::dayinfo::TFrameRichEditor(this);
    body->addWidget(m_rich, 3);
    auto* side = new QVBoxLayout;
    auto* form = new QFormLayout;
    m_title = new QLineEdit(this);
    m_title->setMaxLength(DiaryTitleMaxLength);
    m_title->setToolTip(QStringLiteral("ワンポイントメッセージを記入します。"));
    m_memo = new QLineEdit(this);
    m_memo->setMaxLength(DiaryMemoMaxLength);
    m_mark = TEditMod::CreateCmbMark(this);
    form->addRow(QStringLiteral("行事"), m_title);
    form->addRow(QStringLiteral("予定"), m_memo);
    form->addRow(QStringLiteral("マーク"), m_mark);
    side->addLayout(form);
    m_image = new TDiaryImageBox(this);
    m_image->setObjectName(QStringLiteral("ImgImage"));
    m_image->setMinimumSize(240, 180);
    m_thumb = new TDiaryImageBox(this);
    m_thumb->setObjectName(QStringLiteral("ImgThumbNail"));
    m_thumb->setFixedSize(84, 84);
    m_photoTitle = new QLineEdit(this);
    m_photoTitle->setMaxLength(DiaryImageNoteMaxLength);
    side->addWidget(m_image, 1);
    auto* tl = new QHBoxLayout;
    tl->addWidget(m_thumb);
    auto* pt = new QFormLayout;
    pt->addRow(QStringLiteral("画像タイトル"), m_photoTitle);
    tl->addLayout(pt, 1);
    side->addLayout(tl);
    body->addLayout(side, 2);
    v->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnSave = new QPushButton(QStringLiteral("保存"), this);
    m_btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Push buttons in a dialog are auto-default, so Enter in one of the line edits could otherwise
    // press Save or Cancel.
    m_btnSave->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnCancel);
    v->addLayout(buttons);
    connect(m_btnSave, &QPushButton::clicked, this, &TFormDiaryEdit::BtnSaveClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TFormDiaryEdit::BtnCancelClick);

    // Shared by title, memo and mark, the three values of the schedule record. textEdited fires
    // only for typing, but currentIndexChanged also fires when LoadDay sets the mark, which is why
    // FLoadingDay is tested.
    const auto schedule = [this] {
        if (FLoadingDay) return;
        FScheduleChanged = true;
        updateEnabled();
    };
    connect(m_title, &QLineEdit::textEdited, this, schedule);
    connect(m_memo, &QLineEdit::textEdited, this, schedule);
    connect(m_mark, &QComboBox::currentIndexChanged, this, schedule);
    // The picture title is stored with the diary record, so it raises the picture mark and not the
    // schedule one.
    connect(m_photoTitle, &QLineEdit::textEdited, this, [this] {
        if (FLoadingDay) return;
        FPictureChanged = true;
        updateEnabled();
    });
    connect(m_rich->Editor()->document(), &QTextDocument::modificationChanged, this, [this] { updateEnabled(); });
    // Pasting into either box replaces both pictures, since SetPictureStream derives the thumbnail
    // along with the image.
    for (TDiaryImageBox* box : {m_image, m_thumb}) {
        box->OnPasted = [this](const QByteArray& data) {
            if (FLoadingDay || FAssigning || FLocked) return;
            if (SetPictureStream(data)) FPictureChanged = true;
            updateEnabled();
        };
        box->OnDoubleClicked = [this] { ShowPicture(); };
    }
    OnShowPopup = [](TFormPopupImage& p) { p.exec(); };
    updateEnabled();
}

// Deleting the popup here also removes it from the dialog's children, so it is not destroyed
// twice; it may never have been created, and deleting null does nothing.
TFormDiaryEdit::~TFormDiaryEdit() { delete FPopupImage.data(); }

QAction* TFormDiaryEdit::Act(const QString& name) const { return findChild<QAction*>(name); }

void TFormDiaryEdit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_rich->Editor()->setFocus();
}

// The change marks are set after LoadDay because LoadDay clears them. They carry over edits
// already made in the list, so Save is available at once. The list is held by pointer and has to
// live until done lets go of it.
void TFormDiaryEdit::SetDataSet(TDiaryList& list, bool diaryChanged)
{
    FDataSet = &list;
    FModalResult = mrCancel;
    LoadDay(list.CurrentDay());
    m_rich->SetModified(diaryChanged);
    FScheduleChanged = list.IsModified();
    updateEnabled();
}

void TFormDiaryEdit::ClearDay()
{
    m_rich->ClearEdit();
    m_title->clear();
    m_memo->clear();
    m_mark->setCurrentIndex(0);
    m_image->SetData({});
    m_thumb->SetData({});
    m_photoTitle->clear();
    // Cleared last, because resetting the mark box above can fire its handler and raise
    // FScheduleChanged. FSaved is dropped too, which is why SaveDay sets it again after calling
    // this.
    FSaved = FPictureChanged = FScheduleChanged = false;
    m_rich->SetModified(false);
    updateEnabled();
}

// Takes the values from the row the list stands on and does not search for the date, so the caller
// must have moved the list to this day first. Loading also lifts the block left by a failed save.
void TFormDiaryEdit::LoadDay(const QDate& date)
{
    FLoadingDay = true;
    FSaved = FSaveFailed = false;
    FDate = date;
    FLocked = IsLockedDate(date);
    // The day shown before may have been locked, so everything is opened first and closed again
    // below only if this day is locked.
    m_rich->SetReadOnly(false);
    for (QWidget* w : std::initializer_list<QWidget*>{m_title, m_memo, m_mark, m_photoTitle, m_rich->PnlEditCont()})
        w->setEnabled(true);
    m_title->setReadOnly(false);
    try {
        ClearDay();
        m_lbDate->setText(QLocale(QLocale::Japanese).toString(date, QStringLiteral("yyyy年M月d日(ddd)")));
        if (PHoliDayRec rec = FindHoliDayRec(date)) {
            m_lbDateName->setText(rec->HoliDayName);
            m_lbCloseName->setText(rec->CloseName);
            m_lbOtherName->setText(rec->OtherName);
        } else {
            m_lbDateName->clear();
            m_lbCloseName->clear();
            m_lbOtherName->clear();
        }
        // A result of 0 means no special colour and leaves the labels in their normal one.
        const quint32 c = GetDayColor(0, date);
        const QString style = c == 0 ? QString() : QStringLiteral("color: %1;").arg(diaryEditColor(c).name());
        m_lbDate->setStyleSheet(style);
        m_lbDateName->setStyleSheet(style);
        if (FDataSet && FDataSet->DiaryListClt.Active()) {
            zk::ds::TClientDataSet& ds = FDataSet->DiaryListClt;
            const auto f = [&](const char* n) -> zk::ds::TField& { return ds.FieldByName(QLatin1String(n)); };
            const QByteArray rich = f("RICHMEMO").AsBytes();
            if (!rich.isEmpty()) m_rich->LoadFromStream(rich);
            m_image->SetData(f("IMAGE").AsBytes());
            m_thumb->SetData(f("THUMBNAIL").AsBytes());
            m_photoTitle->setText(f("IMAGENOTE").AsString());
            m_title->setText(f("TITLE").AsString());
            m_memo->setText(f("MEMO").AsString());
            // A stored mark outside the box is pulled to the nearest entry: with 5 entries, 9
            // becomes 4 and -1 becomes 0. NULL also selects entry 0.
            m_mark->setCurrentIndex(f("MARK").IsNull() ? 0 : qBound(0, f("MARK").AsInteger(), m_mark->count() - 1));
        }
        if (FLocked) setLockedControls();
    } catch (const std::exception& e) {
        // The error is reported but not passed on, so the lines below still run and FLoadingDay
        // cannot stay set.
        ShowExceptionDlg(e);
    }
    FLoadingDay = false;
    FPictureChanged = FScheduleChanged = false;
    m_rich->SetModified(false);
    updateEnabled();
}

// Rich text and title become read-only rather than disabled, so their text can still be selected
// and copied.
void TFormDiaryEdit::setLockedControls()
{
    m_rich->SetReadOnly(true);
    m_title->setReadOnly(true);
    for (QWidget* w : std::initializer_list<QWidget*>{m_memo, m_mark, m_photoTitle, m_rich->PnlEditCont()})
        w->setEnabled(false);
}

// A locked day never counts as changed, so it closes and steps without a question or a save.
bool TFormDiaryEdit::HasChanges() const
{
    return !FLocked && (FPictureChanged || FScheduleChanged || m_rich->Modified());
}

void TFormDiaryEdit::updateEnabled()
{
    if (!m_btnSave) return;
    m_btnSave->setEnabled(HasChanges());
    const bool picture = !FLocked && m_image && m_image->HasPicture();
    if (QAction* a = Act(QStringLiteral("ActLoadImage"))) a->setEnabled(!FLocked);
    if (QAction* a = Act(QStringLiteral("ActDeleteImage"))) a->setEnabled(picture);
    if (QAction* a = Act(QStringLiteral("ActSaveImage"))) a->setEnabled(picture);
}

// Returns whether a picture was taken. It does not raise FPictureChanged; the callers do that on
// success and then call updateEnabled again, because the call in here still sees the old mark.
bool TFormDiaryEdit::SetPictureStream(const QByteArray& data)
{
    const int limit = DiaryImageMaxWH(m_dm);
    QByteArray image, thumb;
    bool shrunk = false;
    MakeImageAndThumbnail(data, limit, image, thumb, shrunk);
    // Data that gives no picture changes nothing: the previous one stays.
    if (image.isEmpty()) return false;
    // Image and thumbnail are replaced as a pair; the paste handler refuses input while this is
    // set.
    FAssigning = true;
    m_image->SetData(image);
    m_thumb->SetData(thumb);
    FAssigning = false;
    if (shrunk) zk::showMessage(kDiaryShrunkText.arg(limit), zk::MsgType::Information);
    updateEnabled();
    return true;
}

void TFormDiaryEdit::LoadPictureFile(const QString& fileName)
{
    if (FLocked) return;
    if (!DiaryPictureFile(fileName)) {
        // The picture routines tell the user what they do not support.
        bool shrunk = false;
        // Called only for the message it gives; the result is dropped and the current picture
        // stays.
        LoadImageFileStream(fileName, DiaryImageMaxWH(m_dm), shrunk);
        return;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray data = f.readAll();
    // Keeps the paste and edit handlers quiet while the file is taken in, including while the
    // message about a shrunk picture is open.
    FLoadingDay = true;
    const bool ok = SetPictureStream(data);
    FLoadingDay = false;
    if (ok) FPictureChanged = true;
    updateEnabled();
}

void TFormDiaryEdit::DeletePicture()
{
    if (FLocked || !m_image->HasPicture()) return;
    if (!zk::confirmYesNo(QStringLiteral("表示中の画像を削除します。\r\nよろしいですか？"), zk::MsgType::Warning)) return;
    // Only the screen is emptied here. The database follows in SaveDay, which stores empty image
    // bytes as NULL, so closing without saving keeps the stored picture.
    m_image->SetData({});
    m_thumb->SetData({});
    FPictureChanged = true;
    updateEnabled();
}

bool TFormDiaryEdit::SaveDay()
{
    // A failed save is not tried again: the day must be loaded anew.
    if (FSaveFailed) return false;
    if (FLocked) return false;
    // All values are read before the transaction, since they are used twice: for the database and,
    // after the commit, for the row of the list. An empty text gives a null byte array, which
    // later clears both memo fields.
    const bool richEmpty = m_rich->IsEmpty();
    const QByteArray rich = richEmpty ? QByteArray() : m_rich->SaveToStream();
    const QString plainText = richEmpty ? QString() : m_rich->PlainText();
    const QByteArray image = m_image->Data();
    const QByteArray thumb = m_thumb->Data();
    const QString note = m_photoTitle->text();
    const QString title = m_title->text();
    const QString memo = m_memo->text();
    const int mark = qMax(0, m_mark->currentIndex());
    // Diary and schedule are separate updates, and each runs only if its part changed. Editing
    // just the title therefore leaves the diary record untouched.
    const bool diary = FPictureChanged || m_rich->Modified();
    {
        TWaitCursor wait;
        try {
            m_dm.SetServerTime();
            m_dm.StartTransaction();
            // Read once, so both updates of this save carry the same time.
            const QDateTime stamp = m_dm.UpdateTime();
            if (diary) {
                m_dm.DiaryApplyUpdate(zk::ds::TUpdateKind::ukModify, FDate, [&](zk::db::Query& q) {
                    q.param(QStringLiteral("DELETED")).setBool(false);
                    q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
                    q.param(QStringLiteral("UPDATETIME")).setDateTime(stamp);
                    if (rich.isNull()) {
                        q.param(QStringLiteral("RICHMEMO")).clear();
                        q.param(QStringLiteral("PLAINMEMO")).clear();
                    } else {
                        q.param(QStringLiteral("RICHMEMO")).setBytes(rich);
                        q.param(QStringLiteral("PLAINMEMO")).setString(plainText);
                    }
                    if (image.isEmpty()) q.param(QStringLiteral("IMAGE")).clear();
                    else q.param(QStringLiteral("IMAGE")).setBytes(image);
                    if (thumb.isEmpty()) q.param(QStringLiteral("THUMBNAIL")).clear();
                    else q.param(QStringLiteral("THUMBNAIL")).setBytes(thumb);
                    if (note.isEmpty()) q.param(QStringLiteral("IMAGENOTE")).clear();
                    else q.param(QStringLiteral("IMAGENOTE")).setString(note);
                });
            }
            if (FScheduleChanged) {
                m_dm.ScheduleApplyUpdate(zk::ds::TUpdateKind::ukModify, FDate, [&](zk::db::Query& q) {
                    q.param(QStringLiteral("DELETED")).setBool(false);
                    q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
                    q.param(QStringLiteral("UPDATETIME")).setDateTime(stamp);
                    if (title.isEmpty()) q.param(QStringLiteral("TITLE")).clear();
                    else q.param(QStringLiteral("TITLE")).setString(title);
                    if (memo.isEmpty()) q.param(QStringLiteral("MEMO")).clear();
                    else q.param(QStringLiteral("MEMO")).setString(memo);
                    q.param(QStringLiteral("MARK")).setInt(mark);
                });
            }
            m_dm.Commit();
        } catch (const std::exception& e) {
            // The error may come before the transaction has started, hence the test. Both updates
            // are undone together.
            if (m_dm.InTransaction()) m_dm.RollBack();
            FSaved = false;
            // Blocks further saves until LoadDay runs again. The controls and change marks stay,
            // so what was typed remains visible.
            FSaveFailed = true;
            ShowUpdateError(e);
            updateEnabled();
            return false;
        }
    }
    FSaved = true;
    const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
    m_dm.SetLastUpdateTime(ahead);
    m_dm.SetLastDiaryUpdateTime(ahead);
    FPictureChanged = FScheduleChanged = false;
    m_rich->SetModified(false);
    // The screen's row takes what was saved and counts as saved.
    if (FDataSet && FDataSet->DiaryListClt.Active() && FDataSet->CurrentDay() == FDate) {
        // Reached only if the list still stands on the saved day; otherwise the values would land
        // in another day's row.
        zk::ds::TClientDataSet& ds = FDataSet->DiaryListClt;
        // The old value is put back at the end, so a load already in progress in the list is not
        // ended by this save.
        const bool wasLoading = FDataSet->FLoading;
        FDataSet->FLoading = true;
        ds.DisableControls();
        ds.SetReadOnly(false);
        ds.Edit();
        // Empty text and empty bytes become NULL, as in the database update, so the row equals
        // what a fresh read would give. The mark is set apart from this because 0 is a real value.
        const auto set = [&](const char* n, const QVariant& v) {
            zk::ds::TField& f = ds.FieldByName(QLatin1String(n));
            if (v.isNull() || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty()) ||
                (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                f.Clear();
            else f.SetValue(v);
        };
        set("RICHMEMO", rich);
        set("PLAINMEMO", plainText);
        set("IMAGE", image);
        set("THUMBNAIL", thumb);
        set("IMAGENOTE", note);
        set("TITLE", title);
        set("MEMO", memo);
        ds.FieldByName(QStringLiteral("MARK")).SetValue(mark);
        FDataSet->FDiaryChanged = false;
        ds.Post();
        // Folds the posted values into the unchanged data, so the row no longer counts as a
        // pending edit and is not written a second time.
        ds.MergeChangeLog();
        FDataSet->FDiaryChanged = false;
        ds.EnableControls();
        FDataSet->FLoading = wasLoading;
    }
    ClearDay();
    // ClearDay has just reset this. done relies on it to tell that the controls are already empty.
    FSaved = true;
    updateEnabled();
    return true;
}

void TFormDiaryEdit::BtnSaveClick()
{
    if (FSaveFailed) {
        zk::prompt().ask(kDiaryConflictText, zk::MsgType::Warning, {zk::MsgButton::OK}, zk::MsgButton::OK);
        return;
    }
    if (SaveDay()) {
        // SaveDay has cleared the change marks, so closeQuery lets the window close without
        // asking.
        FModalResult = mrOk;
        done(QDialog::Accepted);
    }
}

void TFormDiaryEdit::BtnCancelClick()
{
    // mrAbort makes closeQuery ask about discarding; closing by the title bar or Esc arrives as
    // mrCancel and asks about saving.
    FModalResult = mrAbort;
    done(QDialog::Rejected);
}

// True lets the window close. The two questions run in opposite senses: in the first, Yes saves
// and No closes without saving; in the second, OK discards and Cancel saves. If the save fails the
// window stays, but FSaveFailed then lets the next attempt close it without a question.
bool TFormDiaryEdit::closeQuery(int result)
{
    if (!HasChanges() || FSaveFailed) return true;
    if (result == mrCancel) {
        const zk::MsgButton a = zk::prompt().ask(QStringLiteral("修正内容を保存しますか？"), zk::MsgType::Information,
                                                 {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes);
        return a == zk::MsgButton::Yes ? SaveDay() : true;
    }
    if (result == mrAbort) {
        const zk::MsgButton a = zk::prompt().ask(QStringLiteral("修正内容を破棄しますか？"), zk::MsgType::Warning,
                                                 {zk::MsgButton::OK, zk::MsgButton::Cancel}, zk::MsgButton::OK);
        return a == zk::MsgButton::Cancel ? SaveDay() : true;
    }
    // Any other result saves without asking.
    return SaveDay();
}

// Accept, reject and the close button all pass through here. FModalResult goes back to mrCancel on
// both paths, so an earlier Save or Cancel click does not decide the question asked at the next
// close.
void TFormDiaryEdit::done(int r)
{
    const int result = FModalResult;
    if (!closeQuery(result)) {
        // The window stays with what the user typed.
        FModalResult = mrCancel;
        return;
    }
    // Cleared only now that the window really closes.
    if (!FSaved) ClearDay();
    FModalResult = mrCancel;
    // Dropped so that the dialog holds no pointer to the list after closing.
    FDataSet = nullptr;
    QDialog::done(r);
}

void TFormDiaryEdit::closeEvent(QCloseEvent* e)
{
    // QDialog answers a close by calling reject, which leads to done, and ignores the event if the
    // window is still visible afterwards.
    FModalResult = mrCancel;
    QDialog::closeEvent(e);
}

// Saves the current day, has FOnDateChange move the list, then loads the day where the list really
// stands. True only if that is the day asked for; if the list could not move, its current day is
// loaded again and the result is false.
bool TFormDiaryEdit::StepDay(int delta)
{
    TWaitCursor wait;
    if (HasChanges() && !SaveDay()) return false;
    // After a failed save the window stays on its day, even if no change mark is left.
    if (FSaveFailed) return false;
    const QDate to = FDate.addDays(delta);
    if (FOnDateChange) FOnDateChange(to);
    if (FDataSet) {
        LoadDay(FDataSet->CurrentDay());
        return FDate == to;
    }
    return false;
}

void TFormDiaryEdit::ShowPicture()
{
    if (!m_image->HasPicture()) return;
    // Created at the first use and then kept; later calls only give it the new picture.
    if (!FPopupImage) FPopupImage = new TFormPopupImage(m_dm, this);
    FPopupImage->SetImage(m_image->Data());
    OnShowPopup(*FPopupImage);
}

void TFormDiaryEdit::dragEnterEvent(QDragEnterEvent* e)
{
    // The same test runs on enter, move and drop, so the cursor shows a refusal before the button
    // is released and a locked day never takes a file.
    if (DiaryDropAccepted(e->mimeData(), FLocked)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TFormDiaryEdit::dragMoveEvent(QDragMoveEvent* e)
{
    if (DiaryDropAccepted(e->mimeData(), FLocked)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TFormDiaryEdit::dropEvent(QDropEvent* e)
{
    if (!DiaryDropAccepted(e->mimeData(), FLocked)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Of several dropped files only the first is loaded, as a day holds one picture.
    LoadPictureFile(e->mimeData()->urls().first().toLocalFile());
}

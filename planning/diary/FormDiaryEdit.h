#pragma once
// The day editor "予定表、日記": one day of the diary at a larger size, its
// holiday names, the diary text in the full rich-text editor, the event, the
// schedule memo and the mark, the picture with its thumbnail and title. It
// saves the day's DIARY and SCHEDULE rows itself and copies what it saved
// into the screen's row. The user steps to the day before or after.
#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include <functional>

class QComboBox;
class QLineEdit;
class QMimeData;
class QToolButton;
class QPushButton;
class TDatMod;
class TDiaryList;
#include "FormPopupImage.h"
namespace zk::dayinfo {
class TFrameRichEditor;
}

// Whether a drag of these files may drop on a day: not locked, and every
// file a picture (.bmp .jpg .jpeg .gif .png, any letter case).
bool DiaryDropAccepted(const QMimeData* mime, bool locked);
// Whether a file name has a picture extension.
bool DiaryPictureFile(const QString& fileName);
// The clipboard's picture as PNG bytes; empty when it holds none.
QByteArray DiaryClipboardPicture();

// A picture box: shows a picture scaled to fit, takes pastes.
class TDiaryImageBox : public QLabel {
    Q_OBJECT
public:
    explicit TDiaryImageBox(QWidget* parent = nullptr);
    void SetData(const QByteArray& data);
    const QByteArray& Data() const { return m_data; }
    bool HasPicture() const { return !m_data.isEmpty(); }
    std::function<void(const QByteArray&)> OnPasted;
    std::function<void()> OnDoubleClicked;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void showScaled();
    QByteArray m_data;
};

class TFormDiaryEdit : public QDialog {
    Q_OBJECT
public:
    // The modal results a close ends with.
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

    TFormDiaryEdit(TDatMod& dm, QWidget* parent = nullptr);
    ~TFormDiaryEdit() override;

    void SetDataSet(TDiaryList& list, bool diaryChanged);
    void LoadDay(const QDate& date);
    void ClearDay();
    bool HasChanges() const;
    // Saves the day; false when the save failed (also later, until the next
    // day is loaded) and for a locked day.
    bool SaveDay();
    // A picture's bytes as pasted, loaded or dropped; false when it gave no
    // picture (the previous one stays).
    bool SetPictureStream(const QByteArray& data);
    // "画像読込" of a file (also a drop).
    void LoadPictureFile(const QString& fileName);
    // "削除" of the picture.
    void DeletePicture();
    // "保存", "キャンセル"; the day step (-1 back, +1 forward); false when it did not move.
    void BtnSaveClick();
    void BtnCancelClick();
    bool StepDay(int delta);
    // Double-click on a picture box: the picture window with a copy.
    void ShowPicture();

    // The screen's move to another day (the screen's GoToDate).
    std::function<void(const QDate&)> FOnDateChange;
    // The picture window is shown modally unless a test sets this.
    std::function<void(TFormPopupImage&)> OnShowPopup;

    // ---- state and controls, for the tests
    QDate Date() const { return FDate; }
    bool Locked() const { return FLocked; }
    bool Saved() const { return FSaved; }
    bool SaveFailed() const { return FSaveFailed; }
    bool PictureChanged() const { return FPictureChanged; }
    bool ScheduleChanged() const { return FScheduleChanged; }
    zk::dayinfo::TFrameRichEditor* FrRichEdit() const { return m_rich; }
    QLineEdit* EDTitle() const { return m_title; }
    QLineEdit* MmMemo() const { return m_memo; }
    QComboBox* CmbMark() const { return m_mark; }
    TDiaryImageBox* ImgImage() const { return m_image; }
    TDiaryImageBox* ImgThumbNail() const { return m_thumb; }
    QLineEdit* EdPhotoTitle() const { return m_photoTitle; }
    QLabel* LbDate() const { return m_lbDate; }
    QLabel* LbDateName() const { return m_lbDateName; }
    QLabel* LbCloseName() const { return m_lbCloseName; }
    QLabel* LbOtherName() const { return m_lbOtherName; }
    QPushButton* BtnSave() const { return m_btnSave; }
    QAction* Act(const QString& name) const;
    TFormPopupImage* PopupImage() const { return FPopupImage; }

public slots:
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool closeQuery(int result);
    void updateEnabled();
    void setLockedControls();

    TDatMod& m_dm;
    TDiaryList* FDataSet = nullptr;
    QDate FDate;
    bool FLocked = false;
    bool FPictureChanged = false;
    bool FScheduleChanged = false;
    bool FLoadingDay = false;
    bool FAssigning = false;
    bool FSaved = false;
    bool FSaveFailed = false;
    int FModalResult = mrCancel;
    QPointer<TFormPopupImage> FPopupImage;
    zk::dayinfo::TFrameRichEditor* m_rich = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_memo = nullptr;
    QComboBox* m_mark = nullptr;
    TDiaryImageBox* m_image = nullptr;
    TDiaryImageBox* m_thumb = nullptr;
    QLineEdit* m_photoTitle = nullptr;
    QLabel* m_lbDate = nullptr;
    QLabel* m_lbDateName = nullptr;
    QLabel* m_lbCloseName = nullptr;
    QLabel* m_lbOtherName = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
};

#pragma once
// The picture window "画像表示": a picture at fit size, at its original size
// or zoomed with the wheel. Opened from the diary screen it edits the day's
// picture and thumbnail in the list row (load, delete); opened from the day
// editor it shows a copy.
#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QRect>

#include <functional>

class QAction;
class QLabel;
class QScrollArea;
class TDatMod;
class TDiaryList;

// The picture's rectangle at fit size zoomed by `scale` steps: right and
// bottom times 1.25 per step up, 0.8 per step down, rounded half to even.
QRect DiaryZoomRect(const QRect& original, int scale);

class TFormPopupImage : public QDialog {
    Q_OBJECT
public:
    static constexpr int MinScale = -5;
    static constexpr int MaxScale = 5;

    TFormPopupImage(TDatMod& dm, QWidget* parent = nullptr);

    // Edits IMAGE and THUMBNAIL of the list's current row; `stopGridRefresh`
    // is set while the window writes the row.
    void SetImageField(TDiaryList* list, bool* stopGridRefresh);
    // Shows a copy of a picture (no load, no delete).
    void SetImage(const QByteArray& data);
    // The current row's picture, and its lock state: the window follows the
    // day selected on the screen.
    void RefreshFromRow();
    // The day whose picture the window shows (invalid for a copy).
    QDate Day() const { return m_day; }

    void SetFit(bool fit);
    bool Fit() const { return m_fit; }
    // One wheel step: +1 away from the user, -1 towards.
    void WheelStep(int step);
    int Scale() const { return FScale; }
    QRect OriginalRect() const { return FOriginalRect; }
    QSize ShownSize() const;
    bool Locked() const { return FLocked; }
    // "読込" of a file and "削除".
    void LoadFile(const QString& fileName);
    void DeletePicture();
    // A picture pasted into the bound window.
    void AssignPicture(const QByteArray& data);
    QAction* Act(const QString& name) const;
    const QByteArray& Data() const { return m_data; }

protected:
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void relayout();
    // Whether the list's current row is still the day shown; when it is
    // not, the window takes that day and the action waits.
    bool onShownDay();
    void writeRow(const QByteArray& image, const QByteArray& thumbnail);
    void tellShrunk();

    TDatMod& m_dm;
    TDiaryList* FDataSet = nullptr;
    bool* FStopGridRefresh = nullptr;
    bool FLocked = false;
    bool FAssinedPicture = false;
    int FScale = 0;
    bool m_fit = true;
    QRect FOriginalRect;
    QByteArray m_data;
    QDate m_day;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_label = nullptr;
};

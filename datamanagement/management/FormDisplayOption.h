#pragma once
// "表示設定": the per-user look of the program: hints, view style (page tabs
// or menu, from the next start), tab pictures, the application font, the
// diary font and the colours of selected grid cells. OK and "表示リセット"
// store the choices (ApplyDisplayOptions); Cancel stores nothing. The
// management screen then applies the fonts.
#include "ColorUtils.h"
#include "FormBase.h"

#include <QFont>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Tool-tip hints of the whole application on or off.
void SetApplicationShowHint(bool show);
bool ApplicationShowHint();

class TFormDisplayOption : public TCommonForm {
    Q_OBJECT
public:
    explicit TFormDisplayOption(QWidget* parent = nullptr);

    // The dialogs it opens (tests give their own): (start) -> chosen or nullopt.
    void SetFontDialog(std::function<std::optional<QFont>(const QFont&)> f) { FFontDialog = std::move(f); }
    void SetColorDialog(std::function<std::optional<TColor>(TColor)> f) { FColorDialog = std::move(f); }
    // Whether the main window's page tabs show pictures now (read from the
    // main window unless set).
    void SetTabsHavePictures(bool on) { FTabsHavePictures = on; }

    QCheckBox* CbxNoHint() const { return FCbxNoHint; }
    QRadioButton* RbStylePage() const { return FRbStylePage; }
    QRadioButton* RbStyleMenu() const { return FRbStyleMenu; }
    QCheckBox* CkBxTabImage() const { return FCkBxTabImage; }
    QCheckBox* ChkUserCellColor() const { return FChkUserCellColor; }
    QLabel* LbActiveCell() const { return FLbActiveCell; }
    QLabel* LbInActiveCell() const { return FLbInActiveCell; }
    QPushButton* BtnActiveColor() const { return FBtnActive; }
    QPushButton* BtnInActiveColor() const { return FBtnInActive; }
    // Font dialog 1 (the application font) and 2 (the diary font).
    const QFont& AppliFontChoice() const { return FAppFont; }
    const QFont& DiaryFont() const { return FDiaryFont; }
    bool ResetRequested() const { return FReset; }
    TColor ActiveColor() const { return FActiveColor; }
    TColor InActiveColor() const { return FInActiveColor; }

    // The buttons' actions.
    void ChangeAppliFont();
    void ChangeDiaryFont();
    void ChangeColor(bool active);
    void Ok();
    void ResetDisplay();
    void ApplyDisplayOptions(bool reset);

protected:
    void SetIniSection() override { SetIniSectionName(QString()); }
    void DoCreateForm() override;

private:
    void showSamples();
    bool tabsHavePictures() const;

    std::function<std::optional<QFont>(const QFont&)> FFontDialog;
    std::function<std::optional<TColor>(TColor)> FColorDialog;
    std::optional<bool> FTabsHavePictures;
    QFont FAppFont;
    QFont FDiaryFont;
    TColor FActiveColor = 0;
    TColor FInActiveColor = 0;
    bool FReset = false;
    QCheckBox* FCbxNoHint = nullptr;
    QRadioButton* FRbStylePage = nullptr;
    QRadioButton* FRbStyleMenu = nullptr;
    QCheckBox* FCkBxTabImage = nullptr;
    QCheckBox* FChkUserCellColor = nullptr;
    QLabel* FLbActiveCell = nullptr;
    QLabel* FLbInActiveCell = nullptr;
    QPushButton* FBtnActive = nullptr;
    QPushButton* FBtnInActive = nullptr;
};

// The texts the dialog shows.
inline const QString RestartStyleMessage = QStringLiteral("表示スタイルの変更は次回起動時から有効です。");
inline const QString ResetDisplayQuestion =
    QStringLiteral("アプリフォントの設定を元に戻して、画面各所のサイズを再計算します。\r\n実行してよろしいですか？ ");

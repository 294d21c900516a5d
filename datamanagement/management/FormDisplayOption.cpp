/*
 * Shows and stores the display choices: fonts, page or menu style, hints, diary font and the
 * colours of selected cells. DoCreateForm builds the widgets and loads the stored values, the
 * Change methods alter only the form's own fields, and ApplyDisplayOptions writes to the settings.
 * Ok and ResetDisplay both go through it and differ in the reset flag. Hints are switched by an
 * event filter on the application, which works at once, while a change of style brings a restart
 * message.
 */
#include "FormDisplayOption.h"

#include "AppRegistry.h"
#include "CommonState.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kMain = QStringLiteral("MainForm");
const QString kDiary = QStringLiteral("FrameDiary");
// This and the next value are the fallbacks when the user's colours are on but a colour has not
// been stored.
constexpr TColor kDefaultActive = 0xFFFF00;
constexpr TColor kDefaultInActive = 16317671;
// What the samples show while the user's colours are off.
constexpr TColor kPlainActive = 0xFFFFDF;
constexpr TColor kPlainInActive = 15788714;

// Eats tool-tip events while hints are off.
class THintFilter : public QObject {
public:
    // Looked up at each tool-tip event, so a change takes effect without installing the filter
    // again.
    bool show = true;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Returning true ends the event here, before the widget can show its tip.
        if (!show && e->type() == QEvent::ToolTip) return true;
        return QObject::eventFilter(o, e);
    }
};

THintFilter* hintFilter()
{
    // The filter belongs to qApp and dies with it. The QPointer then becomes null, and a later
    // application gets a new filter instead of a dangling one.
    static QPointer<THintFilter> f;
    if (!f && qApp) {
        f = new THintFilter;
        f->setParent(qApp);
        // A filter on the application object sees events before the widgets they are meant for, so
        // one filter covers the whole program.
        qApp->installEventFilter(f);
    }
    return f;
}

// Without autoFillBackground the label would not paint its Window colour. The property keeps the
// TColor itself, readable without converting it back from the palette.
void setSample(QLabel* label, TColor color)
{
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    label->setPalette(p);
    label->setProperty("TColor", color);
}

}  // namespace

// Changes the running program only; ApplyDisplayOptions does the storing. Before there is an
// application object the call has no effect.
void SetApplicationShowHint(bool show)
{
    if (THintFilter* f = hintFilter()) f->show = show;
}

bool ApplicationShowHint()
{
    THintFilter* f = hintFilter();
    // With no filter nothing holds tips back, so the answer is true.
    return !f || f->show;
}

// Creates no child widgets. The widget pointers are filled by DoCreateForm, which must have run
// before Ok, ResetDisplay or the colour samples are used.
TFormDisplayOption::TFormDisplayOption(QWidget* parent) : TCommonForm(parent)
{
    setWindowTitle(QStringLiteral("表示設定"));
    setObjectName(QStringLiteral("FormDisplayOption"));
    setWindowModality(Qt::ApplicationModal);
}

void TFormDisplayOption::DoCreateForm()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("表示する文字の色、大きさ"), central));
    auto* btnFont = new QPushButton(QStringLiteral("アプリフォントの変更"), central);
    btnFont->setObjectName(QStringLiteral("BtnAppliFont"));
    layout->addWidget(btnFont);

    auto* style = new QGroupBox(QStringLiteral("表示スタイル"), central);
    auto* sl = new QVBoxLayout(style);
    // Both radio buttons have the group box as parent, which makes them exclude each other.
    FRbStylePage = new QRadioButton(QStringLiteral("ページ選択"), style);
    FRbStyleMenu = new QRadioButton(QStringLiteral("メニュー"), style);
    FCkBxTabImage = new QCheckBox(QStringLiteral("ページのタブに画像を表示する"), style);
    sl->addWidget(FRbStylePage);
    sl->addWidget(FCkBxTabImage);
    sl->addWidget(FRbStyleMenu);
    layout->addWidget(style);

    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(new QLabel(QStringLiteral("自動ヒント表示"), central));
    FCbxNoHint = new QCheckBox(QStringLiteral("ヒントを表示しない"), central);
    hintRow->addWidget(FCbxNoHint);
    hintRow->addStretch();
    layout->addLayout(hintRow);

    auto* diaryRow = new QHBoxLayout;
    diaryRow->addWidget(new QLabel(QStringLiteral("日記のフォント名とサイズ"), central));
    auto* btnDiary = new QPushButton(QStringLiteral("日記のフォント"), central);
    btnDiary->setObjectName(QStringLiteral("BtnDiaryFont"));
    btnDiary->setToolTip(QStringLiteral("フォント名とサイズだけ指定できます。"));
    diaryRow->addWidget(btnDiary);
    diaryRow->addStretch();
    layout->addLayout(diaryRow);

    auto* cells = new QGroupBox(QStringLiteral("選択セルの色"), central);
    auto* cl = new QGridLayout(cells);
    FLbActiveCell = new QLabel(QStringLiteral("アクティブ"), cells);
    FLbInActiveCell = new QLabel(QStringLiteral("非アクティブ"), cells);
    FBtnActive = new QPushButton(QStringLiteral("変更"), cells);
    FBtnInActive = new QPushButton(QStringLiteral("変更"), cells);
    FChkUserCellColor = new QCheckBox(QStringLiteral("ユーザ設定"), cells);
    cl->addWidget(FLbActiveCell, 0, 0);
    cl->addWidget(FBtnActive, 0, 1);
    cl->addWidget(FLbInActiveCell, 1, 0);
    cl->addWidget(FBtnInActive, 1, 1);
    cl->addWidget(FChkUserCellColor, 2, 0, 1, 2);
    layout->addWidget(cells);

    auto* buttons = new QHBoxLayout;
    auto* btnReset = new QPushButton(QStringLiteral("表示リセット"), central);
    auto* btnOk = new QPushButton(QStringLiteral("OK"), central);
    auto* btnCancel = new QPushButton(QStringLiteral("キャンセル"), central);
    btnReset->setObjectName(QStringLiteral("BtnReset"));
    btnOk->setObjectName(QStringLiteral("BtnOk"));
    btnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(btnReset);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The stored choices.
    TMyRegistryIniFile& reg = AppSettings();
    FCbxNoHint->setChecked(reg.ReadBool(kMain, QStringLiteral("NoShowHint"), false));
    FAppFont = AppliFont();
    // Begins as the application font and then takes over only the stored family and size, so
    // weight and slant follow the application font.
    FDiaryFont = AppliFont();
    FDiaryFont.setFamily(reg.ReadString(kDiary, QStringLiteral("DiaryFontName"), AppliFont().family()));
    FDiaryFont.setPointSize(reg.ReadInteger(kDiary, QStringLiteral("DiaryFontSize"), AppliFont().pointSize()));
    (reg.ReadInteger(kMain, QStringLiteral("ViewStyle"), 0) != 0 ? FRbStyleMenu : FRbStylePage)->setChecked(true);
    FCkBxTabImage->setChecked(reg.ReadBool(kMain, QStringLiteral("ShowTabImage"), true));
    FCkBxTabImage->setEnabled(FRbStylePage->isChecked());
    FChkUserCellColor->setChecked(reg.ReadBool(kMain, QStringLiteral("UserCellColor"), false));
    // Stored colours are read only while the user's colours are on; otherwise the samples show the
    // plain pair.
    if (FChkUserCellColor->isChecked()) {
        FActiveColor = TColor(reg.ReadInteger(kMain, QStringLiteral("SelectedColor"), qint32(kDefaultActive)));
        FInActiveColor = TColor(reg.ReadInteger(kMain, QStringLiteral("OffSelectedColor"), qint32(kDefaultInActive)));
    } else {
        FActiveColor = kPlainActive;
        FInActiveColor = kPlainInActive;
    }
    showSamples();
    // Set by hand here and for the tab picture box above, because the toggled signals are
    // connected only after the values are loaded.
    FBtnActive->setEnabled(FChkUserCellColor->isChecked());
    FBtnInActive->setEnabled(FChkUserCellColor->isChecked());

    connect(FRbStylePage, &QRadioButton::toggled, this, [this] { FCkBxTabImage->setEnabled(FRbStylePage->isChecked()); });
    // Switches the buttons and leaves both colours and samples as they are.
    connect(FChkUserCellColor, &QCheckBox::toggled, this, [this](bool on) {
        FBtnActive->setEnabled(on);
        FBtnInActive->setEnabled(on);
    });
    connect(btnFont, &QPushButton::clicked, this, &TFormDisplayOption::ChangeAppliFont);
    connect(btnDiary, &QPushButton::clicked, this, &TFormDisplayOption::ChangeDiaryFont);
    // One method serves both buttons; the flag picks the colour.
    connect(FBtnActive, &QPushButton::clicked, this, [this] { ChangeColor(true); });
    connect(FBtnInActive, &QPushButton::clicked, this, [this] { ChangeColor(false); });
    connect(btnOk, &QPushButton::clicked, this, &TFormDisplayOption::Ok);
    connect(btnReset, &QPushButton::clicked, this, &TFormDisplayOption::ResetDisplay);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    setFont(AppliFont());
    ApplySkin(*this);
}

void TFormDisplayOption::showSamples()
{
    setSample(FLbActiveCell, FActiveColor);
    setSample(FLbInActiveCell, FInActiveColor);
}

// Answers for the tabs as they are now: a value set in FTabsHavePictures wins, then the first tab
// of the main window speaks for all, and without a window or tabs the stored setting decides.
bool TFormDisplayOption::tabsHavePictures() const
{
    if (FTabsHavePictures) return *FTabsHavePictures;
    if (TMainForm* main = TMainForm::Instance()) {
        if (TPageControl* pages = main->PageControl(); pages && pages->count() > 0) return !pages->tabIcon(0).isNull();
    }
    return AppSettings().ReadBool(kMain, QStringLiteral("ShowTabImage"), true);
}

void TFormDisplayOption::ChangeAppliFont()
{
    // Stays empty when the dialog is cancelled, and the font is then left alone. A function in
    // FFontDialog takes the place of the system dialog.
    std::optional<QFont> f;
    if (FFontDialog) f = FFontDialog(FAppFont);
    else {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, FAppFont, this);
        if (ok) f = chosen;
    }
    if (!f) return;
    FAppFont = *f;
    // Shows the chosen font on this form at once.
    setFont(FAppFont);
}

void TFormDisplayOption::ChangeDiaryFont()
{
    std::optional<QFont> f;
    if (FFontDialog) f = FFontDialog(FDiaryFont);
    else {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, FDiaryFont, this);
        if (ok) f = chosen;
    }
    // The dialog may return a full font, but ApplyDisplayOptions stores only its family and size.
    if (f) FDiaryFont = *f;
}

void TFormDisplayOption::ChangeColor(bool active)
{
    // A reference to the field, so the assignment further down changes the right colour without a
    // second test.
    TColor& color = active ? FActiveColor : FInActiveColor;
    std::optional<TColor> c;
    if (FColorDialog) c = FColorDialog(color);
    else {
        const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
        // QColorDialog answers a cancel with an invalid colour, which leaves c empty.
        if (chosen.isValid()) c = FromQColor(chosen);
    }
    if (!c) return;
    color = *c;
    showSamples();
}

void TFormDisplayOption::ApplyDisplayOptions(bool reset)
{
    // The reset argument does nothing more here than set this flag; the choices are stored either
    // way.
    FReset = reset;
    TMyRegistryIniFile& reg = AppSettings();
    SetApplicationShowHint(!FCbxNoHint->isChecked());
    reg.WriteBool(kMain, QStringLiteral("NoShowHint"), FCbxNoHint->isChecked());
    const bool menu = FRbStyleMenu->isChecked();
    const bool tabImage = FCkBxTabImage->isChecked();
    // In page mode, clearing the picture box while the tabs have pictures brings the message. When
    // menu style is chosen and MdiMode is already on, the picture box does not count. This has to
    // stay above the ShowTabImage write, because tabsHavePictures can fall back to that setting
    // and would then compare the new value with itself.
    if (menu != MdiMode || (!menu && tabImage != tabsHavePictures()))
        zk::showMessage(RestartStyleMessage, zk::MsgType::Information);
    reg.WriteInteger(kMain, QStringLiteral("ViewStyle"), menu ? 1 : 0);
    reg.WriteBool(kMain, QStringLiteral("ShowTabImage"), tabImage);
    reg.WriteString(kDiary, QStringLiteral("DiaryFontName"), FDiaryFont.family());
    reg.WriteInteger(kDiary, QStringLiteral("DiaryFontSize"), FDiaryFont.pointSize());
    reg.WriteBool(kMain, QStringLiteral("UserCellColor"), FChkUserCellColor->isChecked());
    // With the box cleared, the colours already stored are not overwritten by the plain ones.
    if (FChkUserCellColor->isChecked()) {
        reg.WriteInteger(kMain, QStringLiteral("SelectedColor"), qint32(FActiveColor));
        reg.WriteInteger(kMain, QStringLiteral("OffSelectedColor"), qint32(FInActiveColor));
    }
}

void TFormDisplayOption::Ok()
{
    ApplyDisplayOptions(false);
    // Set before close(), so that it can be read while the form closes. The cancel button goes
    // straight to close() without setting it.
    setProperty("ModalResult", 1);
    close();
}

void TFormDisplayOption::ResetDisplay()
{
    // Asked before anything is written, so a No leaves the form open and the settings unchanged.
    if (zk::prompt().ask(ResetDisplayQuestion, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::No)
        return;
    // Also stores the choices now on the form, just as OK does.
    ApplyDisplayOptions(true);
    setProperty("ModalResult", 1);
    close();
}

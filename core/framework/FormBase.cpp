/*
 * Holds the one application font and the time it last changed, and keeps each window's font and
 * layout in step with them. LoadAppliFont fills both at start, and SetAppliFont changes them. A
 * TCommonForm, built in two steps ending in CreateForm, runs LoadFormFont, which compares the time
 * stored in the window's section with the application's and recomputes the layout when they
 * differ. ReloadFontAllForms carries a later change to open windows. The settings store, the look
 * function and the font receiver are shared through globals, to be set before windows are made.
 */
#include "FormBase.h"

#include "AppRegistry.h"
#include "ColorUtils.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QToolBar>
#include <QWidgetAction>

#include <cmath>

namespace {

QFont makeDefaultAppliFont()
{
    QFont f;  // the platform's default face
    f.setPointSize(9);
    return f;
}

QDateTime g_appliDispCalcDate;
TMyRegistryIniFile* g_formSettings = nullptr;
std::function<void(QWidget&)> g_skinApplier;

const QString kFontName = QStringLiteral("FontName");
const QString kFontSize = QStringLiteral("FontSize");
const QString kFontStyle = QStringLiteral("FontStyle");
// A window's own section holds DispCalcDate, and "MainForm" holds AppliDispCalcDate. A stored
// layout counts as current while the two agree.
const QString kDispCalcDate = QStringLiteral("DispCalcDate");
const QString kAppliDispCalcDate = QStringLiteral("AppliDispCalcDate");

constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 72;

// Style bits as stored: bold, italic, underline, strike-out.
int styleBits(const QFont& f)
{
    // Bold with underline gives 1 + 4 = 5; LoadFont takes the same bits apart again.
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

bool faceExists(const QString& name)
{
    // Qt silently substitutes another face for an unknown name, so the name is checked against the
    // installed families before it is used.
    if (name.trimmed().isEmpty()) return false;
    const QStringList families = QFontDatabase::families();
    return families.contains(name, Qt::CaseInsensitive);
}

// A time as the store keeps it: "never" is the day numbered 0.
QDateTime storedTime(const QDateTime& t)
{
    return RegDoubleToDateTime(DateTimeToRegDouble(t)).value_or(QDateTime());
}

bool sameTime(const QDateTime& a, const QDateTime& b)
{
    // Both sides take the same trip through the store's double, so a time held in memory still
    // equals its stored copy when that conversion rounds it.
    return storedTime(a) == storedTime(b);
}

}  // namespace

QFont& AppliFont()
{
    // Built on the first call, which must come after the application object exists, as QFont needs
    // it. Later changes assign to this same object, so references to it stay valid.
    static QFont font = makeDefaultAppliFont();
    return font;
}

void CreateAppliFont()
{
    AppliFont() = makeDefaultAppliFont();
}

QDateTime AppliDispCalcDate()
{
    return g_appliDispCalcDate;
}

void SetAppliDispCalcDate(const QDateTime& value)
{
    g_appliDispCalcDate = value;
}

void LoadFont(TMyRegistryIniFile& settings, const QString& section, QFont& font)
{
    const QString name = ReadOr([&] { return settings.ReadString(section, kFontName, font.family()); }, font.family());
    if (faceExists(name)) font.setFamily(name);
    const int size = ReadOr([&] { return settings.ReadInteger(section, kFontSize, font.pointSize()); }, font.pointSize());
    // A stored 5 or 73 is ignored. So is the -1 that pointSize() gives for a font sized in pixels.
    if (size >= kMinFontSize && size <= kMaxFontSize) font.setPointSize(size);
    const int style = ReadOr([&] { return settings.ReadInteger(section, kFontStyle, styleBits(font)); }, 0);
    // An unreadable style arrives as 0 and is skipped like a stored 0. Values from 1 to 15 set the
    // four flags together, so 5 also switches italic and strike-out off.
    if (style > 0 && style < 16) {
        font.setBold(style & 1);
        font.setItalic(style & 2);
        font.setUnderline(style & 4);
        font.setStrikeOut(style & 8);
    }
}

void SaveFont(TMyRegistryIniFile& settings, const QString& section, const QFont& font)
{
    settings.WriteString(section, kFontName, font.family());
    settings.WriteInteger(section, kFontSize, font.pointSize());
    settings.WriteInteger(section, kFontStyle, styleBits(font));
}

namespace {
std::function<void(const QFont&)>& appliFontReceiver()
{
    static std::function<void(const QFont&)> receiver;
    return receiver;
}
}  // namespace

void SetAppliFontReceiver(std::function<void(const QFont&)> receiver) { appliFontReceiver() = std::move(receiver); }

void LoadAppliFont(TMyRegistryIniFile& settings)
{
    // Starting from the defaults keeps a value missing from the store from falling back to
    // whatever font was in use before.
    CreateAppliFont();
    LoadFont(settings, RegKeys::MainForm, AppliFont());
    QDateTime when = ReadOr([&] { return settings.ReadDateTime(RegKeys::MainForm, kAppliDispCalcDate, QDateTime()); },
                            QDateTime());
    if (!when.isValid()) {
        when = QDateTime::currentDateTime();
        try {
            settings.WriteDateTime(RegKeys::MainForm, kAppliDispCalcDate, when);
        } catch (const ERegistryException&) {
            // Without a writable store every run counts as a font change:
            // windows recompute their layout, which is only slower.
        }
    }
    SetAppliDispCalcDate(when);
    if (appliFontReceiver()) appliFontReceiver()(AppliFont());
}

// With reset the font argument is ignored. Open windows are not touched here; they follow at
// ReloadFontAllForms. A store exception passes to the caller, with AppliFont possibly changed
// already.
void SetAppliFont(TMyRegistryIniFile& settings, const QFont& font, bool reset)
{
    const bool differs = font.family() != AppliFont().family() || font.pointSize() != AppliFont().pointSize() || reset;
    if (differs) {
        if (reset)
            CreateAppliFont();
        else
            AppliFont() = font;
        SetAppliDispCalcDate(QDateTime::currentDateTime());
        settings.WriteDateTime(RegKeys::MainForm, kAppliDispCalcDate, AppliDispCalcDate());
    }
    SaveFont(settings, RegKeys::MainForm, AppliFont());
}

void ReloadFontAllForms()
{
    // ICommonInterface is no QObject, hence the casts over plain widgets. A dialog with a parent
    // is both a top-level widget and a child, so its ReloadFont can run twice and must bear that.
    // It must not delete widgets either, since the lists hold bare pointers.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* c = dynamic_cast<ICommonInterface*>(top)) c->ReloadFont();
        for (QWidget* child : top->findChildren<QWidget*>())
            if (auto* c = dynamic_cast<ICommonInterface*>(child)) c->ReloadFont();
    }
}

// ---------------------------------------------------------------------------
TSimpleCommonForm::TSimpleCommonForm(QWidget* parent) : QDialog(parent)
{
    // Not virtual here: a subclass's AfterFontChanged runs on later reloads.
    setFont(AppliFont());
}

void TSimpleCommonForm::ApplyAppliFont()
{
    setFont(AppliFont());
    AfterFontChanged();
}

// ---------------------------------------------------------------------------
TCommonForm::TCommonForm(QWidget* parent) : QMainWindow(parent) {}

TCommonForm::~TCommonForm() = default;

void TCommonForm::SetFormSettings(TMyRegistryIniFile* settings)
{
    g_formSettings = settings;
}

TMyRegistryIniFile& TCommonForm::FormSettings()
{
    return g_formSettings ? *g_formSettings : AppSettings();
}

void TCommonForm::SetSkinApplier(std::function<void(QWidget&)> applier)
{
    g_skinApplier = std::move(applier);
}

void SetToolBarLook(QToolBar& bar, bool bordered, quint32 contentColor)
{
    bar.setStyleSheet(bordered ? QStringLiteral("QToolBar{border:1px solid palette(mid);}")
                               : QStringLiteral("QToolBar{border:none;}"));
    QPalette p = bar.palette();
    // The colour is 0x00BBGGRR, so 0x00FF0000 is blue. The bar paints it because
    // autoFillBackground is switched on below.
    p.setColor(QPalette::Window, bordered ? QApplication::palette().color(QPalette::Window)
                                          : ToQColor(TColor(contentColor)));
    bar.setPalette(p);
    bar.setAutoFillBackground(true);
}

void TCommonForm::ApplySkin(QWidget& form)
{
    if (g_skinApplier) g_skinApplier(form);
}

void TCommonForm::CreateForm()
{
    if (FCreated) return;
    // Set before the virtual steps, so a CreateForm call made from one of them returns at once.
    FCreated = true;
    FIniSection = QStringLiteral("CommonForm");
    FFontDispCalcDate = QDateTime();
    FCreating = true;
    FClosing = false;
    FExportGrid1 = FExportGrid2 = FExportGrid3 = nullptr;
    // Must precede LoadFormFont, which reads the section name.
    SetIniSection();

    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double scale = s ? s->logicalDotsPerInch() / 96.0 : 1.0;
    // Reaches the tool bars that exist before DoCreateForm. At 144 dpi the scale is 1.5, so a
    // UserWidth of 75 becomes 112.5, rounded to 113. An item without the property reads 0 and
    // keeps its width.
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            if (!w) continue;
            const int userWidth = w->property(UserWidthProperty).toInt();
            if (userWidth != 0) w->setFixedWidth(int(std::lround(scale * userWidth)));
        }
    }
    DpiScaled(scale);
    DoCreateForm();

    FormCreate();
    ApplySkin(*this);
    // Comes after the contents are built, because CalcDispSize sizes them. FCreating is still true
    // during this call.
    LoadFormFont();
    FCreating = false;
}

void TCommonForm::SetBarFont()
{
    // Copies the window's font, so setFont has to come first.
    for (QToolBar* bar : findChildren<QToolBar*>()) bar->setFont(font());
}

void TCommonForm::LoadFormFont()
{
    const QString& S = FIniSection;
    const QDateTime A = storedTime(AppliDispCalcDate());
    const QFont& af = AppliFont();
    // Without a section nothing is stored or compared, and CalcDispSize is not called.
    if (S.isEmpty()) {
        setFont(af);
        SetBarFont();
        return;
    }
    TMyRegistryIniFile& reg = FormSettings();
    try {
        // The font and the sizes the layout computes are written together,
        // once, before the window goes on.
        TRegistryWriteBatch batch(reg);
        if (reg.ValueExists(S, kDispCalcDate)) {
            const QDateTime stored = ReadOr([&] { return reg.ReadDateTime(S, kDispCalcDate, FFontDispCalcDate); },
                                            QDateTime());
            // Drops the whole section, column widths included. The size is then missing below,
            // which leads to the recomputing branch.
            if (!sameTime(stored, A)) reg.EraseSection(S);
        }
        // Asked separately because the -1 default could equal the point size of a font set in
        // pixels.
        const bool sizeStored = reg.ValueExists(S, kFontSize);
        const int size = ReadOr([&] { return reg.ReadInteger(S, kFontSize, -1); }, -1);
        const QString name = ReadOr([&] { return reg.ReadString(S, kFontName, font().family()); }, QString());
        const QDateTime when = ReadOr([&] { return reg.ReadDateTime(S, kDispCalcDate, FFontDispCalcDate); }, QDateTime());
        if (sizeStored && size == af.pointSize() && name == af.family() && sameTime(when, A)) {
            const int size2 = reg.GetData(S, kFontSize, qint32(af.pointSize()));
            const QString name2 = reg.GetData(S, kFontName, af.family());
            FFontDispCalcDate = when;
            setFont(af);
            SetBarFont();
            if (size2 != af.pointSize() || name2 != af.family() || !sameTime(FFontDispCalcDate, A)) CalcDispSize();
        } else {
            // The new font and time go in before CalcDispSize, so anything it stores joins a
            // section already marked current.
            reg.WriteInteger(S, kFontSize, af.pointSize());
            reg.WriteString(S, kFontName, af.family());
            reg.WriteDateTime(S, kDispCalcDate, A);
            setFont(af);
            SetBarFont();
            CalcDispSize();
            AfterCalcDispSize();
        }
        batch.Commit();
    } catch (const ERegistryException&) {
        // The store could not be written: the window still takes the font
        // and computes its layout; nothing is remembered for the next run.
        setFont(af);
        SetBarFont();
        // If the exception came from CalcDispSize or the commit, the layout steps run a second
        // time here, so overrides must bear repetition.
        CalcDispSize();
        AfterCalcDispSize();
    }
    FFontDispCalcDate = A;
}

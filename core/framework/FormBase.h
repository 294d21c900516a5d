#pragma once
// The two bases of every window of the account book, and the application
// font they share.
//
// Plain dialogs derive from TSimpleCommonForm, which only takes the
// application font. Windows with tool bars and every screen derive from
// TCommonForm, which also scales tool-bar items to the monitor, takes the
// current look and keeps a settings section of its own whose stored layout
// (column widths and the like) stays valid only as long as the application
// font it was computed for is unchanged. Through ICommonInterface a change
// of the application font reaches every open window.
//
// C++ cannot call a subclass's virtual operations from a base constructor,
// so a TCommonForm is made in two steps: construct it, then call
// CreateForm() (or make it with MakeCommonForm), which runs SetIniSection,
// the scaling, DoCreateForm, FormCreate, the look and the font memory in
// that order.
#include "MyRegistryIniFile.h"

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QMainWindow>
#include <QPalette>
#include <QString>

#include <functional>

class QAbstractItemView;
class QMenu;
class QToolBar;

// ---------------------------------------------------------------------------
// The application font

// The font every window takes (size 9, black, the platform's default face
// until the stored one is loaded). Main thread only.
QFont& AppliFont();
// AppliFont made anew at its defaults.
void CreateAppliFont();
// When the application font last changed: every window's stored layout
// computed under another time is stale. Invalid: never.
QDateTime AppliDispCalcDate();
void SetAppliDispCalcDate(const QDateTime& value);

// Reads "FontName", "FontSize" and "FontStyle" of a section into the font;
// each missing or unusable value (no such face, a size outside 6..72, a
// value of the wrong kind) leaves the font's own. A style of 0 is not applied.
void LoadFont(TMyRegistryIniFile& settings, const QString& section, QFont& font);
void SaveFont(TMyRegistryIniFile& settings, const QString& section, const QFont& font);
// AppliFont from "MainForm", then AppliDispCalcDate from "MainForm"
// "AppliDispCalcDate" (now, and written, when missing or unreadable), then
// the look resources, when they exist, take the font.
void LoadAppliFont(TMyRegistryIniFile& settings);
// The font dialog's choice: when its name or size differs from AppliFont,
// or with reset (AppliFont made anew at its defaults), AppliFont changes and
// AppliDispCalcDate := now, stored as "MainForm" "AppliDispCalcDate". The
// font is stored under "MainForm" in every case.
void SetAppliFont(TMyRegistryIniFile& settings, const QFont& font, bool reset);
// The look resources install what they do with a loaded application font;
// an empty function when they go.
void SetAppliFontReceiver(std::function<void(const QFont&)> receiver);

// ---------------------------------------------------------------------------
// What a window is told when the look changes.
struct TSkinInfo {
    QString Name;             // the skin in use ("Native" for the platform's own look)
    bool HasPainter = false;  // a skin (not the native look) is in use
    quint32 ContentColor = 0; // 0x00BBGGRR: background of windows and grids
    bool LightHeaderText = false;
    bool DarkSkin = false;
};

// A tool bar under the look in use: `bordered`, a single border and the
// default (palette) colour; otherwise no border and the content colour
// (0x00BBGGRR, as TSkinInfo gives it).
void SetToolBarLook(QToolBar& bar, bool bordered, quint32 contentColor);

class ICommonInterface {
public:
    virtual ~ICommonInterface() = default;
    // The window takes the current application font again.
    virtual void ReloadFont() = 0;
};

// Every ICommonInterface among the application's top-level windows and
// their children reloads the font.
void ReloadFontAllForms();

// ---------------------------------------------------------------------------
class TSimpleCommonForm : public QDialog, public ICommonInterface {
    Q_OBJECT
public:
    explicit TSimpleCommonForm(QWidget* parent = nullptr);

    // The form's font takes AppliFont, then AfterFontChanged.
    virtual void ApplyAppliFont();
    void ReloadFont() override { ApplyAppliFont(); }

protected:
    virtual void AfterFontChanged() {}
};

// ---------------------------------------------------------------------------
class TCommonForm : public QMainWindow, public ICommonInterface {
    Q_OBJECT
public:
    explicit TCommonForm(QWidget* parent = nullptr);
    ~TCommonForm() override;

    // The second step of construction; runs once (later calls do nothing).
    void CreateForm();

    const QString& IniSection() const { return FIniSection; }
    QDateTime FontDispCalcDate() const { return FFontDispCalcDate; }
    bool Creating() const { return FCreating; }
    // The answer of the last close query; screens skip work while closing.
    bool Closing() const { return FClosing; }
    void SetClosing(bool v) { FClosing = v; }

    // Lists of the window that the main window's export commands write.
    QAbstractItemView* ExportGrid1() const { return FExportGrid1; }
    QAbstractItemView* ExportGrid2() const { return FExportGrid2; }
    QAbstractItemView* ExportGrid3() const { return FExportGrid3; }
    void SetExportGrid1(QAbstractItemView* v) { FExportGrid1 = v; }
    void SetExportGrid2(QAbstractItemView* v) { FExportGrid2 = v; }
    void SetExportGrid3(QAbstractItemView* v) { FExportGrid3 = v; }

    // The font memory: take AppliFont and recompute the font-dependent
    // layout only when the section was written under another font or time.
    virtual void LoadFormFont();
    void ReloadFont() override { LoadFormFont(); }
    // Every tool bar of the window takes the window's font.
    virtual void SetBarFont();
    // Called by the look resources whenever a look is applied to the window.
    virtual void SkinChanged(const TSkinInfo& skin) { (void)skin; }

    // The settings store the font memory uses (AppSettings() unless set;
    // tests give their own). Not owned.
    static void SetFormSettings(TMyRegistryIniFile* settings);
    static TMyRegistryIniFile& FormSettings();
    // The look resources' "apply the look to this window"; none until they exist.
    static void SetSkinApplier(std::function<void(QWidget&)> applier);
    static void ApplySkin(QWidget& form);
    // Tool-bar items keep their designed width in this property (pixels at 96 dpi).
    static constexpr const char* UserWidthProperty = "UserWidth";

protected:
    // Every subclass names its section here ("CommonForm" until then); an
    // empty name keeps the window away from the settings store.
    virtual void SetIniSection() = 0;
    void SetIniSectionName(const QString& name) { FIniSection = name; }
    // The monitor-to-design DPI ratio, after the tool-bar widths were scaled.
    virtual void DpiScaled(double scale) { (void)scale; }
    // The last step of construction, where subclasses build their contents.
    virtual void DoCreateForm() {}
    // The window's own create handler, run after the construction.
    virtual void FormCreate() {}
    // Recompute font-dependent sizes (column widths, row heights).
    virtual void CalcDispSize() {}
    virtual void AfterCalcDispSize() {}

private:
    QString FIniSection = QStringLiteral("CommonForm");
    QDateTime FFontDispCalcDate;
    bool FCreating = true;
    bool FClosing = false;
    bool FCreated = false;
    QAbstractItemView* FExportGrid1 = nullptr;
    QAbstractItemView* FExportGrid2 = nullptr;
    QAbstractItemView* FExportGrid3 = nullptr;
};

// Constructs a window and runs its second construction step.
template <class T, class... A>
T* MakeCommonForm(A&&... args)
{
    T* form = new T(std::forward<A>(args)...);
    form->CreateForm();
    return form;
}

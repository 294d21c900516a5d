#pragma once
// "情報": the version texts, the home-page and support-mail links, and
// "最新版チェック", which asks for the latest version at once. At most one
// box exists at a time.
#include "FormBase.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;

class TFormAppInfo : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormAppInfo(QWidget* parent = nullptr);
    ~TFormAppInfo() override;

    // The open box, null when none.
    static TFormAppInfo* Current();

    QLabel* LbTitle() const { return FLbTitle; }
    QLabel* LbVersion() const { return FLbVersion; }
    QLabel* LbNaibuVersion() const { return FLbNaibuVersion; }
    QLabel* LinkLabel() const { return FLinks; }
    QPushButton* BtnCheckNewVer() const { return FBtnCheckNewVer; }
    // The database engine's logo (a click opens the engine project's page)
    // and the toolkit's "powered by" logo.
    QToolButton* EngineLogo() const { return FEngineLogo; }
    QLabel* PoweredBy() const { return FPoweredBy; }

    // "最新版チェック".
    void CheckNewVer();
    // How the notice is shown (tests give their own); empty: modally.
    static void SetNoticeRunner(std::function<void(QWidget* notice)> runner);

protected:
    void AfterFontChanged() override;

private:
    QLabel* FLbTitle = nullptr;
    QLabel* FLbVersion = nullptr;
    QLabel* FLbNaibuVersion = nullptr;
    QLabel* FLinks = nullptr;
    QPushButton* FBtnCheckNewVer = nullptr;
    QToolButton* FEngineLogo = nullptr;
    QLabel* FPoweredBy = nullptr;
};

// The management screen's "情報": the box, modal, unless one is open.
void ShowAppInfo();

// Per-user addresses ("MainForm"), empty unless set: the home page and the support mail.
QString HomePageUrl();
QString SupportMailAddress();
// "MainForm"/"EngineProjectUrl": the database engine project's page.
QString EngineProjectUrl();
// Opens an http or https address with the link opener; false for anything else.
bool OpenWebAddress(const QString& address);
// The text of the program's own version (the build's version), empty when unknown.
QString FileVersionText();

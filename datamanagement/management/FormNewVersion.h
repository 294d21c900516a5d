#pragma once
// "新バージョン": the latest version against this one, the page of the
// latest version, and (from the start-up check) the choice not to be told
// again about this version.
#include "FormBase.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

class TFormNewVersion : public TSimpleCommonForm {
    Q_OBJECT
public:
    // The latest version and page come from the last successful check.
    explicit TFormNewVersion(QWidget* parent = nullptr);

    QLabel* LbTitle1() const { return FLbTitle1; }
    QLabel* LbTitle2() const { return FLbTitle2; }
    QLabel* LbNewVersion() const { return FLbNewVersion; }
    QLabel* LbUseVersion() const { return FLbUseVersion; }
    QLabel* LlbUrl() const { return FLlbUrl; }
    QCheckBox* ChbNoCheck() const { return FChbNoCheck; }
    // The smartphone edition's link and picture; both open its page.
    QLabel* LbPhone() const { return FLbPhone; }
    QToolButton* PhonePictureButton() const { return FPhonePicture; }

    // A click on the page link: opens it when it is an http(s) address;
    // false for anything else.
    bool OpenLink(const QString& link);
    // How links are opened (tests give their own); empty: the desktop.
    static void SetLinkOpener(std::function<bool(const QUrl&)> opener);

private:
    QLabel* FLbTitle1 = nullptr;
    QLabel* FLbTitle2 = nullptr;
    QLabel* FLbNewVersion = nullptr;
    QLabel* FLbUseVersion = nullptr;
    QLabel* FLlbUrl = nullptr;
    QCheckBox* FChbNoCheck = nullptr;
    QLabel* FLbPhone = nullptr;
    QToolButton* FPhonePicture = nullptr;
};

// Opens a link through the opener of TFormNewVersion.
bool OpenExternalLink(const QUrl& url);
// "MainForm"/"SmartphonePageUrl": the smartphone edition's page, empty unless set.
QString SmartphonePageUrl();

// The main window's two services: the start-up check and its notice.
struct TMainFormServices;
void InstallNewVersionServices(TMainFormServices& services);

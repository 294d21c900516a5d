/*
 * Shows the version found by the last check beside the running one, with links to the version page
 * and the smartphone page, and stores the wish not to be told again. The page link passes through
 * OpenLink, which filters the address, and then OpenExternalLink, which uses the replaceable
 * opener or the desktop. InstallNewVersionServices gives the main window the check and the dialog
 * as two separate functions.
 */
#include "FormNewVersion.h"

#include "AppRegistry.h"
#include "FormAppInfo.h"
#include "InfoPictures.h"
#include "MainFormServices.h"
#include "NewVersion.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Holds the one opener shared by the whole program. Being a local static, it is created on first
// use and so does not depend on the start-up order of other globals.
std::function<bool(const QUrl&)>& linkOpener()
{
    static std::function<bool(const QUrl&)> f;
    return f;
}
}  // namespace

QString SmartphonePageUrl()
{
    return AppSettings().ReadString(QStringLiteral("MainForm"), QStringLiteral("SmartphonePageUrl"), QString());
}

bool OpenExternalLink(const QUrl& url)
{
    return linkOpener() ? linkOpener()(url) : QDesktopServices::openUrl(url);
}

void TFormNewVersion::SetLinkOpener(std::function<bool(const QUrl&)> opener) { linkOpener() = std::move(opener); }

TFormNewVersion::TFormNewVersion(QWidget* parent) : TSimpleCommonForm(parent)
{
    setWindowTitle(QStringLiteral("新バージョン"));
    setObjectName(QStringLiteral("FormNewVersion"));
    const TVersionInfo& info = LatestVersionInfo();
    auto* layout = new QVBoxLayout(this);
    FLbTitle1 = new QLabel(QStringLiteral("新しいバージョンのずみか君がリリースされています。"), this);
    FLbTitle2 = new QLabel(QStringLiteral("ぜひ最新バージョンをお試し下さい。"), this);
    QFont big = FLbTitle1->font();
    big.setBold(true);
    FLbTitle1->setFont(big);
    layout->addWidget(FLbTitle1);
    layout->addWidget(FLbTitle2);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("最新バージョン"), this), 0, 0);
    FLbNewVersion = new QLabel(QStringLiteral("Ver ") + info.Version, this);
    grid->addWidget(FLbNewVersion, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("お使いのバージョンバージョン"), this), 1, 0);
    FLbUseVersion = new QLabel(QStringLiteral("Ver ") + AppVersion, this);
    grid->addWidget(FLbUseVersion, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("バージョン情報ホームページへ"), this), 2, 0);
    FLlbUrl = new QLabel(this);
    FLlbUrl->setObjectName(QStringLiteral("LlbUrl"));
    FLlbUrl->setTextFormat(Qt::RichText);
    // The address comes from the version information, so it is escaped both as attribute and as
    // text; a quote or "<" in it would otherwise break the markup.
    FLlbUrl->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(info.Url.toHtmlEscaped(), info.Url.toHtmlEscaped()));
    connect(FLlbUrl, &QLabel::linkActivated, this, [this](const QString& link) { OpenLink(link); });
    grid->addWidget(FLlbUrl, 2, 1);
    layout->addLayout(grid);
    // The smartphone edition: its link and its picture open its page.
    auto* phone = new QHBoxLayout;
    phone->addWidget(new QLabel(QStringLiteral("外ではスマホで入力"), this));
    FLbPhone = new QLabel(QStringLiteral("<a href=\"phone\">Andorid版ずみか君</a>"), this);
    FLbPhone->setObjectName(QStringLiteral("LbPhone"));
    FLbPhone->setTextFormat(Qt::RichText);
    // The href "phone" only makes the text clickable. Its value is ignored and the address is read
    // from the settings at each click.
    connect(FLbPhone, &QLabel::linkActivated, this, [] { OpenWebAddress(SmartphonePageUrl()); });
    phone->addWidget(FLbPhone);
    FPhonePicture = new QToolButton(this);
    FPhonePicture->setObjectName(QStringLiteral("PhonePicture"));
    FPhonePicture->setAutoRaise(true);
    FPhonePicture->setCursor(Qt::PointingHandCursor);
    const QPixmap picture = PhonePicture();
    FPhonePicture->setIcon(picture);
    FPhonePicture->setIconSize(picture.size());
    connect(FPhonePicture, &QToolButton::clicked, this, [] { OpenWebAddress(SmartphonePageUrl()); });
    phone->addWidget(FPhonePicture);
    phone->addStretch();
    layout->addLayout(phone);
    FChbNoCheck = new QCheckBox(QStringLiteral("次回から確認しない。"), this);
    FChbNoCheck->setObjectName(QStringLiteral("ChbNoCheck"));
    layout->addWidget(FChbNoCheck);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // clicked follows the user's action and not setChecked. The choice is stored together with the
    // latest version's number, which ties it to that version; unchecking stores false in the same
    // way.
    connect(FChbNoCheck, &QCheckBox::clicked, this, [this](bool on) {
        WriteVersionNoticeSettings(AppSettings(), {on, LatestVersionInfo().Version});
    });

    // The labels start with the "new version" wording and are changed here when the dialog is
    // opened without a newer version.
    if (!IsNewerVersion(info.Version)) {
        FLbTitle1->setText(QStringLiteral("お使いのバージョンは最新です。"));
        FLbTitle2->hide();
    }
    ApplyAppliFont();
}

bool TFormNewVersion::OpenLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    return OpenExternalLink(url);
}

void InstallNewVersionServices(TMainFormServices& services)
{
    services.CheckNewVersion = [](std::function<void()> found) { CheckNewVersion(true, std::move(found)); };
    services.ShowNewVersion = [](QWidget* owner) {
        TFormNewVersion form(owner);
        form.exec();
    };
}

/*
 * Builds the information box and runs its version check and links. A static pointer to the living
 * box lets ShowAppInfo refuse a second one, and the constructor and destructor keep that pointer
 * current. The addresses come from the "MainForm" settings, and the web ones pass through
 * OpenWebAddress before they reach the link opener. CheckNewVer works asynchronously: it locks its
 * button, and one of two callbacks later shows the outcome and unlocks it.
 */
#include "FormAppInfo.h"

#include "AppRegistry.h"
#include "FormNewVersion.h"
#include "InfoPictures.h"
#include "NewVersion.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Held in a function so that the pointer is created on first use. As a QPointer it turns null by
// itself when the box is destroyed.
QPointer<TFormAppInfo>& current()
{
    static QPointer<TFormAppInfo> p;
    return p;
}

// Shared by all boxes, so a runner set once stays in force until another is set.
std::function<void(QWidget*)>& noticeRunner()
{
    static std::function<void(QWidget*)> f;
    return f;
}

const QString kNoInfo = QStringLiteral("最新情報を取得出来ませんでした。");

}  // namespace

QString HomePageUrl()
{
    return AppSettings().ReadString(QStringLiteral("MainForm"), QStringLiteral("HomePageUrl"), QString());
}

QString SupportMailAddress()
{
    return AppSettings().ReadString(QStringLiteral("MainForm"), QStringLiteral("SupportMail"), QString());
}

QString EngineProjectUrl()
{
    return AppSettings().ReadString(QStringLiteral("MainForm"), QStringLiteral("EngineProjectUrl"),
                                    QStringLiteral("https://firebirdsql.org/"));
}

QString FileVersionText() { return QCoreApplication::applicationVersion().trimmed(); }

bool OpenWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    return OpenExternalLink(url);
}

TFormAppInfo* TFormAppInfo::Current() { return current(); }

void TFormAppInfo::SetNoticeRunner(std::function<void(QWidget*)> runner) { noticeRunner() = std::move(runner); }

TFormAppInfo::TFormAppInfo(QWidget* parent) : TSimpleCommonForm(parent)
{
    current() = this;
    setWindowTitle(QStringLiteral("情報"));
    setObjectName(QStringLiteral("FormAppInfo"));
    auto* layout = new QVBoxLayout(this);
    FLbTitle = new QLabel(QStringLiteral("ずみか君"), this);
    FLbVersion = new QLabel(QStringLiteral("バージョン情報　Ver %1 ").arg(AppVersion), this);
    FLbNaibuVersion = new QLabel(QStringLiteral("( %1 )").arg(FileVersionText()), this);
    layout->addWidget(FLbTitle);
    layout->addWidget(FLbVersion);
    layout->addWidget(FLbNaibuVersion);
    FLinks = new QLabel(this);
    // The link targets are the plain words "home" and "mail", which the handler below maps to
    // addresses. The addresses themselves appear as text and are escaped, because the label reads
    // its content as HTML.
    FLinks->setTextFormat(Qt::RichText);
    const QString home = HomePageUrl();
    const QString mail = SupportMailAddress();
    FLinks->setText(QStringLiteral("ずみか君HP　<a href=\"home\">%1</a><br><br>サポートMail　<a href=\"mail\">%2</a>")
                        .arg(home.toHtmlEscaped(), mail.toHtmlEscaped()));
    // Reads the settings again at the click, so the address opened is the one stored at that
    // moment. With no support address the mail link does nothing.
    connect(FLinks, &QLabel::linkActivated, this, [](const QString& link) {
        if (link == QLatin1String("home")) {
            OpenWebAddress(HomePageUrl());
        } else if (!SupportMailAddress().isEmpty()) {
            QUrl url;
            url.setScheme(QStringLiteral("mailto"));
            url.setPath(SupportMailAddress());
            OpenExternalLink(url);
        }
    });
    layout->addWidget(FLinks);
    auto* logos = new QHBoxLayout;
    FEngineLogo = new QToolButton(this);
    FEngineLogo->setObjectName(QStringLiteral("EngineLogo"));
    FEngineLogo->setAutoRaise(true);
    FEngineLogo->setCursor(Qt::PointingHandCursor);
    const QPixmap engine = EngineLogoPicture();
    FEngineLogo->setIcon(engine);
    FEngineLogo->setIconSize(engine.size());
    FEngineLogo->setToolTip(EngineProjectUrl());
    connect(FEngineLogo, &QToolButton::clicked, this, [] { OpenWebAddress(EngineProjectUrl()); });
    FPoweredBy = new QLabel(this);
    FPoweredBy->setObjectName(QStringLiteral("PoweredBy"));
    FPoweredBy->setPixmap(PoweredByPicture());
    logos->addWidget(FEngineLogo);
    logos->addStretch();
    logos->addWidget(FPoweredBy);
    layout->addLayout(logos);
    auto* buttons = new QHBoxLayout;
    FBtnCheckNewVer = new QPushButton(QStringLiteral("最新版チェック"), this);
    FBtnCheckNewVer->setObjectName(QStringLiteral("BtnCheckNewVer"));
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addWidget(FBtnCheckNewVer);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(FBtnCheckNewVer, &QPushButton::clicked, this, &TFormAppInfo::CheckNewVer);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Comes after the widgets are made, since AfterFontChanged sets a font on FLbTitle.
    ApplyAppliFont();
}

TFormAppInfo::~TFormAppInfo()
{
    // Compares first, so that a box which is no longer the registered one does not clear another's
    // entry.
    if (current() == this) current() = nullptr;
}

void TFormAppInfo::AfterFontChanged()
{
    // Starts from the form's font and not from the title's own, so repeated font changes do not
    // add up: a form font of 9 points gives a title of 15 each time.
    QFont f = font();
    f.setPointSize(f.pointSize() + 6);
    FLbTitle->setFont(f);
}

void TFormAppInfo::CheckNewVer()
{
    // Returns before the button is locked, as no callback would follow to unlock it.
    if (!UpdateCheckConfigured()) {
        // Nowhere to ask: say so, rather than a network failure.
        zk::showMessage(NoUpdateAddressMessage(), zk::MsgType::Information);
        return;
    }
    FBtnCheckNewVer->setEnabled(false);
    // The answer may arrive after the box is closed and destroyed. The callbacks capture this
    // guarded pointer instead of the raw one and do nothing once it is null.
    QPointer<TFormAppInfo> self(this);
    CheckNewVersion(
        false,
        [self] {
            if (!self) return;
            auto* notice = new TFormNewVersion(self);
            notice->ChbNoCheck()->hide();
            if (noticeRunner()) noticeRunner()(notice);
            else notice->exec();
            delete notice;
            if (self) self->FBtnCheckNewVer->setEnabled(true);
        },
        [self] {
            // When the box is gone the failure stays silent.
            if (!self) return;
            self->FBtnCheckNewVer->setEnabled(true);
            zk::showError(kNoInfo);
        });
}

void ShowAppInfo()
{
    // A second call returns at once. The box lives on the stack, so its destructor clears the
    // pointer as soon as exec() ends.
    if (current()) return;
    TFormAppInfo box;
    box.exec();
}

// The simulated phone as a program: zk_link_phone [discovery-port] [book.ibzbk ...]
// announces itself on 127.0.0.1 (or the broadcast address with --broadcast),
// accepts the pairing, offers the books given and keeps what it receives
// (written next to the given books as "<name>.received.ibzbk").
#include "LinkPhone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

// Arguments are removed from args as they are understood, so what remains for the loop below is
// the book paths.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    zk::tether::TTetherSettings s;
    // Removed before the port is looked for, so the switch may stand anywhere on the command line.
    const bool broadcast = args.removeAll(QStringLiteral("--broadcast")) > 0;
    s.AnnounceTarget = QHostAddress(broadcast ? QHostAddress::Broadcast : QHostAddress::LocalHost);
    s.BindAddress = QHostAddress(broadcast ? QHostAddress::AnyIPv4 : QHostAddress::LocalHost);
    // toInt gives 0 for text that is not a number, so a book path in first place stays in the list
    // and the default port is kept.
    if (!args.isEmpty() && args.first().toInt() > 0)
        s.DiscoveryPort = quint16(args.takeFirst().toInt());
    const QString home = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The identity and pin files go into this folder, which may not exist on a first run.
    QDir().mkpath(home);
    s.PinFile = home + QStringLiteral("/phone-pins.ini");
    TLinkPhone phone(s, zk::tether::TTetherIdentity::LoadOrCreate(home + QStringLiteral("/phone-identity.pem"),
                                                                   QStringLiteral("phone")));
    QString outDir = QDir::currentPath();
    for (const QString& file : args) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Drops only the last suffix: "my.home.ibzbk" becomes "my.home". A file that can't be
        // opened is skipped; the last readable one becomes the current book and its folder takes
        // the received files.
        const QString name = QFileInfo(file).completeBaseName();
        phone.SetBook(name, f.readAll());
        phone.SetCurrent(name);
        outDir = QFileInfo(file).absolutePath();
    }
    QTextStream out(stdout);
    QObject::connect(&phone.Manager(), &zk::tether::TTetheringManager::Log, [&](const QString& t) {
        out << t << Qt::endl;
    });
    // Runs in addition to the phone's own handler, which keeps the stream in memory. A second
    // stream with the same description overwrites the first file.
    QObject::connect(&phone.Profile(), &zk::tether::TTetheringAppProfile::ResourceReceived,
                     [&](const zk::tether::TTetherReceived& r) {
                         const QString file = outDir + QStringLiteral("/received-") + r.Description +
                                              QStringLiteral(".ibzbk");
                         QFile f(file);
                         if (f.open(QIODevice::WriteOnly))
                             f.write(r.Data);
                         out << "received " << r.Data.size() << " bytes, description " << r.Description << " -> "
                             << file << Qt::endl;
                     });
    // Replaces the handler set by the constructor, so the code is printed here.
    phone.Manager().OnPairRequest = [&](const zk::tether::TPairRequest& r) {
        out << "pairing with " << r.PeerName << ", code " << r.Code << Qt::endl;
        return zk::tether::TPairDecision::Approve;
    };
    // Comes after the handlers are in place, so that no early log line or pairing request passes
    // them by.
    phone.Start();
    out << "phone announcing to port " << s.DiscoveryPort << Qt::endl;
    return app.exec();
}

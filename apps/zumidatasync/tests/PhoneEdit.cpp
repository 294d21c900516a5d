// A phone for a walk by hand: adopts a phone book file made on the PC (or
// takes one it adopted before), adds a category and a receipt of two lines
// as the phone edition would, and writes the file back.
//   zk_sync_phone_edit FILE CATEGORY
#include "PhoneSimulator.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zk_sync_phone_edit FILE CATEGORY\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("phone.ib"));
    try {
        TPhoneSimulator phone = TPhoneSimulator::Unpack(args[1], db);
        phone.Adopt(QStringLiteral("端末A"));
        const QDate today = QDate::currentDate();
        phone.SetClock(QDateTime(today, QTime(12, 0)));
        phone.AddCategory({args[2]});
        phone.AddReceipts(today, 1, 2, 101, 100);
        phone.Pack(args[1], QDateTime::currentDateTime().addSecs(60));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("edited\n");
    return 0;
}

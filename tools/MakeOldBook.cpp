// Writes an old book (the sixteen tables of the earlier program, its
// settings file and its memo pad) into a folder, for trying the converter
// by hand:
//
//   zk_make_old_book [--level N] [--password TEXT] [--years N] FOLDER
//
// Without options the book holds a small set of every kind of row
// (categories and accounts, entries of several styles, budgets, a diary, the
// holiday calendar, scheduled entries) at the last data level. --level N
// writes the layout of data level N (0 to 6), which the converter raises on
// login; --password protects every table with TEXT (at most eight
// characters); --years N writes a generated book of about 10 000 entries a
// year instead. The converter opens the folder through "Ver2,3のデータを
// 取り込む" and its "参照" button.
#include "BDETableDefs.h"
#include "Exceptions.h"
#include "OldBookWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

int Usage(const QString& why)
{
    std::fprintf(stderr, "zk_make_old_book: %s\nusage: zk_make_old_book [--level N] [--password TEXT] [--years N] FOLDER\n",
                 why.toLocal8Bit().constData());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    TOldBookPlan plan;
    QString password;
    int years = 0;
    QString folder;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        const auto number = [&](int low, int high, int& out) {
            bool ok = false;
            out = args.isEmpty() ? -1 : args.takeFirst().toInt(&ok);
            return ok && out >= low && out <= high;
        };
        if (a == QLatin1String("--level")) {
            if (!number(0, 6, plan.DataLevel)) return Usage(QStringLiteral("--level takes 0 to 6"));
        } else if (a == QLatin1String("--years")) {
            if (!number(1, 50, years)) return Usage(QStringLiteral("--years takes 1 to 50"));
        } else if (a == QLatin1String("--password")) {
            if (args.isEmpty()) return Usage(QStringLiteral("--password takes a text"));
            password = args.takeFirst();
            if (password.isEmpty() || password.size() > 8) return Usage(QStringLiteral("a password has 1 to 8 characters"));
        } else if (a.startsWith(QLatin1String("--")) || !folder.isEmpty()) {
            return Usage(QStringLiteral("unknown argument ") + a);
        } else {
            folder = a;
        }
    }
    if (folder.isEmpty()) return Usage(QStringLiteral("no folder"));
    if (years && (plan.DataLevel != 6 || !password.isEmpty()))
        return Usage(QStringLiteral("--years writes a book at the last level without a password"));
    const QFileInfo target(folder);
    if (target.exists() && !(target.isDir() && QDir(folder).isEmpty()))
        return Usage(QStringLiteral("the folder exists and is not empty: ") + folder);
    try {
        if (years) {
            GenerateOldBook(folder, years);
        } else {
            if (!password.isEmpty())
                for (const TBDETableDef& def : BDETableDefs()) plan.Passwords.insert(def.FileName, password);
            WriteOldBook(folder, plan);
        }
    } catch (const zk::Exception& e) {
        std::fprintf(stderr, "zk_make_old_book: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", QDir(folder).absolutePath().toLocal8Bit().constData());
    return 0;
}

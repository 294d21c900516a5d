// Writes the empty phone book that new phone books are copied from, so that
// making one does not run the schema statement by statement each time:
//
//   zk_make_phone_template <output file>
//
// The book: the schema in the phone edition's form with its initial rows,
// written without forced writes (as a phone book is built). Each copy gets
// its own identity and IDENTKEY when it is made (TCreateDB).
#include "CreateDatMod.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zk_make_phone_template <output file>\n");
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]);
    const QString part = out + QStringLiteral(".part");
    QFile::remove(part);
    try {
        TCreateDatMod dm;
        if (!dm.CreateDB(part, DefaultUserId(), ovInterbase2017, DefaultPassword(), 0)) return 1;
        dm.CreateTable(part, DefaultUserId(), ovInterbase2017, DefaultPassword());
        dm.SetSequence(true);
        dm.Commit();
        dm.Close();
    } catch (const zk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        QFile::remove(part);
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(part, out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

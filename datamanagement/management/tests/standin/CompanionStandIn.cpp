// Stands in for a companion program in the start tests: writes its
// arguments and working folder to the file named by ZK_STANDIN_OUT.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile out(qEnvironmentVariable("ZK_STANDIN_OUT"));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    QStringList args = app.arguments();
    args.removeFirst();
    out.write((args.join(u' ') + u'\n' + QDir::currentPath() + u'\n').toUtf8());
    return 0;
}

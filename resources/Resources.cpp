/*
 * Registers the embedded SQL resource once and reads scripts from it as UTF-8 text.
 */
#include "Resources.h"

#include <QFile>
#include <stdexcept>

// Kept outside the namespace because Q_INIT_RESOURCE declares a function that must be global.
static void initZkSqlResources()
{
    Q_INIT_RESOURCE(zk_sql);
}

namespace zk::resources {

void init()
{
    static const bool done = [] {
        initZkSqlResources();
        return true;
    }();
    (void)done;
}

QString sqlScript(const QString& name)
{
    init();
    QFile f(QStringLiteral(":/sql/%1.sql").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("embedded script missing: " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

}  // namespace zk::resources

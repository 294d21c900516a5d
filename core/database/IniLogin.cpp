/*
 * The caller's own strings are the defaults of the lookups, so an absent value leaves them
 * unchanged, while one present but empty overwrites them.
 */
#include "IniLogin.h"

#include <QFile>
#include <QSettings>

void ReadIniLogin(const QString& iniPath, QString& userId, QString& password)
{
    if (!QFile::exists(iniPath)) return;
    QSettings ini(iniPath, QSettings::IniFormat);
    if (!ini.childGroups().contains(QStringLiteral("System"))) return;
    ini.beginGroup(QStringLiteral("System"));
    userId = ini.value(QStringLiteral("UserId"), userId).toString();
    password = ini.value(QStringLiteral("PassWord"), password).toString();
    ini.endGroup();
}

#include "DatabaseLogin.h"

namespace {

// Set once at start on the main thread, read by connections afterwards.
QString& UserIdSetting()
{
    static QString value = QStringLiteral("SYSDBA");
    return value;
}

QString& PasswordSetting()
{
    static QString value = QStringLiteral("plumwidge");
    return value;
}

}  // namespace

QString DefaultUserId() { return UserIdSetting(); }
QString DefaultPassword() { return PasswordSetting(); }
void SetDefaultUserId(const QString& userId) { UserIdSetting() = userId; }
void SetDefaultPassword(const QString& password) { PasswordSetting() = password; }

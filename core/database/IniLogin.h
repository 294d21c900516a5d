#pragma once
// The login override of the settings file "Zumika.ini" beside a program:
// the values "UserId" and "PassWord" of section "System". A missing file,
// section or value keeps what the caller passed in. The password is a
// secret: never log it or show it.
#include <QString>

void ReadIniLogin(const QString& iniPath, QString& userId, QString& password);

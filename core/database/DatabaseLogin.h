#pragma once
// The login every book connection uses when it is given none. It starts as
// the built-in account; the per-folder settings file may replace it at start.
// The password is a secret: never log it or show it.
#include <QString>

QString DefaultUserId();
QString DefaultPassword();

// Replace the default login (the settings file reader, before any connection).
void SetDefaultUserId(const QString& userId);
void SetDefaultPassword(const QString& password);

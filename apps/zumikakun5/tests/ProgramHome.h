#pragma once
// The environment for a start of the real program in a home of its own: its
// config, data, cache and runtime folders under `home`, no display. The
// engine folder stays the test program's, so both can open one book.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace zk::test {

inline QProcessEnvironment ProgramEnvironment(const TempFolder& home)
{
    for (const char* dir : {"run", "config", "data", "cache"}) QDir().mkpath(home.file(QString::fromLatin1(dir)));
    QFile::setPermissions(home.file(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.file(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

}  // namespace zk::test

/*
 * Gives the programs their shared settings and secret stores and reads and writes the few values
 * around the current book. The two stores are built on the first call and then reused, while the
 * Read and Write functions work on whatever store the caller passes.
 */
#include "AppRegistry.h"

#include <QDir>
#include <QStandardPaths>

TMyRegistryIniFile& AppSettings()
{
    static TMyRegistryIniFile settings(ZumikaRegistryKey);
    return settings;
}

ISecretStore& AppSecretStore()
{
    static TKeychainSecretStore store(QStringLiteral("ZumiVantor4"));
    return store;
}

QString DefaultDataPlace()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty path when it cannot determine the location; without this the result
    // would be "/ZumikaDB" at the root.
    if (documents.isEmpty()) documents = QDir::homePath();
    return QDir::cleanPath(documents + QStringLiteral("/ZumikaDB"));
}

QString ReadDataPlace(TMyRegistryIniFile& Settings)
{
    const QString place = Settings.GetData(RegKeys::CurrentData, RegKeys::DataPlace, DefaultDataPlace());
    return place.isEmpty() ? DefaultDataPlace() : place;
}

QString GetDataPlace()
{
    TMyRegistryIniFile settings(ZumikaRegistryKey);
    return ReadDataPlace(settings);
}

QString ReadCurrentDataName(TMyRegistryIniFile& Settings)
{
    return Settings.GetData(RegKeys::CurrentData, RegKeys::Current, DefaultCurrentDataName);
}

void WriteCurrentDataName(TMyRegistryIniFile& Settings, const QString& Name)
{
    Settings.SetData(RegKeys::CurrentData, RegKeys::Current, Name);
}

QString MakeSafeFileName(const QString& Name)
{
    static const QString Forbidden = QStringLiteral("\\/:*?\"<>|");
    QString result = Name;
    // Characters are replaced one for one, so the length stays the same, but different names can
    // meet: "a/b" and "a:b" both give "a_b".
    for (QChar& c : result)
        if (c.isSpace() || c.category() == QChar::Other_Control || Forbidden.contains(c)) c = u'_';
    return result;
}

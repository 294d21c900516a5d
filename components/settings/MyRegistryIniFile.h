#pragma once
// The per-user settings store shared by the three programs: named values in
// sections, each value with its kind (string, integer, binary) the way the
// Windows registry keeps them, so that every program reads a value back with
// the type rules it was written with.
//
// Here the store is one INI file under the user's config folder, derived from
// the registry key path: "\Software\Rindel\ZumiVantor4" lives in
// "<config>/Rindel/ZumiVantor4.ini". Each value is stored as text carrying a
// kind tag:
//
//   sz:<text>         string (REG_SZ)
//   expand_sz:<text>  string to be expanded (REG_EXPAND_SZ; never written here)
//   dword:<decimal>   32-bit signed integer (REG_DWORD)
//   hex:<bytes>       binary, two hex digits a byte (REG_BINARY); a Double or
//                     a date-time is 8 bytes of a little-endian IEEE 754 double
//
// A value without a tag (a line typed in by hand) is read as a string.
// Section and value names compare without regard to case; a name keeps the
// spelling it was first written with.
//
// Every write reaches the file before the call returns; a file that cannot be
// written raises ERegistryException, and the value counts as not stored. The store keeps no cache of its own: a
// value written by another instance or another running program is seen by
// the next read. Main thread only.
//
// Several values written at one moment (a window's sizes as it is made) can
// share one write of the file: inside a TRegistryWriteBatch the writes wait,
// and the batch's Commit writes them all; the file is written whole in either
// case, so a kill leaves all of a batch or none of it.
#include "Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

// A failure of the settings store; the message names the value or section.
class ERegistryException : public zk::Exception {
public:
    using zk::Exception::Exception;
};

// A stored value read without ever failing: unreadable counts as missing.
template <typename T, typename F>
T ReadOr(F&& read, T fallback)
{
    try {
        return read();
    } catch (const ERegistryException&) {
        return fallback;
    }
}

// The kind of a stored value.
enum class TRegDataType {
    rdUnknown,       // missing, or not readable as any kind
    rdString,        // REG_SZ
    rdExpandString,  // REG_EXPAND_SZ
    rdInteger,       // REG_DWORD
    rdBinary,        // REG_BINARY
};

// A store on an explicitly named file instead of the one derived from a key.
struct TIniFileName {
    QString Path;
};

class TMyRegistryIniFile {
public:
    // The store of a registry key path under the user's config folder; the
    // folder is created when it is missing. Throws ERegistryException when
    // the path names no key or the folder cannot be created.
    explicit TMyRegistryIniFile(const QString& keyPath);
    explicit TMyRegistryIniFile(const TIniFileName& file);
    ~TMyRegistryIniFile();
    TMyRegistryIniFile(const TMyRegistryIniFile&) = delete;
    TMyRegistryIniFile& operator=(const TMyRegistryIniFile&) = delete;

    // "<GenericConfigLocation>/Rindel/ZumiVantor4.ini" for
    // "\Software\Rindel\ZumiVantor4": a leading "Software" is dropped, the
    // remaining parts become folders and the last one the file name.
    static QString FileNameForKey(const QString& keyPath);
    const QString& FileName() const { return FFileName; }

    // Typed read-or-create accessors: a missing value is written with the
    // default (and the file flushed) and the default returned.
    QString GetData(const QString& inSection, const QString& inIdent, const QString& inDefault);
    QString GetData(const QString& inSection, const QString& inIdent, const char* inDefault);
    qint32 GetData(const QString& inSection, const QString& inIdent, qint32 inDefault);
    QDateTime GetDate(const QString& inSection, const QString& inIdent, const QDateTime& inDefault);
    double GetData(const QString& inSection, const QString& inIdent, double inDefault);
    bool GetData(const QString& inSection, const QString& inIdent, bool inDefault);

    void SetData(const QString& inSection, const QString& inIdent, const QString& inValue);
    void SetData(const QString& inSection, const QString& inIdent, const char* inValue);
    void SetData(const QString& inSection, const QString& inIdent, qint32 inValue);
    void SetDate(const QString& inSection, const QString& inIdent, const QDateTime& inValue);
    void SetData(const QString& inSection, const QString& inIdent, double inValue);
    void SetData(const QString& inSection, const QString& inIdent, bool inValue);

    // Number of values in the section; 0 (and nothing created) when the
    // section does not exist.
    int SectionKeyCount(const QString& inSection);
    // Erases the section with all its values.
    void DeleteSection(const QString& inSection);

    // Plain reads: a missing value gives the default and writes nothing.
    // A value of the wrong kind raises "'<name>' のデータ型が不正です", a
    // value that cannot be read at all "'<name>' の取得に失敗しました".
    // Strings: REG_SZ or REG_EXPAND_SZ.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    // REG_DWORD, or REG_SZ converted from its text (text that is no integer
    // gives the default).
    qint32 ReadInteger(const QString& section, const QString& ident, qint32 defaultValue);
    // ReadInteger with the default's ordinal, then "not 0".
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    // 8 bytes of REG_BINARY.
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue);
    TRegDataType GetDataType(const QString& section, const QString& ident);

    // Plain writes, each flushed.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // REG_DWORD, except over an existing REG_SZ value, which takes the
    // decimal text and stays REG_SZ.
    void WriteInteger(const QString& section, const QString& ident, qint32 value);
    // REG_SZ "1" or "0".
    void WriteBool(const QString& section, const QString& ident, bool value);
    void WriteFloat(const QString& section, const QString& ident, double value);
    void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);

    bool SectionExists(const QString& section);
    bool ValueExists(const QString& section, const QString& ident);
    // The section names / the value names of a section, as first spelt and
    // sorted by name (the order of the file).
    QStringList ReadSections();
    QStringList ReadSection(const QString& section);
    void EraseSection(const QString& section);
    // Removes one value; a missing one is no error.
    void DeleteKey(const QString& section, const QString& ident);
    // Writes what is pending (nothing, since every write flushes) and checks
    // that the file could be written.
    void UpdateFile();

private:
    friend class TRegistryWriteBatch;
    struct TStored;
    // The settings an operation works on: the open batch's, or a fresh one.
    class TOpen {
    public:
        TOpen(std::unique_ptr<QSettings> own, QSettings* shared);
        ~TOpen();
        TOpen(const TOpen&) = delete;
        TOpen& operator=(const TOpen&) = delete;
        QSettings* operator->() const { return FSettings; }
        QSettings& operator*() const { return *FSettings; }

    private:
        std::unique_ptr<QSettings> FOwn;
        QSettings* FSettings;
    };
    TOpen Open() const;
    std::unique_ptr<QSettings> OpenFresh() const;
    std::optional<TStored> Load(const QString& section, const QString& ident) const;
    void Store(const QString& section, const QString& ident, const QString& tagged);
    void Flush(QSettings& settings, const QString& failureMessage) const;

    QString FFileName;
    // The open batch: its settings, how deeply batches nest, and the message
    // its write fails with (that of its first write).
    std::unique_ptr<QSettings> FBatch;
    int FBatchDepth = 0;
    mutable std::optional<QString> FBatchFailure;
};

// Holds back the store's writes until Commit, which writes them at once and
// raises ERegistryException as a single write would. Batches nest: the
// outermost one writes. A batch left without Commit (an exception passing)
// still writes what it holds, quietly.
class TRegistryWriteBatch {
public:
    explicit TRegistryWriteBatch(TMyRegistryIniFile& store);
    ~TRegistryWriteBatch();
    TRegistryWriteBatch(const TRegistryWriteBatch&) = delete;
    TRegistryWriteBatch& operator=(const TRegistryWriteBatch&) = delete;
    void Commit();

private:
    void end();
    TMyRegistryIniFile& FStore;
    bool FEnded = false;
};

// A date-time as the registry's double: whole days since 1899-12-30, the
// fraction the time of day. Before that date the fraction is subtracted, so
// the time still counts forward from midnight: -1.25 is 1899-12-29 06:00.
// An invalid date-time gives 0, the day numbered 0.
double DateTimeToRegDouble(const QDateTime& value);
// The reverse, to the nearest millisecond; nullopt for NaN, infinities and
// days outside the years 1 to 9999.
std::optional<QDateTime> RegDoubleToDateTime(double value);

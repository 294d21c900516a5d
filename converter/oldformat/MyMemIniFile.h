#pragma once
// An old book's settings file ("ZumiVantorData.ini", also a first-version
// book's "Zumika.ini"): an INI file in CP932 held in memory, with the typed
// read-or-create accessors of the settings store.
//
// The whole file is read when the object is made. Every change (SetData, or
// GetData of a missing value, which writes the default) is written back to
// the file at once. Sections and names compare without regard to letter
// case; blanks around names and values are not part of them. Lines the
// store does not change are written back byte for byte (comments, blank
// lines, text that is not valid CP932), so a write touches only its line.
//
// Numbers are read as the settings of Windows programs were: an integer in
// decimal (or hexadecimal after "$" or "0x"), a Boolean as an integer that
// is not 0, written as "1" and "0". A value that does not read as the number
// asked for gives the default and stays as it is in the file.
#include "Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// A settings file that cannot be read or written; the message names it.
class EIniFileError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

class TMyMemIniFile {
public:
    // Reads `fileName`; a missing file is an empty one (made by the first write).
    explicit TMyMemIniFile(const QString& fileName);
    const QString& FileName() const { return FFileName; }

    QString GetData(const QString& inSection, const QString& inIdent, const QString& inDefault);
    QString GetData(const QString& inSection, const QString& inIdent, const char* inDefault);
    qint32 GetData(const QString& inSection, const QString& inIdent, qint32 inDefault);
    double GetData(const QString& inSection, const QString& inIdent, double inDefault);
    bool GetData(const QString& inSection, const QString& inIdent, bool inDefault);

    void SetData(const QString& inSection, const QString& inIdent, const QString& inValue);
    void SetData(const QString& inSection, const QString& inIdent, const char* inValue);
    void SetData(const QString& inSection, const QString& inIdent, qint32 inValue);
    void SetData(const QString& inSection, const QString& inIdent, double inValue);
    void SetData(const QString& inSection, const QString& inIdent, bool inValue);
    // Removes one value (written at once); a missing one is no error.
    void DeleteKey(const QString& inSection, const QString& inIdent);

    // Number of values in the section; 0 when there is no such section.
    int SectionKeyCount(const QString& inSection) const;

    // Plain reads of the in-memory file; nothing is written.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // The value names of a section / its name=value pairs, in file order.
    QStringList ReadSection(const QString& section) const;
    QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;

    // Writes the file (CP932); raises EIniFileError when it cannot.
    void UpdateFile();

    static std::optional<qint32> ReadInteger(const QString& text);
    static std::optional<double> ReadFloat(const QString& text);
    static QString FloatText(double value);

private:
    struct TLine {
        QString Ident;  // empty: not a value (comment, blank, other text)
        QString Value;
        QByteArray Raw;  // the line as read; empty once changed
    };
    struct TSection {
        QString Name;   // empty for the lines before the first section
        QByteArray Raw;
        QList<TLine> Lines;
    };
    const TLine* Find(const QString& section, const QString& ident) const;
    std::optional<QString> Value(const QString& section, const QString& ident) const;
    void Write(const QString& section, const QString& ident, const QString& value);

    QString FFileName;
    QByteArray FLineEnd = "\r\n";
    QList<TSection> FSections;
};

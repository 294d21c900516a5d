/*
 * Keeps a CP932 settings file in memory as sections of lines and writes the whole file again after
 * a change. The constructor parses the text, lookups go through Find, and changes go through Write
 * or DeleteKey, which end in UpdateFile. A line holds its original bytes in Raw beside the parsed
 * Ident and Value; an empty Raw on a line with an Ident means it was set since loading and must be
 * built anew. The GetData overloads also store their default when the key is missing, so reading
 * can write the file.
 */
#include "MyMemIniFile.h"

#include "Cp932.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace {

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Section and key names are compared without regard to case, so "datalevel" finds "DataLevel".
bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// A missing file is no error: the object starts without keys, and the file is first created when
// something is written. A file that exists but can't be opened throws.
TMyMemIniFile::TMyMemIniFile(const QString& fileName) : FFileName(fileName)
{
    // This unnamed entry also makes FSections.last() valid below for lines that come before a
    // header. Lookups skip it because its name is empty.
    FSections.append(TSection{});  // the lines before the first section
    QFile file(fileName);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileError(QStringLiteral("設定ファイル「%1」を読めません（%2）。").arg(Native(fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    // The first line break decides for the whole file: in "a\r\nb" the \n is at 2 with \r before
    // it, so CRLF is used. UpdateFile ends every line this way, so mixed line ends come out
    // uniform.
    if (const qsizetype nl = bytes.indexOf('\n'); nl >= 0) FLineEnd = nl > 0 && bytes[nl - 1] == '\r' ? "\r\n" : "\n";
    QList<QByteArray> lines = bytes.split('\n');
    // "a=1\n" splits into "a=1" and an empty piece; keeping that piece would add a blank line at
    // the next save.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the file's final line end
    for (QByteArray raw : lines) {
        // Raw must not hold the \r, since UpdateFile adds the full line end again.
        if (raw.endsWith('\r')) raw.chop(1);
        const QString text = zk::Cp932::decode(raw).trimmed();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            FSections.append(TSection{text.mid(1, text.size() - 2).trimmed(), raw, {}});
            continue;
        }
        TLine line;
        line.Raw = raw;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Comments, blank lines and lines without a name before '=' keep an empty Ident and live
        // on only as Raw. Only the first '=' separates: "a=b=c" gives the key a with the value
        // "b=c".
        if (eq > 0 && !text.startsWith(QLatin1Char(';'))) {
            line.Ident = text.left(eq).trimmed();
            line.Value = text.mid(eq + 1).trimmed();
        }
        FSections.last().Lines.append(line);
    }
}

// The first match in file order wins, and a repeated section is searched too if the earlier one
// lacks the key. The pointer leads into FSections, so it must not be kept across a write or a
// deletion.
const TMyMemIniFile::TLine* TMyMemIniFile::Find(const QString& section, const QString& ident) const
{
    for (const TSection& s : FSections) {
        if (s.Name.isEmpty() || !Same(s.Name, section)) continue;
        for (const TLine& line : s.Lines)
            if (!line.Ident.isEmpty() && Same(line.Ident, ident)) return &line;
    }
    return nullptr;
}

std::optional<QString> TMyMemIniFile::Value(const QString& section, const QString& ident) const
{
    if (const TLine* line = Find(section, ident)) return line->Value;
    return std::nullopt;
}

// Changes the first section of that name, or appends a new one at the end. A key added there is
// found before one in a later section of the same name, because Find goes in the same order.
void TMyMemIniFile::Write(const QString& section, const QString& ident, const QString& value)
{
    TSection* target = nullptr;
    for (TSection& s : FSections)
        if (!s.Name.isEmpty() && Same(s.Name, section)) {
            target = &s;
            break;
        }
    if (!target) {
        FSections.append(TSection{section, {}, {}});
        target = &FSections.last();
    }
    qsizetype after = -1;
    for (qsizetype i = 0; i < target->Lines.size(); ++i) {
        TLine& line = target->Lines[i];
        if (line.Ident.isEmpty()) continue;
        if (Same(line.Ident, ident)) {
            // An equal value that came from the file costs no save. A line with an empty Raw is
            // saved again even when equal, which retries a save that threw earlier.
            if (line.Value == value && !line.Raw.isEmpty()) return;
            line.Value = value;
            // Without this UpdateFile would write the old bytes instead of the new value.
            line.Raw.clear();
            UpdateFile();
            return;
        }
        after = i;
    }
    // The new key goes right after the last keyed line, ahead of trailing blanks and comments. In
    // a section without keys, after is -1 and the line lands at 0, directly below the header.
    target->Lines.insert(after + 1, TLine{ident, value, {}});
    UpdateFile();
}

void TMyMemIniFile::UpdateFile()
{
    // The text is built completely before the file is touched, so a character that CP932 can't
    // hold throws with the old file intact.
    QByteArray out;
    try {
        for (const TSection& s : FSections) {
            if (!s.Name.isEmpty()) {
                out += s.Raw.isEmpty() ? QByteArray("[") + zk::Cp932::encodeStrict(s.Name) + "]" : s.Raw;
                out += FLineEnd;
            }
            for (const TLine& line : s.Lines) {
                // The Ident test is needed because a blank line has an empty Raw too; without it
                // the line would come out as "=".
                if (!line.Ident.isEmpty() && line.Raw.isEmpty())
                    out += zk::Cp932::encodeStrict(line.Ident) + '=' + zk::Cp932::encodeStrict(line.Value);
                else
                    out += line.Raw;
                out += FLineEnd;
            }
        }
    } catch (const zk::Exception& e) {
        throw EIniFileError(QStringLiteral("設定ファイル「%1」に書き込めない文字があります（%2）。").arg(Native(FFileName), e.message()));
    }
    // QSaveFile replaces the target only at commit, so a failed write leaves the previous file in
    // place.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw EIniFileError(QStringLiteral("設定ファイル「%1」を書き込めません（%2）。").arg(Native(FFileName), file.errorString()));
}

// ---- reads and writes of the kinds

std::optional<qint32> TMyMemIniFile::ReadInteger(const QString& text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    bool ok = false;
    qint64 v = 0;
    // "$FFFFFFFF" becomes -1, while "$100000000" is above 32 bits and refused. A leading minus is
    // applied after the wrap: "-$80000000" turns into 2147483648 and fails the range check at the
    // end.
    if (t.startsWith(QLatin1Char('$'))) {
        v = t.mid(1).toLongLong(&ok, 16);
        if (ok && v > 0xFFFFFFFFLL) ok = false;
        if (ok) v = qint32(quint32(v));  // hexadecimal wraps like a 32-bit value
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        v = t.mid(2).toLongLong(&ok, 16);
        if (ok && v > 0xFFFFFFFFLL) ok = false;
        if (ok) v = qint32(quint32(v));
    } else {
        // toLongLong alone would accept a second sign, as in "--5"; this check refuses it.
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        v = t.toLongLong(&ok, 10);
    }
    if (!ok || t.isEmpty()) return std::nullopt;
    if (negative) v = -v;
    // The 64-bit value lets "-2147483648" hold 2147483648 before the sign is applied; without the
    // minus the same digits are refused here.
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return qint32(v);
}

std::optional<double> TMyMemIniFile::ReadFloat(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString TMyMemIniFile::FloatText(double value)
{
    // Fifteen significant digits keep 0.1 as "0.1"; seventeen would write 0.10000000000000001.
    return QString::number(value, 'g', 15);
}

QString TMyMemIniFile::GetData(const QString& inSection, const QString& inIdent, const QString& inDefault)
{
    // A key that is present with an empty value returns the empty text, not the default. The
    // default is saved only when the key is missing, and that save can throw.
    if (const auto v = Value(inSection, inIdent)) return *v;
    Write(inSection, inIdent, inDefault);
    return inDefault;
}

QString TMyMemIniFile::GetData(const QString& inSection, const QString& inIdent, const char* inDefault)
{
    // Without this overload a string literal would pick the bool version, since a pointer converts
    // to bool ahead of a conversion to QString.
    return GetData(inSection, inIdent, QString::fromUtf8(inDefault));
}

qint32 TMyMemIniFile::GetData(const QString& inSection, const QString& inIdent, qint32 inDefault)
{
    // Text that isn't a valid integer yields the default but stays in the file as it is.
    if (const auto v = Value(inSection, inIdent)) return ReadInteger(*v).value_or(inDefault);
    Write(inSection, inIdent, QString::number(inDefault));
    return inDefault;
}

double TMyMemIniFile::GetData(const QString& inSection, const QString& inIdent, double inDefault)
{
    if (const auto v = Value(inSection, inIdent)) return ReadFloat(*v).value_or(inDefault);
    Write(inSection, inIdent, FloatText(inDefault));
    return inDefault;
}

bool TMyMemIniFile::GetData(const QString& inSection, const QString& inIdent, bool inDefault)
{
    if (const auto v = Value(inSection, inIdent)) {
        const auto n = ReadInteger(*v);
        // Any nonzero integer counts as true; a word such as "True" isn't a number and gives the
        // default.
        return n ? *n != 0 : inDefault;
    }
    Write(inSection, inIdent, inDefault ? QStringLiteral("1") : QStringLiteral("0"));
    return inDefault;
}

void TMyMemIniFile::SetData(const QString& inSection, const QString& inIdent, const QString& inValue)
{
    Write(inSection, inIdent, inValue);
}

void TMyMemIniFile::SetData(const QString& inSection, const QString& inIdent, const char* inValue)
{
    Write(inSection, inIdent, QString::fromUtf8(inValue));
}

void TMyMemIniFile::SetData(const QString& inSection, const QString& inIdent, qint32 inValue)
{
    Write(inSection, inIdent, QString::number(inValue));
}

void TMyMemIniFile::SetData(const QString& inSection, const QString& inIdent, double inValue)
{
    Write(inSection, inIdent, FloatText(inValue));
}

void TMyMemIniFile::SetData(const QString& inSection, const QString& inIdent, bool inValue)
{
    Write(inSection, inIdent, inValue ? QStringLiteral("1") : QStringLiteral("0"));
}

int TMyMemIniFile::SectionKeyCount(const QString& inSection) const
{
    return int(ReadSection(inSection).size());
}

QString TMyMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    // Unlike GetData, this leaves the file alone when the key is missing.
    return Value(section, ident).value_or(defaultValue);
}

bool TMyMemIniFile::SectionExists(const QString& section) const
{
    for (const TSection& s : FSections)
        if (!s.Name.isEmpty() && Same(s.Name, section)) return true;
    return false;
}

void TMyMemIniFile::DeleteKey(const QString& inSection, const QString& inIdent)
{
    for (TSection& s : FSections) {
        if (s.Name.isEmpty() || !Same(s.Name, inSection)) continue;
        const qsizetype before = s.Lines.size();
        // Takes out repeated lines of the key within the section together; comments and blank
        // lines have no Ident and stay. Without a match nothing is saved.
        s.Lines.removeIf([&](const TLine& line) { return !line.Ident.isEmpty() && Same(line.Ident, inIdent); });
        if (s.Lines.size() != before) {
            UpdateFile();
            return;
        }
    }
}

bool TMyMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return Find(section, ident) != nullptr;
}

QStringList TMyMemIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    for (const auto& [name, value] : ReadSectionValues(section)) out.append(name);
    return out;
}

QList<QPair<QString, QString>> TMyMemIniFile::ReadSectionValues(const QString& section) const
{
    QList<QPair<QString, QString>> out;
    for (const TSection& s : FSections) {
        if (s.Name.isEmpty() || !Same(s.Name, section)) continue;
        for (const TLine& line : s.Lines) {
            if (line.Ident.isEmpty()) continue;
            bool seen = false;
            // Sections of the same name are merged and the first line of a key wins, as in Find:
            // "A=1" followed by "a=2" gives the single pair A and 1. SectionKeyCount therefore
            // counts distinct names.
            for (const auto& [name, value] : out) seen = seen || Same(name, line.Ident);
            if (!seen) out.append({line.Ident, line.Value});
        }
    }
    return out;
}

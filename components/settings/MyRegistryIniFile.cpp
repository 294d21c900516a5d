/*
 * Keeps typed settings in an INI file through QSettings: a value goes in as text with a kind tag
 * in front, and a parser restores the kind on the way out. Reads pass through Load, which finds
 * the stored spelling of section and name; writes pass through Store, which reuses a spelling
 * already present and hands over to Flush. Open chooses the settings object, a new one per
 * operation or the one an open batch shares, so reads inside a batch see its waiting writes.
 * During a batch Flush only notes a failure message; the end of the outermost batch syncs once and
 * throws that message on an access error.
 */
#include "MyRegistryIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Parse tests these as case-sensitive prefixes. None is the beginning of another, so the order of
// the tests does not matter. A tag changed here would make values already on disk read as plain
// strings, old tag included.
const QString TagString = QStringLiteral("sz:");
const QString TagExpandString = QStringLiteral("expand_sz:");
const QString TagInteger = QStringLiteral("dword:");
const QString TagBinary = QStringLiteral("hex:");

// With this day as 0, 1900-01-01 is 2.0.
const QDate DayZero(1899, 12, 30);
constexpr qint64 MsecsPerDay = 86400000;
// Both bounds are inclusive and are compared with the whole-day part alone, so 2958465.75 still
// passes as an evening on the last day.
constexpr double FirstDay = -693593.0;  // 0001-01-01
constexpr double LastDay = 2958465.0;   // 9999-12-31

// The messages show the name as the caller spelt it, not in its stored, escaped spelling.
QString DataTypeError(const QString& ident) { return QStringLiteral("'%1' のデータ型が不正です").arg(ident); }
QString ReadError(const QString& ident) { return QStringLiteral("'%1' の取得に失敗しました").arg(ident); }
QString CreateError(const QString& section) { return QStringLiteral("キー %1 の作成に失敗しました").arg(section); }
QString EraseError(const QString& section) { return QStringLiteral("キー %1 の削除に失敗しました").arg(section); }

// QSettings takes "/" as a group separator and "\" as another spelling of
// it, and drops empty names; those are escaped before a name reaches it
// ("%" escapes itself). A lone "%" stands for the empty name.
QString EncodeName(const QString& name)
{
    // This cannot clash with a name that really is "%", because that one is stored as "%25". In
    // the same way "50%/a" becomes "50%25%2Fa".
    if (name.isEmpty()) return QStringLiteral("%");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            out += u"%25";
        else if (c == u'/')
            out += u"%2F";
        else if (c == u'\\')
            out += u"%5C";
        else
            out += c;
    }
    return out;
}

QString DecodeName(const QString& stored)
{
    // Has to be tested before the loop, which would pass a lone "%" through as an ordinary
    // character.
    if (stored == u"%") return {};
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Decoding is a single pass over the stored text, so "%252F" gives "%2F" and is not
        // decoded a second time into "/".
        const QStringView rest = QStringView(stored).mid(i);
        if (rest.startsWith(u"%25")) {
            out += u'%';
            // Together with the loop's own increment this steps over the three characters of the
            // escape.
            i += 2;
        } else if (rest.startsWith(u"%2F", Qt::CaseInsensitive)) {
            out += u'/';
            i += 2;
        } else if (rest.startsWith(u"%5C", Qt::CaseInsensitive)) {
            out += u'\\';
            i += 2;
        } else {
            // A "%" that starts none of the three escapes stays as it is: "%41" is read as "%41".
            out += stored[i];
        }
    }
    return out;
}

// The stored spelling of a name among `stored` (compared without regard to case).
std::optional<QString> FindName(const QStringList& stored, const QString& name)
{
    // Names are decoded before comparing, but the raw stored spelling is returned, since that is
    // what QSettings must be asked for. If a file holds two spellings that differ only in case,
    // the first in the list wins.
    for (const QString& s : stored)
        if (DecodeName(s).compare(name, Qt::CaseInsensitive) == 0) return s;
    return std::nullopt;
}

// Looks among the groups below the current one, so it relies on no beginGroup being left open on
// `settings`.
std::optional<QString> FindGroup(QSettings& settings, const QString& section)
{
    return FindName(settings.childGroups(), section);
}

QStringList GroupKeys(QSettings& settings, const QString& group)
{
    // beginGroup and endGroup must stay paired: a batch's settings object is used by many
    // operations, and a group left open would shift each later lookup. A group that does not exist
    // yet gives an empty list, which Store depends on.
    settings.beginGroup(group);
    QStringList keys = settings.childKeys();
    settings.endGroup();
    return keys;
}

QString TagInt(qint32 value) { return TagInteger + QString::number(value); }

// Copies out the bit pattern, so the value comes back exactly, without decimal rounding: 1.5 has
// the bits 3FF8000000000000 and is stored as "hex:000000000000f83f".
QString TagDouble(double value)
{
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    // Fixes the byte order in the file whatever the byte order of the machine.
    const quint64 le = qToLittleEndian(bits);
    const QByteArray bytes(reinterpret_cast<const char*>(&le), sizeof le);
    return TagBinary + QString::fromLatin1(bytes.toHex());
}

// Needed because QByteArray::fromHex skips characters that are not hex digits instead of failing.
// Empty text passes, so a bare "hex:" is a readable value of no bytes.
bool IsHexText(QStringView text)
{
    if (text.size() % 2 != 0) return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

}  // namespace

// One value as found in the file.
struct TMyRegistryIniFile::TStored {
    TRegDataType Type = TRegDataType::rdUnknown;
    // False with a known Type means that the tag was recognised but what follows it is malformed,
    // as in "dword:abc". Text and Binary are then empty and Integer is 0.
    bool Readable = false;
    QString Text;      // rdString, rdExpandString
    qint32 Integer = 0;  // rdInteger
    QByteArray Binary;   // rdBinary

    // Does not throw on malformed text; it reports through Type and Readable, and the reading
    // methods decide between an exception and a default.
    static TStored Parse(const QVariant& raw)
    {
        TStored v;
        // A list or any other variant comes only from a hand-edited file.
        if (raw.metaType().id() != QMetaType::QString) return v;
        const QString text = raw.toString();
        const QStringView view(text);
        if (view.startsWith(TagString)) {
            v.Type = TRegDataType::rdString;
            v.Text = text.mid(TagString.size());
            v.Readable = true;
        } else if (view.startsWith(TagExpandString)) {
            v.Type = TRegDataType::rdExpandString;
            v.Text = text.mid(TagExpandString.size());
            v.Readable = true;
        } else if (view.startsWith(TagInteger)) {
            v.Type = TRegDataType::rdInteger;
            const QStringView digits = view.mid(TagInteger.size());
            bool ok = false;
            v.Integer = digits.toInt(&ok);
            // toInt accepts surrounding white space, so the extra tests are what make "dword: 5"
            // unreadable. The empty test stands before front() and back(), which need at least one
            // character. A number beyond 32 bits, such as 2147483648, fails through `ok`.
            v.Readable = ok && !digits.isEmpty() && !digits.front().isSpace() && !digits.back().isSpace();
        } else if (view.startsWith(TagBinary)) {
            v.Type = TRegDataType::rdBinary;
            const QStringView hex = view.mid(TagBinary.size());
            v.Readable = IsHexText(hex);
            if (v.Readable) v.Binary = QByteArray::fromHex(hex.toLatin1());
        } else {
            // The whole text is the value. A tag in other letter case also ends here: "DWORD:5" is
            // the string "DWORD:5".
            v.Type = TRegDataType::rdString;
            v.Text = text;
            v.Readable = true;
        }
        return v;
    }

    // Gives nullopt for another kind or any length but 8 bytes; a malformed hex value has an empty
    // Binary and so fails the length test. NaN and infinities are passed on to the caller.
    std::optional<double> AsDouble() const
    {
        if (Type != TRegDataType::rdBinary || Binary.size() != 8) return std::nullopt;
        quint64 le = 0;
        std::memcpy(&le, Binary.constData(), sizeof le);
        const quint64 bits = qFromLittleEndian(le);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// ---------------------------------------------------------------- file

QString TMyRegistryIniFile::FileNameForKey(const QString& keyPath)
{
    // Either slash separates, and empty parts are skipped, so a leading or doubled separator adds
    // nothing.
    QStringList parts = keyPath.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    // Only the first part is dropped, in any letter case; a "Software" further along stays a
    // folder.
    if (!parts.isEmpty() && parts.front().compare(u"Software", Qt::CaseInsensitive) == 0) parts.removeFirst();
    if (parts.isEmpty()) throw ERegistryException(CreateError(keyPath));
    // These parts would make the path climb or stand still instead of naming a folder below the
    // config location.
    for (const QString& p : parts)
        if (p == u"." || p == u"..") throw ERegistryException(CreateError(keyPath));
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) throw ERegistryException(CreateError(keyPath));
    return base + u'/' + parts.join(u'/') + QStringLiteral(".ini");
}

TMyRegistryIniFile::TMyRegistryIniFile(const QString& keyPath)
    : TMyRegistryIniFile(TIniFileName{FileNameForKey(keyPath)})
{
}

TMyRegistryIniFile::TMyRegistryIniFile(const TIniFileName& file) : FFileName(file.Path)
{
    // Only the folder is made here; the constructor does not create the INI file. mkpath also
    // succeeds when the folder is already there.
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) throw ERegistryException(CreateError(FFileName));
}

// Defined here because the header only declares QSettings, and destroying a unique_ptr needs the
// complete type. The same holds for TOpen's destructor.
TMyRegistryIniFile::~TMyRegistryIniFile() = default;

// A fresh QSettings per operation: its status starts clean, so a failure of
// this operation is not hidden behind an earlier one (QSettings keeps the
// first error it saw), and changes by other programs are read in.
TMyRegistryIniFile::TOpen::TOpen(std::unique_ptr<QSettings> own, QSettings* shared)
    : FOwn(std::move(own)), FSettings(shared ? shared : FOwn.get())
{
}

TMyRegistryIniFile::TOpen::~TOpen() = default;

// During a batch the result only borrows the batch's object and must not outlive it; otherwise it
// owns a fresh one. TOpen can be neither copied nor moved, so both returns build it directly in
// the caller's variable.
auto TMyRegistryIniFile::Open() const -> TOpen
{
    if (FBatch) return TOpen(nullptr, FBatch.get());
    return TOpen(OpenFresh(), nullptr);
}

// The caller owns the result: Open wraps it for one operation, while a batch keeps it until its
// outermost end.
std::unique_ptr<QSettings> TMyRegistryIniFile::OpenFresh() const
{
    auto settings = std::make_unique<QSettings>(FFileName, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError) {
        // The error belongs to loading the file (unreadable or malformed);
        // what could be read is kept, and a second object starts clean.
        settings.reset();
        settings = std::make_unique<QSettings>(FFileName, QSettings::IniFormat);
    }
    return settings;
}

void TMyRegistryIniFile::Flush(QSettings& settings, const QString& failureMessage) const
{
    // A noted message is also the mark that the batch holds something to write; without it the
    // batch ends without a sync. Only the first message is kept.
    if (FBatch) {
        // Written when the batch commits, failing as its first write would.
        if (!FBatchFailure) FBatchFailure = failureMessage;
        return;
    }
    settings.sync();
    // Only AccessError counts as a failed write. A FormatError tells of malformed content that was
    // read and does not throw.
    if (settings.status() == QSettings::AccessError) throw ERegistryException(failureMessage);
}

// Gives nullopt only when the section or the name is missing. A value that is there but malformed
// still yields a TStored, so ValueExists says true and GetData does not write a default over it.
auto TMyRegistryIniFile::Load(const QString& section, const QString& ident) const -> std::optional<TStored>
{
    const auto settings = Open();
    const auto group = FindGroup(*settings, section);
    if (!group) return std::nullopt;
    const auto key = FindName(GroupKeys(*settings, *group), ident);
    if (!key) return std::nullopt;
    // Both parts are stored spellings, in which a slash belonging to a name is escaped, so the "/"
    // added here is the only separator.
    return TStored::Parse(settings->value(*group + u'/' + *key));
}

void TMyRegistryIniFile::Store(const QString& section, const QString& ident, const QString& tagged)
{
    const auto settings = Open();
    // An existing spelling is reused: writing to "state" when the file has "State" changes the old
    // section instead of adding a second one. Only a new name is encoded.
    const QString group = FindGroup(*settings, section).value_or(EncodeName(section));
    const QString key = FindName(GroupKeys(*settings, group), ident).value_or(EncodeName(ident));
    settings->setValue(group + u'/' + key, tagged);
    Flush(*settings, CreateError(section));
}

// ---------------------------------------------------------------- plain reads

QString TMyRegistryIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    const auto v = Load(section, ident);
    if (!v) return defaultValue;
    if (v->Type != TRegDataType::rdString && v->Type != TRegDataType::rdExpandString) {
        // A value of no known kind cannot be read at all; one of a known but unsuitable kind gives
        // the data type message. A malformed "dword:" value asked for as a string gets the latter,
        // since only its kind is looked at.
        if (v->Type == TRegDataType::rdUnknown) throw ERegistryException(ReadError(ident));
        throw ERegistryException(DataTypeError(ident));
    }
    return v->Text;
}

qint32 TMyRegistryIniFile::ReadInteger(const QString& section, const QString& ident, qint32 defaultValue)
{
    const auto v = Load(section, ident);
    if (!v) return defaultValue;
    switch (v->Type) {
    // Strings are accepted because WriteBool stores "1" or "0" as text and untagged lines count as
    // strings. Text that does not convert falls back quietly, whereas a malformed dword raises.
    case TRegDataType::rdString: {
        bool ok = false;
        const qint32 value = v->Text.toInt(&ok);
        return ok ? value : defaultValue;
    }
    case TRegDataType::rdInteger:
        if (!v->Readable) throw ERegistryException(ReadError(ident));
        return v->Integer;
    case TRegDataType::rdUnknown:
        throw ERegistryException(ReadError(ident));
    // Reached by rdExpandString and rdBinary.
    default:
        throw ERegistryException(DataTypeError(ident));
    }
}

bool TMyRegistryIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TMyRegistryIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    const auto v = Load(section, ident);
    if (!v) return defaultValue;
    // Malformed hex is a read failure, while well-formed hex of another length than 8 bytes is a
    // wrong kind. Strings are not converted, so "sz:1.5" raises too.
    if (v->Type == TRegDataType::rdUnknown || (v->Type == TRegDataType::rdBinary && !v->Readable))
        throw ERegistryException(ReadError(ident));
    const auto value = v->AsDouble();
    if (!value) throw ERegistryException(DataTypeError(ident));
    return *value;
}

QDateTime TMyRegistryIniFile::ReadDateTime(const QString& section, const QString& ident,
                                           const QDateTime& defaultValue)
{
    // Settled first because `defaultValue` cannot be handed to ReadFloat as a double without loss:
    // an invalid date-time, for one, would come back as day 0.
    if (!ValueExists(section, ident)) return defaultValue;
    const auto value = RegDoubleToDateTime(ReadFloat(section, ident, 0.0));
    if (!value) throw ERegistryException(ReadError(ident));
    return *value;
}

// Tells the kind by the tag alone: a malformed dword still reports rdInteger.
TRegDataType TMyRegistryIniFile::GetDataType(const QString& section, const QString& ident)
{
    const auto v = Load(section, ident);
    return v ? v->Type : TRegDataType::rdUnknown;
}

// ---------------------------------------------------------------- plain writes

void TMyRegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    // The tag goes in front even of text that looks tagged: "dword:5" is stored as "sz:dword:5"
    // and read back unchanged.
    Store(section, ident, TagString + value);
}

void TMyRegistryIniFile::WriteInteger(const QString& section, const QString& ident, qint32 value)
{
    // Untagged lines count as rdString as well, and gain the "sz:" tag when rewritten this way.
    // Any other kind, or a missing value, becomes a dword.
    if (GetDataType(section, ident) == TRegDataType::rdString)
        WriteString(section, ident, QString::number(value));
    else
        Store(section, ident, TagInt(value));
}

void TMyRegistryIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMyRegistryIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    Store(section, ident, TagDouble(value));
}

void TMyRegistryIniFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value)
{
    // An invalid date-time is stored as 0.0 and so reads back as 1899-12-30 00:00, not as invalid.
    WriteFloat(section, ident, DateTimeToRegDouble(value));
}

// ---------------------------------------------------------------- sections

bool TMyRegistryIniFile::SectionExists(const QString& section)
{
    const auto settings = Open();
    // QSettings knows groups only through their keys, so a section disappears together with its
    // last value.
    return FindGroup(*settings, section).has_value();
}

bool TMyRegistryIniFile::ValueExists(const QString& section, const QString& ident)
{
    return Load(section, ident).has_value();
}

QStringList TMyRegistryIniFile::ReadSections()
{
    const auto settings = Open();
    QStringList names;
    for (const QString& g : settings->childGroups()) names.append(DecodeName(g));
    return names;
}

QStringList TMyRegistryIniFile::ReadSection(const QString& section)
{
    const auto settings = Open();
    const auto group = FindGroup(*settings, section);
    QStringList names;
    if (group)
        for (const QString& k : GroupKeys(*settings, *group)) names.append(DecodeName(k));
    return names;
}

void TMyRegistryIniFile::EraseSection(const QString& section)
{
    const auto settings = Open();
    const auto group = FindGroup(*settings, section);
    if (!group) return;
    // QSettings::remove with an empty name would clear everything. That cannot arise here, since
    // the name was found in the file and an empty section is spelt "%".
    settings->remove(*group);
    Flush(*settings, EraseError(section));
}

void TMyRegistryIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const auto settings = Open();
    const auto group = FindGroup(*settings, section);
    if (!group) return;
    const auto key = FindName(GroupKeys(*settings, *group), ident);
    if (!key) return;
    settings->remove(*group + u'/' + *key);
    Flush(*settings, EraseError(section));
}

void TMyRegistryIniFile::UpdateFile()
{
    const auto settings = Open();
    // During a batch this marks the batch as having something to write, so its end will sync even
    // if no value was set.
    Flush(*settings, CreateError(FFileName));
}

// ---------------------------------------------------------------- typed accessors

QString TMyRegistryIniFile::GetData(const QString& inSection, const QString& inIdent, const QString& inDefault)
{
    // Only a missing value is replaced by the default; one of the wrong kind raises from
    // ReadString and stays in the file. If writing the default fails, the exception leaves instead
    // of the default being returned.
    if (!ValueExists(inSection, inIdent)) {
        WriteString(inSection, inIdent, inDefault);
        return inDefault;
    }
    return ReadString(inSection, inIdent, inDefault);
}

// Without this overload a string literal would choose the bool one, because pointer to bool is a
// standard conversion and ranks above building a QString.
QString TMyRegistryIniFile::GetData(const QString& inSection, const QString& inIdent, const char* inDefault)
{
    return GetData(inSection, inIdent, QString::fromUtf8(inDefault));
}

qint32 TMyRegistryIniFile::GetData(const QString& inSection, const QString& inIdent, qint32 inDefault)
{
    if (!ValueExists(inSection, inIdent)) {
        // Goes straight to Store: the value is known to be missing, so there is no string kind for
        // WriteInteger to preserve.
        Store(inSection, inIdent, TagInt(inDefault));
        return inDefault;
    }
    return ReadInteger(inSection, inIdent, inDefault);
}

QDateTime TMyRegistryIniFile::GetDate(const QString& inSection, const QString& inIdent, const QDateTime& inDefault)
{
    if (!ValueExists(inSection, inIdent)) {
        WriteDateTime(inSection, inIdent, inDefault);
        return inDefault;
    }
    return ReadDateTime(inSection, inIdent, inDefault);
}

double TMyRegistryIniFile::GetData(const QString& inSection, const QString& inIdent, double inDefault)
{
    if (!ValueExists(inSection, inIdent)) {
        WriteFloat(inSection, inIdent, inDefault);
        return inDefault;
    }
    return ReadFloat(inSection, inIdent, inDefault);
}

bool TMyRegistryIniFile::GetData(const QString& inSection, const QString& inIdent, bool inDefault)
{
    if (!ValueExists(inSection, inIdent)) {
        WriteBool(inSection, inIdent, inDefault);
        return inDefault;
    }
    return ReadBool(inSection, inIdent, inDefault);
}

void TMyRegistryIniFile::SetData(const QString& inSection, const QString& inIdent, const QString& inValue)
{
    WriteString(inSection, inIdent, inValue);
}

void TMyRegistryIniFile::SetData(const QString& inSection, const QString& inIdent, const char* inValue)
{
    WriteString(inSection, inIdent, QString::fromUtf8(inValue));
}

void TMyRegistryIniFile::SetData(const QString& inSection, const QString& inIdent, qint32 inValue)
{
    WriteInteger(inSection, inIdent, inValue);
}

void TMyRegistryIniFile::SetDate(const QString& inSection, const QString& inIdent, const QDateTime& inValue)
{
    WriteDateTime(inSection, inIdent, inValue);
}

void TMyRegistryIniFile::SetData(const QString& inSection, const QString& inIdent, double inValue)
{
    WriteFloat(inSection, inIdent, inValue);
}

void TMyRegistryIniFile::SetData(const QString& inSection, const QString& inIdent, bool inValue)
{
    WriteBool(inSection, inIdent, inValue);
}

int TMyRegistryIniFile::SectionKeyCount(const QString& inSection) { return int(ReadSection(inSection).size()); }

void TMyRegistryIniFile::DeleteSection(const QString& inSection) { EraseSection(inSection); }

// ---------------------------------------------------------------- batches

TRegistryWriteBatch::TRegistryWriteBatch(TMyRegistryIniFile& store) : FStore(store)
{
    // Only the outermost batch opens settings; inner ones just raise the depth and share them.
    if (FStore.FBatchDepth++ == 0) {
        FStore.FBatch = FStore.OpenFresh();
        FStore.FBatchFailure.reset();
    }
}

TRegistryWriteBatch::~TRegistryWriteBatch()
{
    if (FEnded) return;
    // A destructor must not let an exception out, as that would end the program.
    try {
        end();
    } catch (const ERegistryException&) {
        // Left by an exception already on its way; this one would hide it.
    }
}

// In an inner batch this writes nothing and cannot report a write failure; that surfaces at the
// outermost end.
void TRegistryWriteBatch::Commit() { end(); }

void TRegistryWriteBatch::end()
{
    if (FEnded) return;
    // Set before anything can throw, so that the destructor running after a failed Commit does not
    // lower the depth a second time.
    FEnded = true;
    if (--FStore.FBatchDepth > 0) return;
    // Taken out of the store before syncing, so the store is back to single operations even if the
    // write below throws.
    const std::unique_ptr<QSettings> settings = std::move(FStore.FBatch);
    // exchange is used because moving from an optional leaves it holding a value, which would look
    // like a pending write.
    const std::optional<QString> failure = std::exchange(FStore.FBatchFailure, std::nullopt);
    if (!failure) return;  // nothing was written
    settings->sync();
    if (settings->status() == QSettings::AccessError) throw ERegistryException(*failure);
}

// ---------------------------------------------------------------- date-time

double DateTimeToRegDouble(const QDateTime& value)
{
    if (!value.isValid()) return 0.0;
    // Takes date and time as the value shows them; its time zone is not stored, and the reverse
    // builds a local date-time.
    const qint64 days = DayZero.daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(MsecsPerDay);
    // 1899-12-29 06:00 has days -1 and fraction 0.25, giving -1 - 0.25 = -1.25; adding would give
    // -0.75, which belongs to day 0.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

std::optional<QDateTime> RegDoubleToDateTime(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    double whole = 0;
    // Both parts carry the sign of the value: -1.25 splits into -1 and -0.25. The absolute
    // fraction then gives 0.25 * 86400000 = 21600000 ms, which is 06:00.
    const double fraction = std::modf(value, &whole);
    // Must come before the cast, since converting a double outside the range of qint64 is
    // undefined.
    if (whole < FirstDay || whole > LastDay) return std::nullopt;
    qint64 days = qint64(whole);
    qint64 msecs = std::llround(std::fabs(fraction) * double(MsecsPerDay));
    // A fraction of 0.999999999999 rounds to 86400000 ms, which is no valid time of day, so it
    // becomes 00:00 of the following day.
    if (msecs >= MsecsPerDay) {  // rounded up to the next midnight
        msecs = 0;
        ++days;
    }
    return QDateTime(DayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

/*
 * Keeps typed settings as text in the rows of a client dataset. The GetData overloads find a row
 * with ValueExists and ReadValue and create it when missing; that creation and the SetData
 * overloads go through WriteValue. WriteValue posts one row and, when saving at once is on, calls
 * SaveExecute, which sends the pending changes to the provider inside the owner's transaction. The
 * methods share the dataset's cursor: a search places it and the edit or delete that follows acts
 * on that row, so nothing may move it in between.
 */
#include "DBIniFile.h"

#include "DataFormat.h"
#include "Exceptions.h"
#include "Provider.h"

#include <cctype>
#include <limits>

using namespace zk::ds;

namespace {
const QString kSection = QStringLiteral("SECTION");
const QString kIdent = QStringLiteral("IDENT");
const QString kSetValue = QStringLiteral("SETVALUE");
// Names both key fields for one search; the value lists passed with it must keep this order,
// section first.
const QString kKey = QStringLiteral("SECTION;IDENT");
}  // namespace

TDBIniFile::TDBIniFile(TClientDataSet* DataSet, TProcedure StartTransaction, TProcedure Commit, TProcedure RollBack)
    : FDataSet(DataSet), FStartTransaction(std::move(StartTransaction)), FCommit(std::move(Commit)),
      FRollBack(std::move(RollBack))
{
}

TDBIniFile::~TDBIniFile()
{
    FDataSet = nullptr;
}

TClientDataSet& TDBIniFile::Data() const
{
    // The methods reach the dataset through here, so a missing one raises an exception instead of
    // a null access.
    if (!FDataSet) throw zk::EAssertionFailed(QStringLiteral("設定の保存先（データセット）がありません"));
    return *FDataSet;
}

void TDBIniFile::OpenIfProvided()
{
    TClientDataSet& ds = Data();
    // A dataset without a provider is left as it is; there is nothing to fill it from.
    if (ds.HasProvider() && !ds.Active()) ds.Open();
}

// ---------------------------------------------------------------- encodings

QString TDBIniFile::IntegerText(qint32 value)
{
    return QString::number(value);
}

QString TDBIniFile::DoubleText(double value)
{
    // Fifteen digits keep 0.1 as "0.1", where seventeen would show 0.10000000000000001. The
    // separator has to be the one ReadDouble uses.
    return FloatToStrGeneral(value, 15, DataSetFormatSettings().DecimalSeparator);
}

QString TDBIniFile::BooleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<qint32> TDBIniFile::ReadInteger(const QString& text)
{
    // Leading blanks are allowed, trailing ones are not; "$1F" and "0x1F" are hexadecimal.
    QStringView t(text);
    while (!t.isEmpty() && t.front().isSpace()) t = t.mid(1);
    // The sign is taken before the base prefix, so "-$10" reads as -16.
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    // Catches blank text and a sign or prefix with nothing after it, such as "-" or "$".
    if (t.isEmpty()) return std::nullopt;
    // Checked by hand because toLongLong accepts a sign of its own: "--5" would otherwise pass and
    // come out as 5.
    for (QChar c : t)
        if (base == 10 ? !c.isDigit() || c.unicode() > 0x7f : !std::isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return std::nullopt;
    bool ok = false;
    // Parsed in 64 bits, so a value just outside the 32-bit range is still exact when the range is
    // tested.
    const qint64 v = t.toLongLong(&ok, base);
    if (!ok) return std::nullopt;
    const qint64 signedValue = negative ? -v : v;
    // "$FFFFFFFF" gives -1 this way. With a minus sign the pattern rule does not apply, and
    // "-$FFFFFFFF" fails the range test below.
    if (base == 16 && !negative && v > std::numeric_limits<qint32>::max() && v <= 0xFFFFFFFFLL)
        return qint32(quint32(v));  // eight hex digits are a 32-bit pattern
    // Tested after the sign is applied, so "-2147483648" is accepted while "2147483648" is not.
    if (signedValue < std::numeric_limits<qint32>::min() || signedValue > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(signedValue);
}

std::optional<double> TDBIniFile::ReadDouble(const QString& text)
{
    return TryTextToFloat(text, DataSetFormatSettings().DecimalSeparator);
}

std::optional<bool> TDBIniFile::ReadBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    // Tried only after both words fail, so "2" reads as True, while a word such as "yes" gives no
    // value.
    if (const auto d = ReadDouble(t)) return *d != 0;
    return std::nullopt;
}

// ---------------------------------------------------------------- rows

bool TDBIniFile::ValueExists(const QString& inSection, const QString& inIdent)
{
    OpenIfProvided();
    return Data().Locate(kKey, QVariantList{inSection, inIdent});
}

std::optional<QString> TDBIniFile::ReadValue(const QString& inSection, const QString& inIdent)
{
    OpenIfProvided();
    const QVariant v = Data().Lookup(kKey, QVariantList{inSection, inIdent}, kSetValue);
    // A missing row and a NULL value look the same here, so callers that must tell them apart ask
    // ValueExists first.
    if (IsNullValue(v)) return std::nullopt;
    return v.toString();
}

void TDBIniFile::WriteValue(const QString& inSection, const QString& inIdent, const QString& inText)
{
    TClientDataSet& ds = Data();
    // The search also opens the dataset if needed and leaves the cursor on the row found, which is
    // the one Edit changes.
    if (ValueExists(inSection, inIdent)) ds.Edit();
    else ds.Append();
    try {
        ds.FieldByName(kSection).SetAsString(inSection);
        ds.FieldByName(kIdent).SetAsString(inIdent);
        ds.FieldByName(kSetValue).SetAsString(inText);
        ds.Post();
    } catch (...) {
        // Drops the half-written row so the dataset is not left in edit mode, then lets the caller
        // see the error.
        ds.Cancel();
        throw;
    }
    // Stands outside the try block: when saving fails, the row is already posted and stays
    // pending.
    if (FImmediatelySave) SaveExecute();
}

QString TDBIniFile::GetData(const QString& inSection, const QString& inIdent, const QString& inDefault)
{
    QString result = inDefault;
    if (ValueExists(inSection, inIdent)) {
        // A row holding NULL yields the default but is not rewritten, unlike a missing row.
        if (const auto v = ReadValue(inSection, inIdent)) result = *v;
    } else {
        WriteValue(inSection, inIdent, inDefault);
    }
    return result;
}

// Without this overload a string literal would pick the bool version, since C++ prefers the
// built-in conversion from pointer to bool over building a QString.
QString TDBIniFile::GetData(const QString& inSection, const QString& inIdent, const char* inDefault)
{
    return GetData(inSection, inIdent, QString::fromUtf8(inDefault));
}

template <typename T, typename Read, typename Text>
T TDBIniFile::GetTyped(const QString& inSection, const QString& inIdent, T inDefault, Read read, Text text)
{
    if (!ValueExists(inSection, inIdent)) {
        WriteValue(inSection, inIdent, text(inDefault));
        return inDefault;
    }
    // NULL is passed on as empty text, which ReadInteger, for one, refuses, so the default is
    // returned and the row stays untouched.
    const auto value = read(ReadValue(inSection, inIdent).value_or(QString()));
    return value ? *value : inDefault;
}

qint32 TDBIniFile::GetData(const QString& inSection, const QString& inIdent, qint32 inDefault)
{
    return GetTyped(inSection, inIdent, inDefault, &ReadInteger, &IntegerText);
}

double TDBIniFile::GetData(const QString& inSection, const QString& inIdent, double inDefault)
{
    return GetTyped(inSection, inIdent, inDefault, &ReadDouble, &DoubleText);
}

bool TDBIniFile::GetData(const QString& inSection, const QString& inIdent, bool inDefault)
{
    return GetTyped(inSection, inIdent, inDefault, &ReadBoolean, &BooleanText);
}

void TDBIniFile::SetData(const QString& inSection, const QString& inIdent, const QString& inValue)
{
    WriteValue(inSection, inIdent, inValue);
}

// Keeps string literals away from the bool overload, as in GetData.
void TDBIniFile::SetData(const QString& inSection, const QString& inIdent, const char* inValue)
{
    WriteValue(inSection, inIdent, QString::fromUtf8(inValue));
}

void TDBIniFile::SetData(const QString& inSection, const QString& inIdent, qint32 inValue)
{
    WriteValue(inSection, inIdent, IntegerText(inValue));
}

void TDBIniFile::SetData(const QString& inSection, const QString& inIdent, double inValue)
{
    WriteValue(inSection, inIdent, DoubleText(inValue));
}

void TDBIniFile::SetData(const QString& inSection, const QString& inIdent, bool inValue)
{
    WriteValue(inSection, inIdent, BooleanText(inValue));
}

void TDBIniFile::DeleteKey(const QString& inSection, const QString& inIdent)
{
    TClientDataSet& ds = Data();
    // Searches directly instead of through ValueExists, so it does not open the dataset. The row
    // found becomes the current one, which Delete removes.
    if (!ds.Locate(kKey, QVariantList{inSection, inIdent})) return;
    ds.Delete();
    if (FImmediatelySave) SaveExecute();
}

int TDBIniFile::SectionKeyCount(const QString& inSection)
{
    TClientDataSet& ds = Data();
    // Takes the filter off on each way out, exceptions included. Errors are swallowed because one
    // leaving a destructor would end the program.
    struct Unfilter {
        TClientDataSet& ds;
        ~Unfilter()
        {
            try {
                ds.SetFiltered(false);
                ds.SetFilter({});
            } catch (...) {
            }
        }
    } unfilter{ds};
    // The section is captured by value, because the dataset keeps the filter beyond this
    // statement.
    ds.SetFilter([inSection](const TRecordRef& r) { return r.Value(kSection).toString() == inSection; });
    ds.SetFiltered(true);
    OpenIfProvided();
    // The count is read before unfilter is destroyed, so the filter is still in place.
    return ds.RecordCount();
}

bool TDBIniFile::Modified() const
{
    return Data().ChangeCount() > 0;
}

void TDBIniFile::SaveExecute()
{
    TClientDataSet& ds = Data();
    if (!ds.HasProvider() || !ds.Active()) return;
    ds.CheckBrowseMode();
    // With nothing pending no transaction is started at all.
    if (ds.ChangeCount() <= 0) return;
    // Stands before the try block: if starting fails, there is nothing to roll back.
    if (FStartTransaction) FStartTransaction();
    try {
        TDeltaDataSet delta = ds.Delta();
        ds.Provider()->ApplyUpdates(delta, 0);
        // A failed commit is handled like a failed row: it rolls back, and the change log is not
        // merged.
        if (FCommit) FCommit();
    } catch (...) {
        if (FRollBack) {
            try {
                FRollBack();
            } catch (...) {
                // The save's own failure is the one to report.
            }
        }
        throw;
    }
    // Only what the book now holds leaves the change log.
    ds.MergeChangeLog();
}

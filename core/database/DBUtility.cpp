/*
 * Writes the changed rows of a client dataset to their table through a provider and turns what
 * goes wrong into messages for the user. DeltaApplyUpdates lends the provider its own handlers for
 * the length of one apply. Modified rows are left to the provider, deleted rows become an UPDATE
 * that sets DELETED, and inserted rows go either way, depending on UpdateOrInsert. The two
 * statements built here share FApplySql and the user name and time stored at the start of the
 * call. Failures pass through RaiseUpdateError, whose texts UpdateErrorMessage and ShowUpdateError
 * can then show.
 */
#include "DBUtility.h"

#include "DataFormat.h"
#include "Exceptions.h"
#include "FbError.h"
#include "Prompt.h"

#include <QRegularExpression>

using namespace zk::ds;

namespace {

// Fields whose change alone does not make a line "changed": its display
// position, its line number and its stamps.
bool isBookkeeping(const QString& name)
{
    for (const char* n : {"RecPos", "GYONO", "UPDATEUSER", "UPDATETIME"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The two stamps are kept out of the key loop of ApplySoftDelete, even when DoBeforeUpdateRecord
// has given them pfInKey. There the plain names already stand for the new stamps in the SET part,
// so the old ones need their own parameters and a NULL case.
bool isAudit(const QString& name)
{
    return name.compare(QLatin1String("UPDATEUSER"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("UPDATETIME"), Qt::CaseInsensitive) == 0;
}

// Names written into statement text come from the program's own field
// definitions; anything but a plain name is refused.
const QString& checkedName(const QString& name)
{
    // One letter and up to 62 further characters, so 63 at the longest.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw zk::EAssertionFailed(QStringLiteral("名前に使えない文字があります: %1").arg(name));
    return name;
}

QString messageOf(const std::exception& e)
{
    if (const auto* z = dynamic_cast<const zk::Exception*>(&e)) return z->message();
    return QString::fromUtf8(e.what());
}

// Puts the statement object back as the data module left it, however the
// write ends.
class ApplySqlScope {
public:
    // Remembers only paramCheck; the statement text is cleared at the end, not restored.
    explicit ApplySqlScope(zk::db::Query& q) : m_q(q), m_paramCheck(q.paramCheck()) {}
    ~ApplySqlScope()
    {
        // An exception leaving a destructor ends the program, and this one may run while a failed
        // write is already unwinding, so errors of the cleanup are swallowed and the first error
        // reaches the caller.
        try {
            m_q.setSql(QString());
            m_q.setParamCheck(m_paramCheck);
        } catch (...) {
        }
    }

private:
    zk::db::Query& m_q;
    bool m_paramCheck;
};

// Field types that cannot be bound as one plain value, and auto-increment fields, stay out of the
// insert. A type not listed here counts as writable.
bool writable(TFieldType t)
{
    switch (t) {
    case TFieldType::ftAutoInc:
    case TFieldType::ftCursor:
    case TFieldType::ftADT:
    case TFieldType::ftArray:
    case TFieldType::ftReference:
    case TFieldType::ftDataSet:
        return false;
    default:
        return true;
    }
}

}  // namespace

TDBUtility::TDBUtility(zk::db::Query& applySql)
    : FApplySql(applySql), FUpdateTime(QDateTime::currentDateTime())
{
}

bool TDBUtility::IsRecordModified(TClientDataSet& DataSet)
{
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        const TField& f = DataSet.Fields(i);
        // Fields that are not stored are passed over, so a recalculated display value does not
        // make the row count as modified.
        if (!f.IsStored() || isBookkeeping(f.FieldName())) continue;
        if (!SameValue(f.Value(), f.OldValue())) return true;
    }
    return false;
}

bool TDBUtility::IsDeltaRecordChanged(const TDeltaDataSet& Delta)
{
    for (int i = 0; i < Delta.FieldCount(); ++i) {
        const TDeltaField& f = Delta.Fields(i);
        // A delta field without a new value was not touched by the edit, so it is skipped before
        // the values are compared.
        if (isBookkeeping(f.FieldName()) || !f.HasNewValue()) continue;
        if (!SameValue(f.NewValue(), f.OldValue())) return true;
    }
    return false;
}

// Fields are paired by name; a delta field unknown to the reference dataset keeps the flags it
// has. MakeUpdateOrInsertSql and ApplySoftDelete choose their columns and keys by these flags.
void TDBUtility::CopyProviderFlags(TDeltaDataSet& Delta, const TClientDataSet& Reference)
{
    for (int i = 0; i < Delta.FieldCount(); ++i) {
        TDeltaField& f = Delta.Fields(i);
        if (const TField* r = Reference.FindField(f.FieldName())) f.SetProviderFlags(r->ProviderFlags());
    }
}

// Builds the statement and fills Values in step with it: the n-th "?" belongs to the n-th value.
// Fields DATANO and GYONO give the columns "DATANO", "GYONO" and the marks ?, ?. There is no
// MATCHING clause, so Firebird looks for an existing row by the table's primary key, whose columns
// must therefore be among those written.
QString TDBUtility::MakeUpdateOrInsertSql(const TDeltaDataSet& Delta, QStringView TableName, QVariantList& Values)
{
    QString columns, marks;
    Values.clear();
    for (int i = 0; i < Delta.FieldCount(); ++i) {
        const TDeltaField& f = Delta.Fields(i);
        const TProviderFlags fl = f.ProviderFlags();
        if (!fl.has(pfInUpdate) || f.ReadOnly() || f.FieldKind() != TFieldKind::fkData || fl.has(pfHidden) ||
            !writable(f.DataType()) || f.Tag() == 1 || !f.HasNewValue())
            continue;
        // The name is written as a quoted identifier, which Firebird compares with case, so Origin
        // must be spelled as in the schema. A quote inside it is doubled: A"B becomes "A""B".
        QString origin = f.Origin();
        origin.replace(u'"', QStringLiteral("\"\""));
        columns += u'"' + origin + QStringLiteral("\", ");
        marks += QStringLiteral("?, ");
        Values << f.NewValue();
    }
    if (Values.isEmpty())
        throw EUpdateError(QStringLiteral("%1: 書き込む項目がありません").arg(TableName.toString()));
    // Removes the ", " left behind the last column and the last mark. The check above guarantees
    // that there is one.
    columns.chop(2);
    marks.chop(2);
    return QStringLiteral("update or insert into ") + TableName.toString() + QStringLiteral("\n  (") + columns +
           QStringLiteral(")\nvalues\n  (") + marks + u')';
}

void TDBUtility::ApplyUpdateOrInsert(const TDeltaDataSet& DeltaDS)
{
    ApplySqlScope scope(FApplySql);
    // Set before the text, because the statement uses positional "?" marks and its parameters are
    // reached by index, not by name.
    FApplySql.setParamCheck(false);
    FApplySql.clearParams();
    QVariantList values;
    FApplySql.setSql(MakeUpdateOrInsertSql(DeltaDS, TableName(FTableKind), values));
    FApplySql.prepare();
    for (qsizetype i = 0; i < values.size(); ++i) FApplySql.param(int(i)).setValue(values[i]);
    const uint64_t rows = FApplySql.execute();
    FApplySql.unprepare();
    // RaiseUpdateError looks for this very text and turns it into the conflict message.
    if (rows != 1) throw EUpdateError(RecordChangedMessage());
}

// Marks the row as deleted instead of removing it. The row is found by the old key values together
// with the old stamps, so a row another user has stamped since it was read matches nothing and
// ends in the error below. With the keys DATANO and GYONO and both stamps set, the condition reads
// DATANO = :DATANO AND GYONO = :GYONO AND UPDATEUSER = :UPDATEUSER_OLD AND UPDATETIME =
// :UPDATETIME_OLD.
void TDBUtility::ApplySoftDelete(const TDeltaDataSet& DeltaDS)
{
    ApplySqlScope scope(FApplySql);
    const QString table = TableName(FTableKind).toString();
    QStringList lines{QStringLiteral("UPDATE"),
                      QStringLiteral("     ") + table,
                      QStringLiteral("SET"),
                      QStringLiteral("     DELETED = True"),
                      QStringLiteral("   , UPDATEUSER = :UPDATEUSER"),
                      QStringLiteral("   , UPDATETIME = :UPDATETIME"),
                      QStringLiteral("WHERE")};
    std::vector<const TDeltaField*> keys;
    for (int i = 0; i < DeltaDS.FieldCount(); ++i) {
        const TDeltaField& f = DeltaDS.Fields(i);
        if (!f.ProviderFlags().has(pfInKey) || isAudit(f.FieldName())) continue;
        const QString& name = checkedName(f.FieldName());
        // Tested before the field is added to keys, so only the first condition goes without AND.
        lines << (keys.empty() ? QStringLiteral("     %1 = :%1").arg(name) : QStringLiteral(" AND %1 = :%1").arg(name));
        keys.push_back(&f);
    }
    // The stamps alone do not identify a row, since rows written in one save share the same user
    // and time.
    if (keys.empty()) throw EUpdateError(QStringLiteral("%1: 削除する行を特定する項目（キー）がありません").arg(table));
    const TDeltaField* user = DeltaDS.FindField(QStringLiteral("UPDATEUSER"));
    const TDeltaField* time = DeltaDS.FindField(QStringLiteral("UPDATETIME"));
    const QVariant oldUser = user ? user->OldValue() : QVariant();
    const QVariant oldTime = time ? time->OldValue() : QVariant();
    // A row that never got a stamp is found by the missing stamp (= NULL matches nothing).
    lines << (IsNullValue(oldUser) ? QStringLiteral(" AND UPDATEUSER IS NULL")
                                   : QStringLiteral(" AND UPDATEUSER = :UPDATEUSER_OLD"));
    lines << (IsNullValue(oldTime) ? QStringLiteral(" AND UPDATETIME IS NULL")
                                   : QStringLiteral(" AND UPDATETIME = :UPDATETIME_OLD"));
    FApplySql.setParamCheck(true);
    FApplySql.setSql(lines.join(u'\n'));
    FApplySql.prepare();
    FApplySql.param(QStringLiteral("UPDATEUSER")).setString(FLogonUserName);
    FApplySql.param(QStringLiteral("UPDATETIME")).setDateTime(FUpdateTime);
    // The old value is bound, because the table still holds the key as it was read.
    for (const TDeltaField* k : keys) FApplySql.param(k->FieldName()).setValue(k->OldValue());
    // Must mirror the choice made for the text above: with IS NULL the statement has no such
    // parameter to bind.
    if (!IsNullValue(oldUser))
        FApplySql.param(QStringLiteral("UPDATEUSER_OLD")).setString(ConvertToFieldType(oldUser, TFieldType::ftString).toString());
    if (!IsNullValue(oldTime))
        FApplySql.param(QStringLiteral("UPDATETIME_OLD"))
            .setDateTime(ConvertToFieldType(oldTime, TFieldType::ftDateTime).toDateTime());
    const uint64_t rows = FApplySql.execute();
    FApplySql.unprepare();
    if (rows != 1) throw EUpdateError(RecordChangedMessage());
}

// Applied tells the provider whether the row has been written here (true) or is still its own to
// write (false).
void TDBUtility::DoBeforeUpdateRecord(TDeltaDataSet& DeltaDS, TUpdateKind UpdateKind, bool& Applied)
{
    TDeltaField* user = DeltaDS.FindField(QStringLiteral("UPDATEUSER"));
    TDeltaField* time = DeltaDS.FindField(QStringLiteral("UPDATETIME"));
    if (FOmitGyoNo)
        for (TDeltaField* f : {user, time})
            if (f) f->SetProviderFlags(f->ProviderFlags() | pfInKey);
    switch (UpdateKind) {
    case TUpdateKind::ukModify:
        // A row in which only its position, line number or stamps changed is written without
        // comparing the old stamps. If GYONO goes from 3 to 4 and nothing else changes, both
        // stamps lose pfInKey again; a changed content field keeps them in the key.
        if (FOmitGyoNo && !IsDeltaRecordChanged(DeltaDS))
            for (TDeltaField* f : {user, time})
                if (f) f->SetProviderFlags(f->ProviderFlags().without(pfInKey));
        Applied = false;
        return;
    case TUpdateKind::ukInsert:
        // New rows carry temporary negative numbers until they are numbered from the generator.
        if (const TDeltaField* dataNo = DeltaDS.FindField(QStringLiteral("DATANO")); dataNo && dataNo->AsInteger() <= 0)
            throw zk::Exception(QStringLiteral("DATANO <= 0"));
        if (!FUpdateOrInsert) {
            Applied = false;
            return;
        }
        ApplyUpdateOrInsert(DeltaDS);
        Applied = true;
        return;
    case TUpdateKind::ukDelete:
        ApplySoftDelete(DeltaDS);
        Applied = true;
        return;
    }
}

void TDBUtility::DeltaApplyUpdates(TTableNo TableKind, TClientDataSet& DataSet, bool UpdateOrInsert,
                                   const QDateTime& UpdateTime, const QString& LogonUserName,
                                   TDataSetProvider& Provider)
{
    // Stored ahead of the early returns, so they are replaced even when there is nothing to apply.
    FLogonUserName = LogonUserName;
    FUpdateTime = UpdateTime;
    if (!DataSet.Active()) return;
    // Ends an edit still open in the dataset, so that ChangeCount below takes it into account.
    DataSet.CheckBrowseMode();
    if (DataSet.ChangeCount() <= 0) return;
    FTableKind = TableKind;
    FReferDataSet = &DataSet;
    FUpdateOrInsert = UpdateOrInsert;

    // The provider's own handlers come back when the apply ends.
    struct Hooks {
        // Has to stay the first member: members are initialized in the order of declaration, and
        // the three below read the handlers through p.
        TDataSetProvider& p;
        decltype(p.BeforeUpdateRecord) before = std::move(p.BeforeUpdateRecord);
        decltype(p.OnUpdateData) data = std::move(p.OnUpdateData);
        decltype(p.OnUpdateError) error = std::move(p.OnUpdateError);
        // Runs on an exception too, which is the usual end of a failed row, and so also takes away
        // the handlers below that hold this object's pointer.
        ~Hooks()
        {
            p.BeforeUpdateRecord = std::move(before);
            p.OnUpdateData = std::move(data);
            p.OnUpdateError = std::move(error);
        }
    } hooks{Provider};
    Provider.BeforeUpdateRecord = [this](TDeltaDataSet& d, TUpdateKind k, bool& applied) {
        DoBeforeUpdateRecord(d, k, applied);
    };
    Provider.OnUpdateData = [this](TDeltaDataSet& d) { CopyProviderFlags(d, *FReferDataSet); };
    // RaiseUpdateError throws on every path, so the handler never returns a response to the
    // provider.
    Provider.OnUpdateError = [](TDeltaDataSet&, const zk::Exception& e, TUpdateKind, TResolverResponse&) {
        RaiseUpdateError(e);
    };
    TDeltaDataSet delta = DataSet.Delta();
    Provider.ApplyUpdates(delta, 0);
}

// ---------------------------------------------------------------- messages

QString UpdateConflictMessage()
{
    return QStringLiteral("レコードが見つからないか，またはほかのユーザーによって変更されました。\r\n"
                          "画面をリフレッシュしてやり直してください。");
}

QString KeyViolationMessage()
{
    return QStringLiteral("キー違反です。他のユーザーによって競合するデータが登録されました。\r\n"
                          "画面をリフレッシュしてやり直してください。");
}

QString LockedDataMessage()
{
    return QStringLiteral("ロックされたデータを変更しようとしました。");
}

// Keeps the engine's SQL code when the cause was a database error; for other causes the code is 1.
EUpdateError MakeUpdateConflictError(const std::exception& E)
{
    const auto* db = dynamic_cast<const zk::db::DatabaseError*>(&E);
    return EUpdateError(UpdateConflictMessage(), db ? db->sqlCode() : 1);
}

// Always throws. The conflict test comes first, so a message containing E_UPDATE is reported as a
// conflict even if its code is -803, Firebird's code for a duplicate key. A text that fits no case
// is passed on unchanged.
void RaiseUpdateError(const std::exception& E)
{
    const QString message = messageOf(E);
    if (message.contains(RecordChangedMessage()) || message.contains(QLatin1String("E_UPDATE")))
        throw MakeUpdateConflictError(E);
    if (const auto* db = dynamic_cast<const zk::db::DatabaseError*>(&E); db && db->sqlCode() == -803)
        throw zk::Exception(KeyViolationMessage());
    if (message.contains(QLatin1String("E_FIXED"))) throw zk::Exception(LockedDataMessage());
    throw zk::Exception(message);
}

QString UpdateErrorMessage(const std::exception& E)
{
    if (const auto* db = dynamic_cast<const zk::db::DatabaseError*>(&E); db && db->sqlCode() == -803)
        return KeyViolationMessage();
    const QString message = messageOf(E);
    // Here the whole text must match, unlike the search within the text in RaiseUpdateError. Texts
    // already replaced there, such as the one for locked data, arrive as plain exceptions and are
    // returned as they are.
    if (message == QLatin1String("Update failed. Found 0 records") || dynamic_cast<const EUpdateError*>(&E))
        return UpdateConflictMessage();
    return message;
}

void ShowUpdateError(const std::exception& E)
{
    zk::showError(UpdateErrorMessage(E));
}

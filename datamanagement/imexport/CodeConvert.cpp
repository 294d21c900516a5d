/*
 * Turns the names, categories, receipt numbers and tax texts of imported data into positions in a
 * table of conversions, whose entries hold the target name and code. GetIndex finds or adds the
 * entry for a text, and the import rows store that position instead of a code. Entries without a
 * code carry -1 until SaveToTable assigns one, so GetCode gives final codes only after that step.
 * FPearArray, FLastIndex and FNameIndex have to change together, since lookups go through the
 * index first. A question that is cancelled, or that has no dialogs to ask it, ends the import
 * with ECanceledError.
 */
#include "CodeConvert.h"

#include "DataUtility.h"
#include "DatMod.h"
#include "HimokuDatMod.h"
#include "MasterMod.h"
#include "Prompt.h"

namespace zk::imexport {

namespace {
const QString IndexOver = QStringLiteral("Index Over");
}

// The position in the list is the number of the tax handling, 0 to 3, so the order must not
// change.
const QStringList& ZeiCaptions()
{
    static const QStringList captions{QStringLiteral("対象外"), QStringLiteral("内税"), QStringLiteral("外税"),
                                      QStringLiteral("無指定")};
    return captions;
}

TCodeConvert::TCodeConvert(TConvertType type, zk::ds::TClientDataSet* masterTbl)
    : FMasterTbl(masterTbl), FConvertType(type)
{
    ClearPearArray();
}

// Makes the table exactly v + 1 entries long: 4 keeps positions 0 to 4 and drops the rest, -1
// leaves it empty. The name index is rebuilt because it might still point to dropped entries.
void TCodeConvert::SetLastIndex(int v)
{
    FLastIndex = v;
    FPearArray.resize(size_t(std::max(v + 1, 0)));
    rebuildNameIndex();
}

// Leaves position 0 in use as a blank entry, the one that an empty name refers to. The first
// AddList after this therefore gets position 1.
void TCodeConvert::ClearPearArray()
{
    FPearArray.assign(100, TConvertPear{});
    FLastIndex = 0;
    rebuildNameIndex();
}

// FLastIndex is not part of the saved array and stays as it is, so the index covers the restored
// entries up to that position.
void TCodeConvert::Restore(const TConvertPearArray& saved)
{
    FPearArray = saved;
    rebuildNameIndex();
}

void TCodeConvert::rebuildNameIndex()
{
    FNameIndex.clear();
    const int last = std::min(FLastIndex, int(FPearArray.size()) - 1);
    // from the end, so the first position of a name is the one kept
    for (int i = last; i >= 0; --i) FNameIndex.insert(FPearArray[size_t(i)].FromName, i);
}

// Looks the name up in the index, which knows the first position of a name. If that lies before
// `first`, the rest is searched in turn: with a name at 0 and 4 and `first` 1, the index gives 0
// and the loop returns 4.
int TCodeConvert::findFromName(const QString& name, int first) const
{
    const auto it = FNameIndex.constFind(name);
    if (it == FNameIndex.constEnd()) return -1;
    if (*it >= first) return *it;
    // a name at a position before `first` (only position 0 can be skipped)
    for (int i = first; i <= FLastIndex; ++i)
        if (FPearArray[size_t(i)].FromName == name) return i;
    return -1;
}

// Returns the next free position and enlarges the array when it is full. With 100 entries and
// FLastIndex 99, the new position is 100 and a `grow` of 100 makes the array 200 long.
int TCodeConvert::nextPosition(int grow)
{
    ++FLastIndex;
    if (size_t(FLastIndex) >= FPearArray.size()) FPearArray.resize(FPearArray.size() + size_t(grow));
    return FLastIndex;
}

int TCodeConvert::AddList(const QString& fromName, const QString& toName, int code)
{
    const int pos = nextPosition(100);
    // Taken after nextPosition, because a resize there could leave an earlier reference dangling.
    // The entry is reset first, as a restored array may hold old values beyond FLastIndex.
    TConvertPear& p = FPearArray[size_t(pos)];
    p = TConvertPear{};
    p.ToCode = code;
    p.FromName = fromName;
    p.ToName = toName;
    p.ToVisible = true;
    if (!FNameIndex.contains(fromName)) FNameIndex.insert(fromName, pos);
    return pos;
}

// Walks through the master table and so moves its current record. Deleted records are passed over,
// and the first match wins. Without a match, code and bunrui keep the caller's values; a table
// that has no BUNRUI field gives 0.
bool TCodeConvert::findMaster(const QString& name, int& code, int& bunrui) const
{
    if (!FMasterTbl || !FMasterTbl->Active()) return false;
    zk::ds::TClientDataSet& t = *FMasterTbl;
    zk::ds::TField& nameField = t.FieldByName(QStringLiteral("NAME"));
    zk::ds::TField& deleted = t.FieldByName(QStringLiteral("DELETED"));
    zk::ds::TField* bunruiField = t.FindField(QStringLiteral("BUNRUI"));
    for (t.First(); !t.Eof(); t.Next()) {
        if (deleted.AsBoolean() || nameField.AsString() != name) continue;
        code = t.FieldByName(QStringLiteral("CODE")).AsInteger();
        bunrui = bunruiField ? bunruiField->AsInteger() : 0;
        return true;
    }
    return false;
}

int TCodeConvert::GetIndex(const QString& name)
{
    if (name.isEmpty()) return 0;
    if (const int known = findFromName(name, 1); known >= 0) return known;
    // Without a master table there is nothing to compare with, so the entry has no target name and
    // the code -1. With a table, an unknown name keeps its own text as the target, from which
    // SaveToTable can create the record.
    if (!FMasterTbl) return AddList(name, QString(), -1);
    int code = -1, bunrui = 0;
    if (!findMaster(name, code, bunrui)) code = -1;
    return AddList(name, name, code);
}

// Returns the first position with this code. The result 0 is ambiguous: the code may be that of
// entry 0 or not in the table.
int TCodeConvert::GetIndexOfCode(int code) const
{
    for (int i = 0; i <= FLastIndex; ++i)
        if (FPearArray[size_t(i)].ToCode == code) return i;
    return 0;
}

// A negative index gives -1 without a message, one past the end gives -1 with an error. An entry
// that has no code yet returns -1 as well.
int TCodeConvert::GetCode(int index) const
{
    if (index < 0) return -1;
    if (index > FLastIndex) {
        zk::showError(IndexOver);
        return -1;
    }
    return FPearArray[size_t(index)].ToCode;
}

QString TCodeConvert::GetFromName(int index) const
{
    if (index < 0) return {};
    if (index > FLastIndex) return IndexOver;
    return FPearArray[size_t(index)].FromName;
}

QString TCodeConvert::GetToName(int index) const
{
    if (index < 0) return {};
    if (index > FLastIndex) return IndexOver;
    return FPearArray[size_t(index)].ToName;
}

TSyuSiIdo TCodeConvert::GetSyuSiIdo(int index) const
{
    if (!inRange(index)) {
        zk::showError(IndexOver);
        return ssNon;
    }
    return FPearArray[size_t(index)].ToSyuSiIdo;
}

TKariKasi TCodeConvert::GetKariKasi(int index) const
{
    if (!inRange(index)) {
        zk::showError(IndexOver);
        return kkNon;
    }
    return FPearArray[size_t(index)].ToKariKasi;
}

// `index` is the column in the line of text. A column that the line lacks sets the field to null,
// which differs from an empty text, whose position is 0. The field receives the position in the
// table, not the code.
void TCodeConvert::SetFieldIndex(zk::ds::TField& field, const QStringList& strings, int index)
{
    if (index < 0 || index >= strings.size()) {
        field.SetValue(QVariant());
        return;
    }
    field.SetValue(GetIndex(strings[index]));
}

void TCodeConvert::SaveToTable(TDatMod& dm)
{
    switch (FConvertType) {
    case ctHinmei:
    case ctShop:
    case ctPerson: {
        // Created inside the import's transaction: a rollback leaves no name behind.
        const TTableNo table = FConvertType == ctHinmei ? 4 : FConvertType == ctShop ? 5 : 6;
        // Starts at 1, because entry 0 is the blank one and must not become a record.
        for (int i = 1; i <= FLastIndex; ++i) {
            TConvertPear& p = FPearArray[size_t(i)];
            if (p.ToCode == -1) p.ToCode = GetOrAddMasterCode(dm, table, p.ToName, true);
        }
        break;
    }
    case ctReceipt:
        // A receipt text other than empty or "0" gets one new number per entry, so rows with the
        // same text share a receipt. Empty and "0" mean no receipt and become 0. A code set
        // earlier is kept.
        for (int i = 1; i <= FLastIndex; ++i) {
            TConvertPear& p = FPearArray[size_t(i)];
            if (!p.FromName.isEmpty() && p.FromName != u"0" && p.ToCode == -1)
                p.ToCode = dm.GetAutoIncNo(giReceiptNo);
            else if (p.FromName.isEmpty() || p.FromName == u"0")
                p.ToCode = 0;
        }
        break;
    default: break;
    }
}

// ---- categories

THimokuConvert::THimokuConvert(zk::ds::TClientDataSet* masterTbl, IImportDialogs* dialogs)
    : TCodeConvert(ctHimoku, masterTbl), FDialogs(dialogs)
{
}

int THimokuConvert::AddList(const QString& fromName, const QString& toName, int bunrui, TKariKasi kariKasi,
                            TSyuSiIdo kind, int code)
{
    const int pos = TCodeConvert::AddList(fromName, toName, code);
    TConvertPear& p = FPearArray[size_t(pos)];
    p.ToBunrui = bunrui;
    p.ToKariKasi = kariKasi;
    p.ToSyuSiIdo = kind;
    // Expenses start with tax included, all other kinds with no tax handling.
    p.ToZeiAtukai = kind == ssDeru ? zaUti : zaNon;
    return pos;
}

int THimokuConvert::GetIndex(const QString& name)
{
    return GetIndex(name, {ssIri, ssDeru, ssKouza});
}

int THimokuConvert::GetIndex(const QString& name, const QList<TSyuSiIdo>& kinds)
{
    if (name.isEmpty()) return 0;
    if (const int known = findFromName(name, 1); known >= 0) return known;
    if (!FMasterTbl) return AddList(name, QString(), 0, kkNon, ssNon, -1);

    int code = -1, bunrui = 0;
    const bool found = findMaster(name, code, bunrui);
    QString toName;
    TSyuSiIdo kind = ssNon;
    TKariKasi kariKasi = kkNon;
    bool ask = false;
    // A known name in automatic mode takes its kind from BUNRUI: 1 gives ssIri, 2 gives ssDeru,
    // the rest ssKouza. In simple mode an account is still asked about unless it is the other side
    // of the entry. Without automatic mode, a known name leads to the question, and so does an
    // unknown one outside FAiteMode.
    if (found && FAutoMode) {
        kind = bunrui == 1 ? ssIri : bunrui == 2 ? ssDeru : ssKouza;
        if (FSimpleHimokuMode && !FAiteMode && kind == ssKouza) {
            ask = true;
        } else {
            toName = name;
        }
    } else if (!FAiteMode || found) {
        ask = true;
    } else {
        code = -1;
    }
    if (ask) {
        THimokuQuestion q;
        q.FromName = name;
        q.SimpleHimokuMode = FSimpleHimokuMode;
        q.AiteMode = FAiteMode;
        q.Kinds = kinds;
        const std::optional<THimokuAnswer> a = FDialogs ? FDialogs->SelectHimoku(*this, q) : std::nullopt;
        // Thrown before AddList, so a cancelled question leaves no entry in the table.
        if (!a) throw ECanceledError();
        toName = a->ToName;
        kind = a->SyuSiIdo;
        kariKasi = a->KariKasi;
        bunrui = a->Bunrui;
        // The answer may name another category than the one found, so the code is dropped and
        // SaveToTable looks it up again by the chosen name.
        code = -1;
    }
    if (FAiteMode && kind == ssNon) kind = ssKouza;
    return AddList(name, toName, bunrui, kariKasi, kind, code);
}

TZeiAtukai THimokuConvert::GetZeiAtukai(int index) const
{
    if (!inRange(index)) {
        zk::showError(IndexOver);
        return zaNon;
    }
    return FPearArray[size_t(index)].ToZeiAtukai;
}

void THimokuConvert::SaveToTable(TDatMod& dm)
{
    if (!FMasterTbl) return;
    zk::ds::TClientDataSet& t = *FMasterTbl;
    for (int i = 1; i <= FLastIndex; ++i) {
        TConvertPear& p = FPearArray[size_t(i)];
        if (p.ToCode != -1) continue;
        int code = -1, bunrui = 0;
        // The table is searched again for each entry, because several import texts can lead to the
        // same new name. The first one posts the record, and the next one finds it here and takes
        // over its code instead of adding a duplicate.
        if (findMaster(p.ToName, code, bunrui)) {
            p.ToCode = code;
            continue;
        }
        code = dm.GetAutoIncNo(TTableNo(3));
        t.Append();
        // The two calls fill in the defaults of a new record, so they come before the fields set
        // below, which would otherwise be overwritten.
        TMasterMod::MasterNewRecordSet(t);
        HimokuNewRecordSet(t, p.ToSyuSiIdo);
        t.FieldByName(QStringLiteral("CODE")).SetValue(code);
        t.FieldByName(QStringLiteral("NAME")).SetValue(p.ToName);
        // Keeps the text of the imported data with the new category, whose name may differ from
        // it.
        t.FieldByName(QStringLiteral("MEMO")).SetValue(p.FromName);
        t.FieldByName(QStringLiteral("ZEIATUKAI"))
            .SetValue(p.ToSyuSiIdo == ssDeru ? int(p.ToZeiAtukai) : int(zaNon));
        t.FieldByName(QStringLiteral("BUNRUI")).SetValue(p.ToBunrui);
        t.FieldByName(QStringLiteral("AIMAI")).SetValue(dm.GetAimai(p.ToName));
        t.FieldByName(QStringLiteral("NODETYPE")).SetValue(60);
        t.FieldByName(QStringLiteral("OYACODE")).SetValue(p.ToBunrui);
        t.Post();
        p.ToCode = code;
    }
}

// ---- taxes

TZeiConvert::TZeiConvert(IImportDialogs* dialogs) : TCodeConvert(ctZei), FDialogs(dialogs)
{
    // The base constructor has put a blank entry at position 0. Emptying the table lets the first
    // tax text take that position, which is why GetIndex here searches from 0 and not from 1.
    SetLastIndex(-1);
}

int TZeiConvert::AddList(const QString& fromName, const QString& toName, int zeiAtukai)
{
    const int pos = nextPosition(10);
    TConvertPear& p = FPearArray[size_t(pos)];
    p = TConvertPear{};
    p.FromName = fromName;
    p.ToName = toName;
    // The same number serves as the code and as the tax handling, so SaveToTable has nothing to
    // assign for taxes.
    p.ToCode = zeiAtukai;
    p.ToZeiAtukai = TZeiAtukai(zeiAtukai);
    p.ToVisible = true;
    if (!FNameIndex.contains(fromName)) FNameIndex.insert(fromName, pos);
    return pos;
}

int TZeiConvert::GetIndex(const QString& name)
{
    if (name.isEmpty()) return 0;
    // One entry per tax text: the positions land in a 16-bit column of the
    // import table, so they must not grow with the number of rows.
    if (const int known = findFromName(name, 0); known >= 0) return known;
    // In this mode the text is itself the number of the handling: " 2 " becomes 2 with the caption
    // 外税, a text that is no number counts as 0, and "7" throws EZeiValueError with the original
    // text.
    if (FZumiMode) {
        bool ok = false;
        int value = name.trimmed().toInt(&ok);
        if (!ok) value = 0;
        // The captions hold four handlings; any other number is no tax handling.
        if (value < 0 || value > 3) throw EZeiValueError(name);
        return AddList(name, ZeiCaptions()[value], value);
    }
    const std::optional<int> choice = FDialogs ? FDialogs->SelectZei(name) : std::nullopt;
    if (!choice) throw ECanceledError();
    // The choice is limited to 0 to 2, so the fourth caption, 無指定, cannot come from the dialog,
    // only from a number in the data.
    return AddList(name, ZeiCaptions()[std::clamp(*choice, 0, 2)], std::clamp(*choice, 0, 2));
}

TZeiAtukai TZeiConvert::GetZeiAtukai(int index) const
{
    if (!inRange(index)) {
        zk::showError(IndexOver);
        return zaNon;
    }
    return FPearArray[size_t(index)].ToZeiAtukai;
}

}  // namespace zk::imexport

/*
 * Carries out the line commands of the journal grid on the entry model's datasets: copy, cut,
 * paste, insert, delete, save, column shift and tax calculation. CopyRows fills the shared copy
 * buffer and records the mode and page it came from; Paste walks that buffer and lets fillLine
 * adapt each row to the current page. Methods that change lines post a pending edit first or
 * refuse when the date is fixed, and suspend the controls during loops. Model flags raised for a
 * run are lowered by scope guards, so an early return or exception cannot leave them set.
 */
#include "MeisaiLineCommands.h"

#include "ClientDataSet.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "Field.h"
#include "MeisaiDatMod.h"
#include "MeisaiGridRules.h"
#include "MeisaiZeiCalc.h"
#include "Prompt.h"

#include <QApplication>
#include <QCursor>

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TDataSetState;
using zk::ds::TFieldKind;

namespace {

// Runs `restore` when the scope ends, by return or by exception.
template <class F>
class Restore {
public:
    // Keep the guard in a named variable, since a temporary would run the action at once. The
    // action runs in a destructor, so an exception escaping from it ends the program.
    explicit Restore(F f) : m_f(std::move(f)) {}
    ~Restore() { m_f(); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    F m_f;
};

void postPending(TClientDataSet& ds)
{
    if (ds.Active() && (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)) ds.Post();
}

// Decides whether a shifted value is worth keeping. Null, an empty text and an integer 0 count as
// empty, because 0 is the code of no entry. For other types only null does, so an amount of 0 is
// kept.
bool isEmptyValue(const TField& f)
{
    const QVariant v = f.Value();
    if (!v.isValid() || v.isNull()) return true;
    if (f.DataType() == zk::ds::TFieldType::ftString || f.DataType() == zk::ds::TFieldType::ftMemo)
        return v.toString().isEmpty();
    if (f.DataType() == zk::ds::TFieldType::ftInteger || f.DataType() == zk::ds::TFieldType::ftSmallint ||
        f.DataType() == zk::ds::TFieldType::ftLargeint)
        return v.toLongLong() == 0;
    return false;
}

// A name column and its code must move together; an empty result means the column has no code to
// carry along.
QString codeFieldOf(const QString& name)
{
    if (name.compare(QLatin1String("HinmeiName"), Qt::CaseInsensitive) == 0) return QStringLiteral("HINMEICODE");
    if (name.compare(QLatin1String("ShopName"), Qt::CaseInsensitive) == 0) return QStringLiteral("SHOPCODE");
    if (name.compare(QLatin1String("PersonName"), Qt::CaseInsensitive) == 0) return QStringLiteral("PERSONCODE");
    return {};
}

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

TMeisaiLineCommands::TMeisaiLineCommands(TMeisaiDatMod& mod) : m_mod(mod) {}

QString TMeisaiLineCommands::DeleteQuestion()
{
    return QStringLiteral("選択中のレコードをすべて削除してよろしいですか？");
}

QString TMeisaiLineCommands::PasteQuestion(int rows)
{
    return QStringLiteral("%1行ありますが、貼り付けていいですか？").arg(rows);
}

QString TMeisaiLineCommands::SaveAfterFailureMessage()
{
    return QStringLiteral("レコードが見つからないか，またはほかのユーザーによって変更されました。\r\n"
                          "画面をリフレッシュしてやり直してください。");
}

bool TMeisaiLineCommands::BufferFilled() const
{
    TClientDataSet& buf = m_mod.DatMod().CopyClt();
    return buf.Active() && !buf.IsEmpty();
}

void TMeisaiLineCommands::CopyRows(const std::vector<int>& selected, bool cut)
{
    TClientDataSet& lines = m_mod.MeisaiClt;
    TClientDataSet& clone = m_mod.MeisaiCltClone;
    TClientDataSet& buf = m_mod.DatMod().CopyClt();
    TDatMod& dm = m_mod.DatMod();
    postPending(lines);
    lines.DisableControls();
    // The sum handler is taken out so that it does not fire for each deleted row. The guard puts
    // it back before the single sum call at the end.
    auto hook = std::exchange(m_mod.OnAfterMeisaiCalcSum, nullptr);
    {
        Restore r([&] {
            m_mod.OnAfterMeisaiCalcSum = std::move(hook);
            lines.EnableControls();
        });
        if (buf.Active()) {
            buf.EmptyDataSet();
        } else {
            // The buffer takes its structure from the first copy and keeps it later. Plain
            // calculated and lookup fields are left out.
            if (buf.FieldCount() == 0)
                for (int i = 0; i < lines.FieldCount(); ++i) {
                    const TField& f = lines.Fields(i);
                    if (f.FieldKind() == TFieldKind::fkData || f.FieldKind() == TFieldKind::fkInternalCalc)
                        buf.AddField(f.FieldName(), f.DataType(), f.Size());
                }
            buf.CreateDataSet();
        }
        // fillLine reads the mode and page back to decide which side a pasted amount belongs to.
        dm.CopyCltCltMeisaiMode = m_mod.MeisaiMode();
        dm.CopyCltCltSyuSiIdo = m_mod.SyuSiIdo();
        dm.CopyCltCltDataStyle = m_mod.DataStyle();
        for (int no : selected) {
            // Rows are looked up in the clone, which leaves the cursor of the visible lines alone;
            // a number no longer present is skipped.
            if (!clone.Locate(QStringLiteral("DATANO"), no)) continue;
            buf.Append();
            for (int i = 0; i < buf.FieldCount(); ++i) {
                TField& f = buf.Fields(i);
                if (TField* src = clone.FindField(f.FieldName())) f.SetValue(src->Value());
            }
            buf.Post();
        }
        // Deleting starts only after the whole selection is in the buffer. Rows that may not be
        // edited are copied but stay in place.
        if (cut)
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                if (clone.Locate(QStringLiteral("DATANO"), *it) && m_mod.IsCanEdit(clone)) clone.Delete();
    }
    m_mod.DoAfterMeisaiCalcSum();
}

// Expects the line to be in insert state already and leaves the Post to the caller.
void TMeisaiLineCommands::fillLine(TClientDataSet& buf, const std::vector<TPasteColumn>& columns)
{
    TClientDataSet& line = m_mod.MeisaiClt;
    TDatMod& dm = m_mod.DatMod();
    const TSyuSiIdo page = m_mod.SyuSiIdo();
    const TDataStyle style = m_mod.DataStyle();
    auto kind = [](int code) { return GetSyuSiIdo(code); };
    // A field absent from the buffer reads as an invalid value, and setVal below ignores a field
    // absent from the line, so rows can pass between pages with different fields.
    auto bufVal = [&buf](const QString& n) {
        TField* f = buf.FindField(n);
        return f ? f->Value() : QVariant();
    };
    auto setVal = [&line](const QString& n, const QVariant& v) {
        if (TField* f = line.FindField(n)) f->SetValue(v);
    };
    for (const TPasteColumn& c : columns) {
        if (!line.FindField(c.FieldName)) continue;
        if (c.ShownEditable) {
            if (!PasteFieldCopied(c.FieldName, page, style, bufVal(c.FieldName), m_mod.NormalCodeList(), kind))
                continue;
            setVal(c.FieldName, bufVal(c.FieldName));
            const QString code = codeFieldOf(c.FieldName);
            // Written after the name, so the buffer's code is the one that remains.
            if (!code.isEmpty()) setVal(code, bufVal(code));
        } else if (page == ssDeru && same(c.FieldName, "ZEIATUKAI") && bufVal(QStringLiteral("ORIGIN")).toInt() == ogDeru) {
            // Tax handling is also taken over when its column is not shown and editable, provided
            // both the page and the buffer row are outgoing.
            setVal(c.FieldName, bufVal(c.FieldName));
        }
    }
    if (m_mod.MeisaiMode() == msKariKasiGaku) {
        TField* kariGaku = line.FindField(QStringLiteral("KariGaku"));
        TField* kasiGaku = line.FindField(QStringLiteral("KasiGaku"));
        const QVariant self = line.FieldByName(QStringLiteral("SelfCode")).Value();
        // Writes the amount and then calls the model's change handler explicitly for that field.
        auto amount = [&](TField* f, const QVariant& v) {
            if (!f) return;
            f->SetValue(v);
            m_mod.DoMeisaiCltKariGakuChange(*f);
        };
        // The counterpart must not be the page's own account, so that code is stored as null.
        auto aite = [&](const QVariant& v) { setVal(QStringLiteral("AiteCode"), v == self ? QVariant() : v); };
        const QVariant bKari = bufVal(QStringLiteral("KARICODE")), bKasi = bufVal(QStringLiteral("KASICODE"));
        const QVariant bGaku = bufVal(QStringLiteral("KINGAKU"));
        if (dm.CopyCltCltMeisaiMode != msKariKasiGaku) {
            TSyuSiIdo from = dm.CopyCltCltSyuSiIdo;
            // A row from an account page does not say its direction, so it is taken from the kind
            // of the codes: an ssIri KASICODE first, then an ssDeru KARICODE. If neither fits, it
            // stays a transfer.
            if (from == ssKouza) {
                if (!bKasi.isNull() && kind(bKasi.toInt()) == ssIri) from = ssIri;
                else if (!bKari.isNull() && kind(bKari.toInt()) == ssDeru) from = ssDeru;
            }
            if (from == ssIri) {
                setVal(QStringLiteral("AiteCode"), bKasi);
                amount(kariGaku, bGaku);
            } else if (from == ssDeru) {
                setVal(QStringLiteral("AiteCode"), bKari);
                amount(kasiGaku, bGaku);
            } else {
                aite(bKari);
                // The side follows from where the own account stands. With own code 101, KARICODE
                // 205, KASICODE 101 and 3000, the counterpart is 205 and KasiGaku gets 3000.
                amount(bKari == self ? kariGaku : kasiGaku, bGaku);
            }
        } else {
            aite(bufVal(QStringLiteral("AiteCode")));
            const QVariant bk = bufVal(QStringLiteral("KariGaku")), bs = bufVal(QStringLiteral("KasiGaku"));
            // Both amounts are set before the change handler runs, so it sees the complete pair.
            // It then runs for the filled side: with 0 and 500 that is KasiGaku. If both are
            // filled it is not called here.
            if (kariGaku) kariGaku->SetValue(bk);
            if (kasiGaku) kasiGaku->SetValue(bs);
            auto zero = [](const QVariant& v) { return v.isNull() || v.value<Currency>() == Currency(); };
            if (zero(bk)) amount(kasiGaku, bs);
            else if (zero(bs)) amount(kariGaku, bk);
        }
    }
    auto clearNonAccount = [&](const char* n) {
        TField* f = line.FindField(QLatin1String(n));
        if (f && !f->IsNull() && kind(f->AsInteger()) != ssKouza) f->Clear();
    };
    const QString section = SyuSiIdoSection[page].toString();
    // Unless the book allows category codes in account positions, a code that is not an account is
    // cleared from the account side. An ssKouza page checks both sides and the counterpart.
    if (page != ssNon && !dm.ReadBookBool(section, QStringLiteral("UseSyusiHimoku"), false)) {
        if (page == ssIri) clearNonAccount("KARICODE");
        if (page == ssDeru) clearNonAccount("KASICODE");
        if (page == ssKouza)
            for (const char* n : {"KARICODE", "KASICODE", "AiteCode"}) clearNonAccount(n);
    }
    // In normal style this is a second condition: a category code survives on an account page only
    // with UseSyusiHimoku on and ShowKouzaOnly off.
    if (page == ssKouza && style == dsNormal && dm.ReadBookBool(QStringLiteral("Kouza"), QStringLiteral("ShowKouzaOnly"), true))
        for (const char* n : {"KARICODE", "KASICODE", "AiteCode"}) clearNonAccount(n);
    // Comes last so that the page's date replaces a date copied from the buffer.
    if (style == dsNormal) setVal(QStringLiteral("RECDATE"), m_mod.NormalDate());
}

bool TMeisaiLineCommands::Paste(bool append, const std::vector<TPasteColumn>& columns)
{
    TClientDataSet& lines = m_mod.MeisaiClt;
    TClientDataSet& buf = m_mod.DatMod().CopyClt();
    if (m_mod.IsFixNormalDate() || !BufferFilled() || !lines.Active()) return false;
    const int n = buf.RecordCount();
    // Exactly 50 rows are pasted without a question; 51 ask first.
    if (n > 50 && !zk::confirmYesNo(PasteQuestion(n), zk::MsgType::Information)) return false;
    // Read before the loops move the cursor.
    m_mod.SetNeedAppend(lines.Eof());
    lines.DisableControls();
    {
        Restore r([&] {
            m_mod.SetNowSetMeisaiData(false);
            m_mod.SetIsInsert(false);
            lines.EnableControls();
        });
        if (append || lines.Eof() || lines.IsEmpty()) {
            for (buf.First(); !buf.Eof(); buf.Next()) {
                m_mod.SetNowSetMeisaiData(true);
                lines.Last();
                lines.Append();
                fillLine(buf, columns);
                lines.Post();
            }
        } else {
            // Each row is inserted before the current line, so the buffer is read backwards to
            // keep its order: C, then B before it, then A gives A, B, C.
            for (buf.Last(); !buf.Bof(); buf.Prior()) {
                m_mod.SetNowSetMeisaiData(true);
                m_mod.SetIsInsert(true);
                lines.Insert();
                fillLine(buf, columns);
                lines.Post();
                m_mod.SetIsInsert(false);
                if (buf.RecNo() == 1) break;
            }
        }
    }
    // Called once by hand after the guard has lowered the flags and enabled the controls.
    m_mod.MeisaiCltAfterScroll(lines);
    return true;
}

void TMeisaiLineCommands::InsertLine()
{
    TClientDataSet& lines = m_mod.MeisaiClt;
    if (!lines.Active() || m_mod.IsFixNormalDate()) return;
    postPending(lines);
    lines.DisableControls();
    Restore r([&] {
        m_mod.SetIsInsert(false);
        lines.EnableControls();
    });
    while (!lines.Eof() && !lines.IsEmpty() && !lines.FieldByName(QStringLiteral("CanEdit")).IsNull() &&
           !lines.FieldByName(QStringLiteral("CanEdit")).Value().toBool())
        lines.Next();
    if (lines.Eof() || lines.IsEmpty()) {
        lines.Append();
    } else {
        m_mod.SetIsInsert(true);
        // The new line stays in insert state for the user to fill; the flag covers just this call.
        lines.Insert();
    }
}

bool TMeisaiLineCommands::DeleteRows(const std::vector<int>& selected)
{
    TClientDataSet& lines = m_mod.MeisaiClt;
    if (!lines.Active() || lines.IsEmpty() || m_mod.IsFixNormalDate() || !m_mod.IsCanEdit()) return false;
    // With none or one selected, the current line is deleted without a question, and the copy
    // buffer is not touched.
    if (selected.size() < 2) {
        lines.Delete();
        return true;
    }
    if (!zk::confirmYesNo(DeleteQuestion(), zk::MsgType::Information)) return false;
    // Several rows go through a cut, so they replace the content of the copy buffer, and locked
    // ones among them remain.
    CopyRows(selected, true);
    return true;
}

bool TMeisaiLineCommands::Save(const std::function<void()>& applyAction)
{
    if (m_mod.HasUpdateError()) {
        zk::showMessage(SaveAfterFailureMessage(), zk::MsgType::Error);
        return false;
    }
    // Pending edits are posted before IsModified is asked, so a change still in an editor counts.
    // False means either refused or nothing to save.
    postPending(m_mod.MeisaiClt);
    postPending(m_mod.SiwakeHeaderClt);
    postPending(m_mod.MeisaiPayClt);
    if (!m_mod.IsModified()) return false;
    return m_mod.ApplyUpdatesExecute(applyAction);
}

void TMeisaiLineCommands::ShiftDown(const QString& name)
{
    TClientDataSet& lines = m_mod.MeisaiClt;
    TField* f = lines.FindField(name);
    if (!f || f->ReadOnly() || m_mod.IsFixNormalDate() || !lines.Active() || lines.IsEmpty()) return;
    const QString codeName = codeFieldOf(name);
    postPending(lines);
    lines.DisableControls();
    Restore r([&] { lines.EnableControls(); });
    const int start = lines.RecNo();
    // The first row receives an empty name and, where the column has a code, code 0.
    QVariant carry, carryCode = codeName.isEmpty() ? QVariant() : QVariant(0);
    bool lastNotEmpty = false;
    // Each row takes the old value of the row above. A, B, C from the current line become empty,
    // A, B, and the leftover C gets a new line at the end; an empty last value adds none.
    for (; !lines.Eof(); lines.Next()) {
        TField& v = lines.FieldByName(name);
        const QVariant prev = v.Value();
        const QVariant prevCode = codeName.isEmpty() ? QVariant() : lines.FieldByName(codeName).Value();
        lastNotEmpty = !isEmptyValue(v);
        lines.Edit();
        v.SetValue(carry);
        if (!codeName.isEmpty()) lines.FieldByName(codeName).SetValue(carryCode);
        lines.Post();
        carry = prev;
        carryCode = prevCode;
        // Stops on the last record, with carry still holding its old value for the append below.
        if (lines.RecNo() == lines.RecordCount()) break;
    }
    if (lastNotEmpty) {
        lines.Append();
        lines.FieldByName(name).SetValue(carry);
        if (!codeName.isEmpty()) lines.FieldByName(codeName).SetValue(carryCode);
        lines.Post();
        lines.SetRecNo(start);
    } else {
        lines.SetRecNo(start);
    }
}

void TMeisaiLineCommands::ShiftUp(const QString& name)
{
    TClientDataSet& lines = m_mod.MeisaiClt;
    TField* f = lines.FindField(name);
    if (!f || f->ReadOnly() || m_mod.IsFixNormalDate() || !lines.Active() || lines.IsEmpty()) return;
    const QString codeName = codeFieldOf(name);
    postPending(lines);
    lines.DisableControls();
    Restore r([&] { lines.EnableControls(); });
    const int start = lines.RecNo();
    const QVariant first = f->Value();
    const QVariant firstCode = codeName.isEmpty() ? QVariant() : lines.FieldByName(codeName).Value();
    const bool firstNotEmpty = !isEmptyValue(*f);
    QVariant carry, carryCode = codeName.isEmpty() ? QVariant() : QVariant(0);
    // Runs from the bottom up to the starting line, each row taking the old value of the row
    // below, and the last row ends up empty.
    for (lines.Last();; lines.Prior()) {
        TField& v = lines.FieldByName(name);
        const QVariant prev = v.Value();
        const QVariant prevCode = codeName.isEmpty() ? QVariant() : lines.FieldByName(codeName).Value();
        lines.Edit();
        v.SetValue(carry);
        if (!codeName.isEmpty()) lines.FieldByName(codeName).SetValue(carryCode);
        lines.Post();
        carry = prev;
        carryCode = prevCode;
        if (lines.RecNo() <= start) break;
    }
    // The value pushed out at the top needs a place only if it was not empty.
    if (!firstNotEmpty) return;
    auto put = [&] {
        lines.FieldByName(name).SetValue(first);
        if (!codeName.isEmpty()) lines.FieldByName(codeName).SetValue(firstCode);
        lines.Post();
    };
    if (start > 1) {
        lines.SetRecNo(start - 1);
        // An empty, editable line above takes the value. Otherwise a line is inserted: shifting A
        // in X, A, B gives X, A, B, empty, with A on a new line.
        if (isEmptyValue(lines.FieldByName(name)) && m_mod.IsCanEdit()) {
            lines.Edit();
            put();
            return;
        }
        lines.SetRecNo(start);
    } else {
        lines.First();
    }
    m_mod.SetIsInsert(true);
    Restore ins([&] { m_mod.SetIsInsert(false); });
    lines.Insert();
    put();
}

void TMeisaiLineCommands::CalcTax(TMeisaiZeiCalc& calc)
{
    // Posting or calculating may lead back here, and such a nested call is ignored.
    if (m_zeiCalking) return;
    m_zeiCalking = true;
    {
        Restore r([&] {
            m_zeiCalking = false;
            m_mod.SetNowSetMeisaiData(false);
        });
        postPending(m_mod.MeisaiClt);
        // Raised after the pending line is posted, so that post still gets the model's ordinary
        // handling.
        m_mod.SetNowSetMeisaiData(true);
        calc.CalcExecute();
    }
    // Outside the guarded block, so the model refreshes with the flag already lowered; an
    // exception skips it.
    m_mod.MeisaiCltAfterScroll(m_mod.MeisaiClt);
}

// Which cards' automatic repayment a save touches and recomputing them; the
// diary and schedule rows of a day.
#include "DatMod.h"

#include "ClientDataSet.h"
#include "DBUtility.h"
#include "DataUtility.h"
#include "HimokuListMaker.h"
#include "ProjectUtil.h"

#include <QStringList>

using zk::ds::TClientDataSet;
using zk::ds::TUpdateKind;
using zk::ds::TUpdateStatus;

namespace {

// Instalment and bonus lines keep their repayments on their own screen.
bool isInstalmentOrBonus(const QVariant& payKind)
{
    const int kind = payKind.isNull() ? 0 : payKind.toInt();
    return kind == pkBunkatu || kind == pkBouns;
}

// Adds one card and month to the list, or leaves it alone. A null code, a code that
// IsCreditAutoPay rejects and a month that stays invalid all add nothing, so callers can pass raw
// field values, old or new, without checking them first.
void offer(TCreditAutoPayList& list, const QVariant& code, const QVariant& month, const QDate& currentPayGetudo)
{
    if (code.isNull()) return;
    // A line without its own month counts for the caller's month. If that is invalid too, the next
    // line drops the offer.
    const QDate payGetudo = month.isNull() ? currentPayGetudo : month.toDate();
    if (!payGetudo.isValid()) return;
    const int card = code.toInt();
    if (!IsCreditAutoPay(card)) return;
    // Card and month together are the key. Card 12 offered twice for May gives one entry, while
    // card 12 moved from May to June gives two, since both months need recomputing.
    for (const TCreditAutoPayData& item : list)
        if (item.CreditCode == card && item.PayGetudo == payGetudo) return;
    TCreditAutoPayData item;
    item.CreditCode = card;
    item.AitetCode = GetHimokuAiteCodeAll(card);
    item.PayGetudo = payGetudo;
    // The date may come out invalid for a card. The entry is still listed, and
    // DoApplyCreditAutoPay passes over it later.
    item.PayDate = GetFurikomiDateInMonth(card, payGetudo);
    list.push_back(item);
}

}  // namespace

// One pass for one month column: PAYGETUDO when inSiyou is true, CREDITGETUDO otherwise. It
// appends to the list without clearing it, so several passes can share one. Rows still present
// come from a cloned cursor, deleted ones from the change log. inAll adds the unchanged rows;
// deletions are taken with or without it.
void TDatMod::MakeCreditAutoPayInfo(TCreditAutoPayList& outTCreditAutoPayList, TClientDataSet& inDataSet,
                                    bool inSiyou, bool inAll, const QDate& inCurrentPayGetudo)
{
    if (!inDataSet.Active()) return;
    const QString monthName = inSiyou ? QStringLiteral("PAYGETUDO") : QStringLiteral("CREDITGETUDO");
    {
        // A second cursor without the caller's filter: every changed row counts,
        // and the caller's position stays.
        TClientDataSet clone;
        clone.CloneCursor(inDataSet, true);
        // Looked up once before the loop, which then reads each row's current and old values
        // through these references.
        const TField& payKind = clone.FieldByName(QStringLiteral("PAYKIND"));
        const TField& kasi = clone.FieldByName(QStringLiteral("KASICODE"));
        const TField& kari = clone.FieldByName(QStringLiteral("KARICODE"));
        const TField& month = clone.FieldByName(monthName);
        for (clone.First(); !clone.Eof(); clone.Next()) {
            const TUpdateStatus status = clone.UpdateStatus();
            if (!inAll && status != TUpdateStatus::usInserted && status != TUpdateStatus::usModified) continue;
            // Skipped only when the kind is an instalment or bonus both before and after the edit.
            // A line switched from an ordinary kind to an instalment must still pass, because the
            // repayment it used to count in has changed.
            if (isInstalmentOrBonus(payKind.Value()) && isInstalmentOrBonus(payKind.OldValue())) continue;
            // Either side of the line can be a card, and an edit can take it from one card or
            // month to another. Changing KASICODE 12 in May to 15 in June offers 15 with June and
            // 12 with May, so each code stays paired with the month of its own version.
            offer(outTCreditAutoPayList, kasi.Value(), month.Value(), inCurrentPayGetudo);
            offer(outTCreditAutoPayList, kasi.OldValue(), month.OldValue(), inCurrentPayGetudo);
            offer(outTCreditAutoPayList, kari.Value(), month.Value(), inCurrentPayGetudo);
            offer(outTCreditAutoPayList, kari.OldValue(), month.OldValue(), inCurrentPayGetudo);
        }
    }
    // Deleted rows have left every cursor; the change log still has them.
    zk::ds::TDeltaDataSet delta = inDataSet.Delta();
    zk::ds::TDeltaField& payKind = delta.FieldByName(QStringLiteral("PAYKIND"));
    zk::ds::TDeltaField& kasi = delta.FieldByName(QStringLiteral("KASICODE"));
    zk::ds::TDeltaField& kari = delta.FieldByName(QStringLiteral("KARICODE"));
    zk::ds::TDeltaField& month = delta.FieldByName(monthName);
    for (delta.First(); !delta.Eof(); delta.Next()) {
        // Inserted and modified rows were handled by the cursor above, so only deletions count
        // here. A deleted row has just its old values to go by.
        if (delta.UpdateStatus() != TUpdateStatus::usDeleted || isInstalmentOrBonus(payKind.OldValue())) continue;
        offer(outTCreditAutoPayList, kasi.OldValue(), month.OldValue(), inCurrentPayGetudo);
        offer(outTCreditAutoPayList, kari.OldValue(), month.OldValue(), inCurrentPayGetudo);
    }
}

// Runs both month columns over the same rows into one list. A line whose two months differ can
// thus list its card twice, while equal months fall together in the duplicate check of offer.
TCreditAutoPayList& TDatMod::MakeCreditAutoPayInfo(TClientDataSet& inDataSet, TCreditAutoPayList& inPayList, bool inAll,
                                                   const QDate& inCurrentPayGetudo)
{
    MakeCreditAutoPayInfo(inPayList, inDataSet, true, inAll, inCurrentPayGetudo);
    MakeCreditAutoPayInfo(inPayList, inDataSet, false, inAll, inCurrentPayGetudo);
    return inPayList;
}

TCreditAutoPayList TDatMod::MakeCreditAutoPayInfo(TClientDataSet& inDataSet, bool inAll, const QDate& inCurrentPayGetudo)
{
    TCreditAutoPayList list;
    MakeCreditAutoPayInfo(inDataSet, list, inAll, inCurrentPayGetudo);
    return list;
}

// Runs the stored procedure once for each usable entry, inside the module's main transaction.
// Nothing is committed here, so the caller decides whether the recomputed repayments are kept
// together with its own changes.
void TDatMod::DoApplyCreditAutoPay(const TCreditAutoPayList& inList)
{
    if (inList.empty()) return;
    zk::db::Query q(m_connection, m_transaction.get());
    q.setSql(QStringLiteral("EXECUTE PROCEDURE CREDIT_AUTO_PAY_PROC(:IN_CREDITCODE, :IN_AITECODE, :IN_PAYGETUDO, "
                            ":IN_PAYDATE, :IN_IDENTKEY, :IN_USER)"));
    q.prepare();
    // Unprepares the statement on the way out, also when an execute throws halfway through the
    // list. It is declared after q and so is destroyed before it, while the reference is still
    // good.
    struct Unprepare {
        zk::db::Query& q;
        ~Unprepare() { q.unprepare(); }
    } unprepare{q};
    for (const TCreditAutoPayData& item : inList) {
        // The list may have been built earlier or elsewhere, so the card is looked up again; one
        // that is gone or no longer repays automatically is passed over.
        const PHimokuData card = HimokuDic.value(item.CreditCode, nullptr);
        if (!card || !card->AutoPay) continue;
        // Without a payment day there is no date to put the line on.
        if (!item.PayGetudo.isValid() || !item.PayDate.isValid()) continue;
        q.param(QStringLiteral("IN_CREDITCODE")).setInt(item.CreditCode);
        q.param(QStringLiteral("IN_AITECODE")).setInt(item.AitetCode);
        q.param(QStringLiteral("IN_PAYGETUDO")).setDate(item.PayGetudo);
        q.param(QStringLiteral("IN_PAYDATE")).setDate(item.PayDate);
        // Asked for inside the loop, so that each call of the procedure gets a key of its own.
        q.param(QStringLiteral("IN_IDENTKEY")).setInt(MakeIdentKey());
        q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
        q.execute();
    }
}

namespace {

// The day's row of a table keyed by RECDATE: updated when it exists (deleted
// or not), inserted otherwise.
void applyDayRow(zk::db::Connection& connection, zk::db::Transaction& transaction, zk::db::Query& updater,
                 const QString& table, const QStringList& columns, TUpdateKind kind, const QDate& recDate,
                 const TDatMod::TDayRowParams& fill)
{
    // A delete writes nothing here; the day's row stays as it is.
    if (kind == TUpdateKind::ukDelete) return;
    bool exists = false;
    {
        // Reads in the same transaction as the write below, so a row this transaction has already
        // inserted is found and updated, not inserted a second time. The block ends the query
        // before the write starts.
        zk::db::Query q(connection, &transaction);
        q.setSql(QStringLiteral("SELECT RECDATE\nFROM %1\nWHERE RECDATE = :RECDATE").arg(table));
        q.param(QStringLiteral("RECDATE")).setDate(recDate);
        q.open();
        exists = q.next();
    }
    QStringList sql;
    if (exists) {
        sql << QStringLiteral("UPDATE %1").arg(table) << QStringLiteral("SET");
        // The first column gets blanks where the others get a comma. TITLE and MEMO become "
        // TITLE = :TITLE" and "  , MEMO = :MEMO".
        for (int i = 0; i < columns.size(); ++i)
            sql << QStringLiteral("  %1%2 = :%2").arg(i == 0 ? QStringLiteral("  ") : QStringLiteral(", "), columns[i]);
        sql << QStringLiteral("WHERE") << QStringLiteral("  RECDATE = :RECDATE");
    } else {
        // RECDATE comes first in both lists, so every further column can start with a comma. Names
        // and parameters must run in the same order.
        sql << QStringLiteral("INSERT INTO %1").arg(table) << QStringLiteral("(") << QStringLiteral("    RECDATE");
        for (const QString& c : columns) sql << QStringLiteral("  , ") + c;
        sql << QStringLiteral(")") << QStringLiteral("VALUES") << QStringLiteral("(") << QStringLiteral("    :RECDATE");
        for (const QString& c : columns) sql << QStringLiteral("  , :") + c;
        sql << QStringLiteral(")");
    }
    updater.setSql(sql.join(u'\n'));
    // The statement object is shared: nothing of an earlier day may stay in it.
    for (const QString& c : columns) updater.param(c).clear();
    // The callback fills the parameters by column name. A column it leaves out goes out cleared,
    // on an update too, so it has to supply everything that should survive.
    if (fill) fill(updater);
    // Set after the callback, so the key is the day that was looked up above, whatever the
    // callback did.
    updater.param(QStringLiteral("RECDATE")).setDate(recDate);
    const uint64_t rows = updater.execute();
    // The row was there a moment ago, so an update that does not hit exactly one row is reported
    // as a conflict. An insert is not counted.
    if (exists && rows != 1) throw zk::ds::EUpdateError(UpdateConflictMessage(), 1);
}

}  // namespace

void TDatMod::DiaryApplyUpdate(TUpdateKind UpdateKind, const QDate& inRecdate, const TDayRowParams& inFunc)
{
    // These names go into the SQL and are also the parameters inFunc may set; a column added here
    // must be filled by the callbacks as well.
    static const QStringList columns{QStringLiteral("RICHMEMO"),   QStringLiteral("PLAINMEMO"),
                                     QStringLiteral("IMAGE"),      QStringLiteral("THUMBNAIL"),
                                     QStringLiteral("IMAGENOTE"),  QStringLiteral("DELETED"),
                                     QStringLiteral("UPDATEUSER"), QStringLiteral("UPDATETIME")};
    applyDayRow(m_connection, *m_transaction, ApplySql(), QStringLiteral("DIARY"), columns, UpdateKind, inRecdate,
                inFunc);
}

void TDatMod::ScheduleApplyUpdate(TUpdateKind UpdateKind, const QDate& inRecdate, const TDayRowParams& inFunc)
{
    static const QStringList columns{QStringLiteral("TITLE"),   QStringLiteral("MEMO"),
                                     QStringLiteral("MARK"),    QStringLiteral("DELETED"),
                                     QStringLiteral("UPDATEUSER"), QStringLiteral("UPDATETIME")};
    // Uses the same shared statement as the diary. That works because applyDayRow sets the SQL
    // text anew and clears the parameters on each call.
    applyDayRow(m_connection, *m_transaction, ApplySql(), QStringLiteral("SCHEDULE"), columns, UpdateKind,
                inRecdate, inFunc);
}

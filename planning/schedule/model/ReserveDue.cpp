/*
 * Opens the scheduled lines that are due in an entry model and clears their RESERVED flag as
 * pending edits. SetReserveData queries through MeisaiClt but edits through MeisaiCltClone;
 * CancelReserveData undoes those edits. Neither writes to the book, so the model's own save must
 * follow.
 */
#include "ReserveDue.h"

#include "MeisaiDatMod.h"
#include "MeisaiDatModInternal.h"

#include <QScopeGuard>
#include <QStringList>

using zk::entry::fn;
using zk::entry::isEditing;

int SetReserveData(TMeisaiDatMod& mod, const QDate& today)
{
    zk::ds::TClientDataSet& m = mod.MeisaiClt;
    if (m.Active()) {
        if (isEditing(m)) m.Cancel();
        // Earlier edits are dropped first, as the model is about to hold a different set of lines.
        m.CancelUpdates();
    }
    mod.CloseMeisai();
    const QStringList sql{QStringLiteral("SELECT"),
                          QStringLiteral("     M.*"),
                          QStringLiteral("     ,H.NAME AS HinmeiName"),
                          QStringLiteral("     ,S.NAME AS ShopName"),
                          QStringLiteral("     ,P.NAME AS PersonName"),
                          QStringLiteral("FROM"),
                          QStringLiteral("     SIWAKE M"),
                          QStringLiteral("          LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE"),
                          QStringLiteral("          LEFT OUTER JOIN SHOP S   ON S.CODE = M.SHOPCODE"),
                          QStringLiteral("          LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE"),
                          QStringLiteral("WHERE"),
                          QStringLiteral("     M.RECDATE <= :RECDATE"),
                          QStringLiteral(" AND M.RESERVED = True"),
                          QStringLiteral(" AND M.DELETED = False"),
                          QStringLiteral("ORDER BY"),
                          QStringLiteral("     M.RECDATE"),
                          QStringLiteral("   , M.GYONO")};
    m.ClearParams();
    m.SetParam(QStringLiteral("RECDATE"), today);
    m.SetCommandText(sql.join(u'\n'));
    SetInternalCalcFields(m, true);
    m.Open();
    // With nothing due the dataset stays open and empty, and the display setup below is skipped.
    if (m.IsEmpty()) return 0;

    mod.SetDisplyaLabel();
    mod.SetMeisaiCltData();
    m.DisableControls();
    const auto enable = qScopeGuard([&m] { m.EnableControls(); });
    // The column shows the plain mark while the lines are being posted: a
    // tick on a line that stays scheduled, none on one that is posted.
    TField& mark = m.FieldByName(fn("RESERVED"));
    // A text handler would take precedence over the display values set next, so it is removed
    // first.
    mark.OnGetText = nullptr;
    mark.SetDisplayValues(QStringLiteral("✓;"));
    zk::ds::TClientDataSet& c = mod.MeisaiCltClone;
    {
        // The per-line totals and checks of a user's edit are not needed
        // for this one flag; the totals are made once afterwards.
        mod.SetNowSetMeisaiData(true);
        // The flag must fall again even if a Post throws, or later edits by the user would go
        // without their totals.
        const auto guard = qScopeGuard([&mod] { mod.SetNowSetMeisaiData(false); });
        TField& reserved = c.FieldByName(fn("RESERVED"));
        for (c.First(); !c.Eof(); c.Next()) {
            c.Edit();
            reserved.SetValue(false);
            c.Post();
        }
    }
    m.First();
    return m.RecordCount();
}

void CancelReserveData(TMeisaiDatMod& mod)
{
    zk::ds::TClientDataSet& m = mod.MeisaiClt;
    if (!m.Active()) return;
    if (isEditing(m)) m.Cancel();
    // Brings RESERVED back to true on the lines, since the clearing was never merged into the
    // data.
    m.CancelUpdates();
    mod.SetMeisaiCltData();
    m.First();
}

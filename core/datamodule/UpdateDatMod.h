#pragma once
// Brings an opened book to the current data version, one step a transaction.
// Every step first looks at what the book already has, so a step that was
// interrupted after some of its work was committed runs again cleanly.
#include "Connection.h"

#include <QDate>
#include <QString>
#include <QVariant>

class TDatMod;

class TUpdateDatMod {
public:
    static constexpr int CurrentVersion = 9;

    // True when the book is at the current version now. False after a failed
    // step (shown to the user): that step is rolled back, earlier ones stay.
    static bool CheckDbVersion(TDatMod& DatMod, bool InterBase);

    // The book's data version as stored ("1" when it has none).
    static QString ReadVersion(TDatMod& DatMod);

private:
    TUpdateDatMod(TDatMod& dm, bool interBase) : FDatMod(dm), FInterBase(interBase) {}

    void runStep(int from);
    void notifyOnce();
    void clearOrphanRelationIds();
    void step1to2();
    void step2to3();
    void step3to4();
    void step4to5();
    void step5to6();
    void step6to7();
    void step7to8();
    void step8to9();

    void exec(const QString& sql, const QVariantList& values = {});
    QVariant value(const QString& sql, const QVariantList& values = {});
    void runScript(const QString& resource, bool autoDDL = true);
    void writeVersion(int version);
    bool columnExists(const QString& table, const QString& column);
    bool columnNotNull(const QString& table, const QString& column);
    void addDay(const QDate& date, const QString& name);

    TDatMod& FDatMod;
    bool FComfirmed = false;
    bool FOrphansCleared = false;
    bool FInterBase;
    bool FCalendarChanged = false;
};

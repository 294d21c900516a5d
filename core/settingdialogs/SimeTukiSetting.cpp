/*
 * Works out, reads and writes the book's closing month and fiscal-year shift.
 */
#include "SimeTukiSetting.h"

#include "CommonState.h"
#include "DBIniFile.h"
#include "DatMod.h"

namespace {
const QString Sime = QStringLiteral("Sime");
}

int NendoShiftFor(int simeTuki, bool useStartYear)
{
    // For example, month 3 named by the starting year gives -1, and month 12 gives 0 either way.
    if (simeTuki == 12) return 0;
    return useStartYear ? -1 : 0;
}

TSimeTukiSetting ReadSimeTukiSetting(TDatMod& dm)
{
    TSimeTukiSetting s;
    s.SimeTuki = dm.ReadBookInteger(Sime, QStringLiteral("SimeTuki"), 12);
    if (s.SimeTuki < 1 || s.SimeTuki > 12) s.SimeTuki = 12;
    s.NendoShift = dm.ReadBookInteger(Sime, QStringLiteral("ShiftNendo"), 0);
    return s;
}

void WriteSimeTukiSetting(TDatMod& dm, const TSimeTukiSetting& s)
{
    // Common state and settings are set together, so running screens and the next read see the
    // same values.
    CommonState().SetMainSimeTuki(quint16(s.SimeTuki));
    CommonState().SetMainNendoShift(s.NendoShift);
    dm.DBIniFile().SetData(Sime, QStringLiteral("SimeTuki"), qint32(s.SimeTuki));
    dm.DBIniFile().SetData(Sime, QStringLiteral("ShiftNendo"), qint32(s.NendoShift));
}

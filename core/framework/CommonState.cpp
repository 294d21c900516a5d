/*
 * Holds the program-wide display and navigation state and tells the host when a change must make
 * screens reload. Book values come in through one bulk assignment that bypasses the setters; later
 * changes go through setters that ignore an equal value, store the new one and mostly stamp the
 * update time. Two of them also write to the book first. The free getters at the end read the same
 * single instance. The user name stamped into rows is worked out here too, from the log-on name.
 */
#include "CommonState.h"

#include <pwd.h>
#include <unistd.h>

// Set during static initialisation, before main; static initialisers in other source files cannot
// count on it being filled yet.
QString UpdateUserName = MakeUpdateUserName(OsLogonName());
bool MdiMode = false;
QStringList SqlSelectList;
QStringList SqlFromList;
QStringList SqlWhereList;
QStringList SqlGroupByList;

namespace {

// The day numbered 0 in the stored date format; a lock date on it means none.
const QDate ZeroDate(1899, 12, 30);

// A null date and the stored format's day zero both count as "no date", so a lock read as 0 locks
// nothing.
bool IsNoDate(const QDate& date) { return date.isNull() || date == ZeroDate; }

// One row per optional field. The member pointer lets a single loop fill any field, and the three
// flags are the defaults for ssIri, ssDeru and ssKouza in that order.
struct TUseFieldKey {
    const char16_t* key;
    bool TUseField::*field;
    bool iri;
    bool deru;
    bool kouza;
};

// Per kind, the SETTING key of each optional field and its default.
constexpr TUseFieldKey UseFieldKeys[] = {
    {u"UseQuantity", &TUseField::Quantity, false, false, false},
    {u"UseBikou", &TUseField::Bikou, false, false, false},
    {u"UseShop", &TUseField::Shop, true, true, true},
    {u"UsePerson", &TUseField::Person, true, true, true},
    {u"UseTax", &TUseField::Tax, false, true, false},
    {u"UseZeiatukai", &TUseField::Zeiatukai, false, true, false},
    {u"UseAiteKouza", &TUseField::AiteKouza, true, true, true},
};

}  // namespace

void LoadUseFields(TUseFields& fields, const TBookBoolLookup& readBool)
{
    for (TSyuSiIdo kind : {ssIri, ssDeru, ssKouza}) {
        const QString section = SyuSiIdoSection[kind].toString();
        for (const auto& k : UseFieldKeys) {
            // For example, "UseTax" without a stored value becomes false for ssIri, true for
            // ssDeru and false for ssKouza.
            const bool def = kind == ssIri ? k.iri : kind == ssDeru ? k.deru : k.kouza;
            fields[kind].*k.field = readBool(section, QString::fromUtf16(k.key), def);
        }
    }
    // Must come after the loop: the ssNon entry has no section of its own and is computed from the
    // three just read.
    const TUseField& iri = fields[ssIri];
    const TUseField& deru = fields[ssDeru];
    const TUseField& kouza = fields[ssKouza];
    TUseField& all = fields[ssNon];
    all.Quantity = iri.Quantity || deru.Quantity || kouza.Quantity;
    all.Bikou = iri.Bikou || deru.Bikou || kouza.Bikou;
    all.Shop = iri.Shop || deru.Shop || kouza.Shop;
    all.Person = iri.Person || deru.Person || kouza.Person;
    // Follows ssDeru alone: a "UseTax" switched on only under ssIri leaves this false.
    all.Tax = deru.Tax;
    all.Zeiatukai = deru.Zeiatukai;
    all.AiteKouza = true;
}

TCommonState::TCommonState()
{
    // The starting year is the plain calendar year; neither closing month nor year shift is
    // applied to it.
    const QDate today = QDate::currentDate();
    FMainNendo = quint16(today.year());
    FMainGetudo = quint16(today.month());
    FMainDate = today;
}

void TCommonState::SetHost(ICommonStateHost* host) { FHost = host; }

void TCommonState::AssignBookValues(const TCommonBookValues& values)
{
    // Fields are set directly because the setters would write the values back to the book and
    // stamp a change. Navigation and input options are left as they are.
    FIncludeReseved = values.IncludeReseved;
    FTokubetuShow = values.TokubetuShow;
    FKouzaUse = values.KouzaUse;
    FMainSimeTuki = values.MainSimeTuki;
    FMainNendoShift = values.MainNendoShift;
    FMainLockDate = values.MainLockDate;
}

void TCommonState::StampLastUpdateTime()
{
    if (FHost) FHost->StampLastUpdateTime();
}

// The two display switches are written before the value is taken, so a
// failed write leaves the state as it was.
void TCommonState::SetIncludeReseved(bool value)
{
    // Setting the current value again neither writes to the book nor causes a reload.
    if (value == FIncludeReseved) return;
    if (FHost) FHost->WriteBookSetting(QStringLiteral("State"), QStringLiteral("IncludeReseved"), value);
    FIncludeReseved = value;
    StampLastUpdateTime();
}

void TCommonState::SetTokubetuShow(bool value)
{
    if (value == FTokubetuShow) return;
    if (FHost) FHost->WriteBookSetting(QStringLiteral("State"), QStringLiteral("TokubetuShow"), value);
    FTokubetuShow = value;
    StampLastUpdateTime();
}

void TCommonState::SetMainNendo(quint16 value)
{
    if (value == FMainNendo) return;
    FMainNendo = value;
    StampLastUpdateTime();
}

void TCommonState::SetMainGetudo(quint16 value) { FMainGetudo = value; }

void TCommonState::SetMainDate(const QDate& value)
{
    if (value == FMainDate) return;
    FMainDate = value;
    StampLastUpdateTime();
}

void TCommonState::SetMainSimeTuki(quint16 value)
{
    if (value == FMainSimeTuki) return;
    FMainSimeTuki = value;
    StampLastUpdateTime();
}

void TCommonState::SetMainNendoShift(qint32 value)
{
    if (value == FMainNendoShift) return;
    FMainNendoShift = value;
    StampLastUpdateTime();
}

void TCommonState::SetMainLockDate(const QDate& value)
{
    if (value == FMainLockDate) return;
    FMainLockDate = value;
    StampLastUpdateTime();
}

bool TCommonState::IsLockedDate(const QDate& date) const
{
    // The lock day itself is included: with a lock on 2024-03-31, that day is locked and
    // 2024-04-01 is not. The first test is needed because day zero is a valid date that would
    // otherwise lock anything before it.
    return !IsNoDate(FMainLockDate) && FMainLockDate >= date;
}

void TCommonState::SetCodeInput(bool value)
{
    if (value == FCodeInput) return;
    FCodeInput = value;
    StampLastUpdateTime();
}

void TCommonState::SetAlwaysShowEditor(bool value)
{
    if (value == FAlwaysShowEditor) return;
    FAlwaysShowEditor = value;
    StampLastUpdateTime();
}

void TCommonState::SetAsist2Moji(bool value)
{
    if (value == FAsist2Moji) return;
    FAsist2Moji = value;
    // The new value is kept even when there is no data module to stamp.
    if (FHost && FHost->DataModuleExists()) FHost->StampLastUpdateTime();
}

TCommonState& CommonState()
{
    // Built on the first call, so the default year, month and date are those of that moment.
    static TCommonState state;
    return state;
}

bool GetIncludeReseved() { return CommonState().IncludeReseved(); }
bool GetTokubetuShow() { return CommonState().TokubetuShow(); }
quint16 GetMainNendo() { return CommonState().MainNendo(); }
quint16 GetMainGetudo() { return CommonState().MainGetudo(); }
QDate GetMainDate() { return CommonState().MainDate(); }
quint16 GetMainSimeTuki() { return CommonState().MainSimeTuki(); }
qint32 GetMainNendoShift() { return CommonState().MainNendoShift(); }
QDate GetMainLockDate() { return CommonState().MainLockDate(); }
bool IsLockedDate(const QDate& date) { return CommonState().IsLockedDate(date); }

QString OsLogonName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) {
        // Looks up the effective user, not the real one. The entry belongs to the C library and
        // may be overwritten by a later lookup, so the name is converted into a QString at once.
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    return name;
}

QString MakeUpdateUserName(const QString& logonName)
{
    if (logonName.isEmpty()) return QStringLiteral("unknown");
    // The column counts characters, so count code points, not UTF-16 units.
    qsizetype end = 0;
    // Each pass takes one character, which is two units for a surrogate pair and one otherwise.
    // Nineteen letters followed by an emoji and more text give end = 19 + 2 = 21 units, still 20
    // characters. A lone surrogate counts as one, and a shorter name ends the loop at its own
    // length.
    for (int n = 0; n < UpdateUserNameMaxLength && end < logonName.size(); ++n)
        end += (logonName.at(end).isHighSurrogate() && end + 1 < logonName.size()
                && logonName.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return logonName.left(end);
}

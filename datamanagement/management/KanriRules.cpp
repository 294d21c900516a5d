/*
 * Decides from a control's name and two state flags whether it may be used. KanriControlNeed turns
 * the name into a need, and KanriControlEnabled weighs that need against the flags. Names are
 * matched as exact, case-sensitive text, so the lists here must follow any renaming of a control.
 */
#include "KanriRules.h"

const QStringList& KanriControlNames()
{
    static const QStringList names = {
        QStringLiteral("FrBtnLogIn"),     QStringLiteral("FrBtnLogOut"),    QStringLiteral("FrBtnClose"),
        QStringLiteral("FrHimoku"),       QStringLiteral("FrPassWord"),     QStringLiteral("FrBtnLockDate"),
        QStringLiteral("FrTax"),          QStringLiteral("FrNendo"),        QStringLiteral("FrBtnAimai"),
        QStringLiteral("FrCalender"),     QStringLiteral("FrKouzaUse"),     QStringLiteral("FrBtnOperation"),
        QStringLiteral("FrBtnDecimals"),  QStringLiteral("FrBtnImExport"),  QStringLiteral("FrBtnBackUp"),
        QStringLiteral("FrBtnCheckBook"), QStringLiteral("FrBtnCreateNew"), QStringLiteral("FrBtnOldImport"), QStringLiteral("FrBtnRestore"),
        QStringLiteral("FrBtnOtherOpen"), QStringLiteral("FrBtnEditDataList"), QStringLiteral("FrDispInput"),
        QStringLiteral("FrBtnDisp"),      QStringLiteral("FrBtnOther"),     QStringLiteral("BtnHomePage"),
        QStringLiteral("ActInfo"),        QStringLiteral("ActHelp"),        QStringLiteral("ActDataSync")};
    return names;
}

// A name found in no rule falls through to Always without an error, so a new book-bound control
// has to be added to the list here or it stays enabled with no book open.
TKanriNeed KanriControlNeed(const QString& name)
{
    static const QStringList connected = {
        QStringLiteral("FrBtnLogOut"), QStringLiteral("FrBtnBackUp"),    QStringLiteral("FrHimoku"),
        QStringLiteral("FrTax"),       QStringLiteral("FrCalender"),     QStringLiteral("FrPassWord"),
        QStringLiteral("FrBtnImExport"), QStringLiteral("FrNendo"),      QStringLiteral("FrBtnOperation"),
        QStringLiteral("FrBtnLockDate"), QStringLiteral("FrBtnAimai"),   QStringLiteral("FrKouzaUse"),
        QStringLiteral("FrBtnDecimals")};
    if (name == QLatin1String("FrBtnLogIn")) return TKanriNeed::NotConnected;
    if (name == QLatin1String("FrBtnCheckBook")) return TKanriNeed::ConnectedOrRescue;
    if (connected.contains(name)) return TKanriNeed::Connected;
    return TKanriNeed::Always;
}

// With connected false and rescue true, FrBtnLogIn and FrTax give false, while FrBtnCheckBook and
// FrBtnClose give true. The rescue flag outweighs connected for the first two needs.
bool KanriControlEnabled(const QString& name, bool connected, bool rescue)
{
    switch (KanriControlNeed(name)) {
    case TKanriNeed::NotConnected: return !connected && !rescue;
    case TKanriNeed::Connected: return connected && !rescue;
    case TKanriNeed::ConnectedOrRescue: return connected || rescue;
    case TKanriNeed::Always: break;
    }
    return true;
}

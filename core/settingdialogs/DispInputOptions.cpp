/*
 * Moves the options between a plain struct and the "Common" section of the settings store. Loading
 * fills a new struct key by key, and saving writes the same keys back. Neither function keeps
 * state between calls, so the key strings are the only link between them: each must be spelt alike
 * on both sides, odd spellings included, or a saved option would not be found again.
 */
#include "DispInputOptions.h"

namespace {
const QString Common = QStringLiteral("Common");
}

TDispInputOptions LoadDispInputOptions(TMyRegistryIniFile& s)
{
    // A default-constructed struct supplies the fallback for each key, so a default is changed in
    // the struct alone.
    const TDispInputOptions d;
    TDispInputOptions o;
    o.CodeInput = s.GetData(Common, QStringLiteral("CodeInput"), d.CodeInput);
    o.YokoMove = s.GetData(Common, QStringLiteral("YokoMove"), d.YokoMove);
    o.AppendLeft = s.GetData(Common, QStringLiteral("AppendLeft"), d.AppendLeft);
    o.AlwaysShowEditor = s.GetData(Common, QStringLiteral("AlwaysShowEditor"), d.AlwaysShowEditor);
    o.InupuFormula = s.GetData(Common, QStringLiteral("InupuFormula"), d.InupuFormula);
    o.SelecterShowTree = s.GetData(Common, QStringLiteral("SelecterShowTree"), d.SelecterShowTree);
    // Folds the stored number into the two modes the dialog can show: 0 stays 0, while 1, 5 or -1
    // all become 1.
    o.Kakikata = s.GetData(Common, QStringLiteral("Kakikata"), qint32(d.Kakikata)) == 0 ? 0 : 1;
    o.SelecterYokoMove = s.GetData(Common, QStringLiteral("SelecterYokoMove"), d.SelecterYokoMove);
    o.Asist2Moji = s.GetData(Common, QStringLiteral("Asist2Moji"), d.Asist2Moji);
    o.AsistMent = s.GetData(Common, QStringLiteral("AsistMent"), d.AsistMent);
    o.SelectorAutoPupup = s.GetData(Common, QStringLiteral("SelectorAutoPupup"), d.SelectorAutoPupup);
    o.AllBtnShow = s.GetData(Common, QStringLiteral("AllBtnShow"), d.AllBtnShow);
    return o;
}

void SaveDispInputOptions(TMyRegistryIniFile& s, const TDispInputOptions& o)
{
    s.SetData(Common, QStringLiteral("CodeInput"), o.CodeInput);
    s.SetData(Common, QStringLiteral("YokoMove"), o.YokoMove);
    s.SetData(Common, QStringLiteral("AppendLeft"), o.AppendLeft);
    s.SetData(Common, QStringLiteral("AlwaysShowEditor"), o.AlwaysShowEditor);
    s.SetData(Common, QStringLiteral("InupuFormula"), o.InupuFormula);
    s.SetData(Common, QStringLiteral("SelecterShowTree"), o.SelecterShowTree);
    // Written as it stands; the folding to 0 or 1 happens on loading.
    s.SetData(Common, QStringLiteral("Kakikata"), qint32(o.Kakikata));
    s.SetData(Common, QStringLiteral("SelecterYokoMove"), o.SelecterYokoMove);
    s.SetData(Common, QStringLiteral("Asist2Moji"), o.Asist2Moji);
    s.SetData(Common, QStringLiteral("AsistMent"), o.AsistMent);
    s.SetData(Common, QStringLiteral("SelectorAutoPupup"), o.SelectorAutoPupup);
    s.SetData(Common, QStringLiteral("AllBtnShow"), o.AllBtnShow);
}

#pragma once
// The statements of the extraction search, built from the conditions the
// user sets per row. A condition list is the WHERE text in lines together
// with the values those lines bind: every name, code and date the user
// chose reaches the engine as a parameter, never as text of the statement.
// Parameters are named :J1, :J2, ... by one counter per maker, so lists of
// earlier runs merged with new ones never share a name.
#include "DefineUnit.h"

#include <QDate>
#include <QStringList>
#include <QVariantHash>

#include <functional>

struct TJouken {
    QStringList Lines;
    QVariantHash Params;
    bool IsEmpty() const { return Lines.isEmpty(); }
    void Clear()
    {
        Lines.clear();
        Params.clear();
    }
    friend bool operator==(const TJouken&, const TJouken&) = default;
};

// A statement: its text in lines and the values it binds.
using TTyuSyutuStatement = TJouken;

// Which rows the conditions of a row describe.
enum TTyuSyutuKind { tkKouza = 0, tkIri = 1, tkDeru = 2, tkHuri = 3 };
// How a name compares: exact (by its code), "～始める", "～を含む".
enum TTyuSyutuLike { tlExact = 0, tlForward = 1, tlContains = 2 };
// "次の抽出は": start anew, add (OR), narrow (AND).
enum TTyuSyutuNext { tnNew = 0, tnOr = 1, tnAnd = 2 };
// Unit-price conversion: none, per 1 unit, per 100 units.
enum TTyuSyutuTanka { ttNone = 0, ttPer1 = 1, ttPer100 = 2 };

// The controls of one condition row.
struct TTyuSyutuRow {
    QString Himoku;   // category (income: receiving; expense and transfer: the debit side)
    QString Hinmei;
    QString Shop;
    QString Person;
    QString Kouza;    // counter account (transfer: the credit side)
    TTyuSyutuKind Kind = tkIri;
    bool PickUp = true;  // "選ぶ"; false "除く"
};

class TTyuSyutuSqlMaker {
public:
    // The code of a live row of that name in HIMOKU, HINMEI, SHOP or PERSON
    // (-1 none); the data module's lookup in the program.
    std::function<int(TTableNo table, const QString& name)> CodeByName;
    TTyuSyutuLike Like = tlExact;
    QDate StartDate;  // invalid: no start
    QDate EndDate;    // invalid: no end

    // The condition of one name appended to Target (nothing for an empty
    // text or "すべて").
    void MakeNameCondition(TJouken& Target, const QString& Column, const QString& Text, TTableNo Table);
    // The conditions of one row into Target: the period line, then the name
    // conditions joined with AND, negated as a whole when excluded (the
    // period never is).
    void MakeCondition(TJouken& Target, const TTyuSyutuRow& Row);

    // Merges the new list into the pending one by "次の抽出は".
    static void MergeCondition(TTyuSyutuNext Next, TJouken& Pending, const TJouken& New);

    // The line list of kind tkIri, tkDeru or tkKouza (every journal line).
    static TTyuSyutuStatement MakeMeisaiSql(TTyuSyutuKind Kind, const TJouken& Conditions, TTyuSyutuTanka Tanka,
                                            bool IncludeReserved);
    // Highest, lowest, average, count and sum per item (and shop).
    static TTyuSyutuStatement MakeMaxMinSql(TTyuSyutuKind Kind, const TJouken& Conditions, TTyuSyutuTanka Tanka,
                                            bool ByShop, bool IncludeReserved);

    // The text of a LIKE pattern matching Text literally at the start
    // (Contains false) or anywhere: "^", "%" and "_" escaped with "^".
    static QString LikePattern(const QString& Text, bool Contains);

private:
    QString bind(TJouken& target, const QVariant& value);
    int FParamNo = 0;
};

// "すべて": the entry of every combo that sets no condition.
extern const QString TyuSyutuAll;

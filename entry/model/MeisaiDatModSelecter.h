#pragma once
// Writes a choice of the input assistant (an item with its presets, a shop,
// a person, a category, a tax handling, a date, the scheduled mark) into the
// current line of the entry model or into every line the page may edit.
// A refusal (the line may not be edited, a locked date) ends the call with
// zk::ds::EAbort after its message; callers let it pass.
#include "DefineUnit.h"

#include <QString>
#include <QVariant>

class TField;
class TMeisaiDatMod;
namespace zk::ds {
class TClientDataSet;
}

class TMeisaiDatMod_Selecter {
public:
    explicit TMeisaiDatMod_Selecter(TMeisaiDatMod& inMeisaiMod) : FMeisaiMod(inMeisaiMod) {}

    // Writes the choice into the field of TargetDataSet named like
    // inTargetFiled: inCode is the chosen code (or a small number for a tax
    // handling and the scheduled mark), inName its name, inValue the chosen
    // value (null when only a code is chosen). NeedCalcSum is set when the
    // totals must be recomputed, never cleared.
    void PostData(TField& inTargetFiled, TKakiKata inKakikata, bool inAutoAppend, bool inALL, int inCode,
                  bool inSetQuantity, bool inSetKingaku, const QString& inName, const QVariant& inValue,
                  const THinmeiRec& inHinmeiRec, zk::ds::TClientDataSet& TargetDataSet, bool& NeedCalcSum);
    // An item into the current line of inDataSet, which is being edited.
    void PostDataHinmei(zk::ds::TClientDataSet& inDataSet, int inCode, bool inSetQuantity, bool inSetKingaku,
                        const THinmeiRec& inHinmeiRec, bool& NeedCalcSum);

private:
    void writeValue(zk::ds::TClientDataSet& ds, const QString& fieldName, int inCode, bool inSetQuantity,
                    bool inSetKingaku, const QString& inName, const QVariant& inValue, const THinmeiRec& inHinmeiRec,
                    bool& NeedCalcSum);

    TMeisaiDatMod& FMeisaiMod;
};

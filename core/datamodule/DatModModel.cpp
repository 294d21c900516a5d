// The book's model the data module keeps: the calendar of days off, the date
// engine over it and the categories, and the yearly totals.
#include "BookCalendar.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "FieldDispInfo.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "NenSyukei.h"
#include "Tree.h"

namespace {

// What the yearly totals read of the category model, always the current one.
class ModelSource : public INenSyukeiSource {
public:
    // Keeps a reference only, so the calendar must outlive this object.
    explicit ModelSource(const TDateListCalendar& calendar) : m_calendar(calendar) {}
    // The leading colons pick the global list; without them the name would mean this method.
    const TPHimokuArray& AllHimokuList() const override { return ::AllHimokuList; }
    const TPHimokuArray& IriHimokuList() const override { return ::IriHimokuList; }
    const TPHimokuArray& DeruHimokuList() const override { return ::DeruHimokuList; }
    const THimokuData* FindHimokuAll(int code) const override { return AllHimokuDic.value(code, nullptr); }
    const THimokuData* FindSimuTreeHimoku(int code) const override
    {
        // The tree may not have been built yet; the caller then gets null, as for an unknown code.
        if (!SimuHimokuTree) return nullptr;
        TNode* node = FindNodeByCode(SimuHimokuTree.get(), code);
        return node ? HimokuOf(node) : nullptr;
    }
    const IHoliDayCalendar& Calendar() const override { return m_calendar; }

private:
    const TDateListCalendar& m_calendar;
};

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. Calendar
// has to be declared before Source and DateEngine, and Source before NenSyukei, because each is
// dereferenced to build the next.
TDatModModel::TDatModModel(TDatMod& dm)
    : Calendar(std::make_unique<TDateListCalendar>()),
      Source(std::make_unique<ModelSource>(*Calendar)),
      DateEngine(std::make_unique<TDateEngine>(*Calendar,
                                               [](int code) -> const THimokuData* { return AllHimokuDic.value(code, nullptr); })),
      NenSyukei(std::make_unique<TNenSyukeiData>(dm.MainConnection(), nullptr, *Source))
{
}

// Defaulted here, where the includes make the types behind the pointers complete.
TDatModModel::~TDatModModel() = default;

void TDatMod::reloadModel()
{
    // Loads into the existing calendar object. Replacing it would leave ModelSource with a
    // dangling reference.
    LoadBookCalendar(m_connection, nullptr, *m_model->Calendar);
}

void TDatMod::reloadFieldTitles()
{
    // Titles are read through ReadBookString, so the book's settings must be readable by then.
    LoadFieldTitles([this](const QString& section, const QString& key, const QString& def) {
        return ReadBookString(section, key, def);
    });
}

TDateEngine& TDatMod::DateEngine()
{
    // The engine belongs to m_model; the reference is good only as long as that lives.
    return *m_model->DateEngine;
}

TNenSyukeiData& TDatMod::NenSyukeiData()
{
    return *m_model->NenSyukei;
}

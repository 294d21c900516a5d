#include "EntryScreenCompanions.h"

#include "EntryScreenHooks.h"
#include "FormPrePayed.h"
#include "FormSelecter.h"
#include "FrameDayInfo.h"
#include "MeisaiDatMod.h"

namespace {

// The day panel as the screens see it; it is freed with its widget.
class TDeruDayInfoPanel : public zk::dayinfo::TFrameDayInfo, public IDeruDayPanel {
public:
    TDeruDayInfoPanel(TDatMod& dm, QWidget* owner) : zk::dayinfo::TFrameDayInfo(dm, owner) { SetShowEditOnly(true); }
    QWidget* Widget() override { return this; }
    bool DiaryApplyUpdate() override { return zk::dayinfo::TFrameDayInfo::DiaryApplyUpdate(); }
    bool NeedRefresh() const override { return CheckNeedRefresh(); }
    void SetDayInfo(bool force, const QDate& date) override { zk::dayinfo::TFrameDayInfo::SetDayInfo(force, date); }
};

}  // namespace

void InstallEntryScreenCompanions()
{
    TEntryScreenHooks& hooks = EntryScreenHooks();
    hooks.CreateDayPanel = [](QWidget* owner, TMeisaiDatMod& mod) -> IDeruDayPanel* {
        return new TDeruDayInfoPanel(mod.DatMod(), owner);
    };
    hooks.RunPrePayedDialog = [](QWidget* owner, TMeisaiDatMod& mod, IDeruSelecter*) {
        ShowPrePayed(mod, TFormSelecter::Instance(), owner);
    };
}

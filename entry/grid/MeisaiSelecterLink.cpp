/*
 * Passes the calls of the line grid and the entry model on to the assistant window or to the data
 * module inside it, and brings the answers back in the interface's own types. Attach sets the
 * hooks that let calls in, and Detach takes them out again. Choices travel the other way, through
 * the handler set by SetOnSelecterSendData. The link keeps only references to the form and the
 * model, so both must outlive it.
 */
#include "MeisaiSelecterLink.h"

#include "ClientDataSet.h"
#include "DatMod.h"
#include "Field.h"
#include "FormSelecter.h"
#include "FrameMeisai.h"
#include "FrameSelecterGird.h"
#include "MeisaiDatMod.h"

#include <QLineEdit>

void TMeisaiSelecterLink::Attach(TFrameMeisai& frame)
{
    frame.SetTargetSelecter(this);
    frame.FrMeisaiSub().SetSelecter(&FForm);
    FMod.SetLinkSelecter(this);
}

void TMeisaiSelecterLink::Detach(TFrameMeisai& frame)
{
    frame.SetTargetSelecter(nullptr);
    frame.FrMeisaiSub().SetSelecter(nullptr);
    // The model's link is cleared only while it is still this one, so detaching late does not
    // unhook another link attached in the meantime.
    if (FMod.LinkSelecter() == this) FMod.SetLinkSelecter(nullptr);
    FForm.OnSelecterSendData = {};
}

void TMeisaiSelecterLink::ClearSelecterData() { FForm.ClearSelecterData(); }
void TMeisaiSelecterLink::UncheckAsist() { FForm.SetAsist(false); }
bool TMeisaiSelecterLink::CalendarShowing() const
{
    return FForm.isVisible() && FForm.ActivePage() == spCalender;
}
void TMeisaiSelecterLink::SetCalendarDate(const QDate& date) { FForm.SetCalenderDate(date); }
void TMeisaiSelecterLink::HideSelecter() { FForm.HideSelecter(); }
bool TMeisaiSelecterLink::Docked() const { return FForm.Docked(); }
bool TMeisaiSelecterLink::Holds(const QWidget* w) const
{
    // isAncestorOf does not count the widget itself, hence the separate comparison with the form;
    // null gives false.
    return w && (w == &FForm || FForm.isAncestorOf(w));
}
void TMeisaiSelecterLink::SetOnAsistText(TAsistTextEvent event) { FForm.SetOnAsistText(std::move(event)); }

void TMeisaiSelecterLink::SetOnSelecterSendData(TSendDataEvent event)
{
    // An empty event has to clear the handler: wrapped in the lambda below it would look set, and
    // the next choice would call it.
    if (!event) {
        FForm.OnSelecterSendData = {};
        return;
    }
    FForm.OnSelecterSendData = [event](TFormSelecter& s, const TSelecterSendData& d) {
        event(&s, QVariant::fromValue(d));
    };
}

TSelecterMode TMeisaiSelecterLink::SelecterMode() const { return FForm.DatModSelecter().SelecterMode(); }
TKakiKata TMeisaiSelecterLink::KakiKata() const { return FForm.KakiKata(); }
void TMeisaiSelecterLink::SetToSearchText(QObject* sender, const QString& text)
{
    FForm.DatModSelecter().SetToSearchText(sender, text);
}
void TMeisaiSelecterLink::SetNeedAsist(bool value) { FForm.DatModSelecter().SetNeedAsist(value); }
void TMeisaiSelecterLink::SetHimokuFromHinmei(bool value) { FForm.DatModSelecter().HimokuFromHinmei = value; }
void TMeisaiSelecterLink::SetChoiceNameText(const QString& text) { FForm.FrSelecter()->EdName()->setText(text); }

void TMeisaiSelecterLink::SelecterSet(const TToolBtnRec* entry, QStringList& items, const QString& text)
{
    TStringListItems list;
    FForm.SelecterSet(const_cast<TToolBtnRec*>(entry), FMod, &list, true, text);
    items.clear();
    // Only the texts leave this method; the rest of each list item goes with the local list.
    for (const TStringListItem& i : list) items << i.Text;
}

std::optional<QStringList> TMeisaiSelecterLink::CandidateNames() const
{
    zk::ds::TClientDataSet* c = FForm.DatModSelecter().SelecterClt();
    if (!c || !c->Active()) return std::nullopt;
    QStringList names;
    // The walk runs on a clone, so the assistant's own cursor stays on its row. No open list or no
    // NAME field gives nullopt, while an open list without rows gives an empty list.
    zk::ds::TClientDataSet all;
    all.CloneCursor(*c);
    TField* name = all.FindField(QStringLiteral("NAME"));
    if (!name) return std::nullopt;
    for (all.First(); !all.Eof(); all.Next()) names << name->AsString();
    return names;
}

void TMeisaiSelecterLink::ActAsistExecute()
{
    FForm.SetAsist(!FForm.Asist());
    FForm.ActAsistExecute();
}

zk::ds::TField* TMeisaiSelecterLink::TargetField() const { return FForm.TargetField(); }

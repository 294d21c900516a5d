#pragma once
// The input assistant window as the line grid and the entry model see it.
// A screen makes one per grid and attaches it; detaching unhooks the grid,
// its companion and the model.
#include "MeisaiGridSelecter.h"

class TFormSelecter;
class TFrameMeisai;
class TMeisaiDatMod;

class TMeisaiSelecterLink : public IMeisaiGridSelecter {
public:
    TMeisaiSelecterLink(TFormSelecter& form, TMeisaiDatMod& mod) : FForm(form), FMod(mod) {}
    TFormSelecter& Form() const { return FForm; }

    // Hooks the grid, its companion and the model to the window, or unhooks them.
    void Attach(TFrameMeisai& frame);
    void Detach(TFrameMeisai& frame);

    void ClearSelecterData() override;
    void UncheckAsist() override;
    bool CalendarShowing() const override;
    void SetCalendarDate(const QDate& date) override;
    void HideSelecter() override;
    void SetOnAsistText(TAsistTextEvent event) override;
    void SetOnSelecterSendData(TSendDataEvent event) override;
    TSelecterMode SelecterMode() const override;
    TKakiKata KakiKata() const override;
    void SetToSearchText(QObject* sender, const QString& text) override;
    void SetNeedAsist(bool value) override;
    void SetHimokuFromHinmei(bool value) override;
    void SetChoiceNameText(const QString& text) override;
    void SelecterSet(const TToolBtnRec* entry, QStringList& items, const QString& text) override;
    std::optional<QStringList> CandidateNames() const override;
    void ActAsistExecute() override;
    zk::ds::TField* TargetField() const override;
    bool Docked() const override;
    bool Holds(const QWidget* w) const override;

private:
    TFormSelecter& FForm;
    TMeisaiDatMod& FMod;
};

#pragma once
// The page a screen kind shows until its subsystem provides the screen: its
// title and a line saying the screen is not built yet. It has nothing to
// reload, save or print.
#include "FrameBase.h"

class TFrameNotBuilt : public TCommonFrameForm {
    Q_OBJECT
public:
    TFrameNotBuilt(int kind, QWidget* owner, bool mdiChild);

    int FrameKind() const override { return FKind; }
    bool CanPrint() override { return false; }
    void Print(int X, int Y) override;
    void Reactivate() override {}
    void Reload() override {}

    static QString MessageFor(int kind);

protected:
    void SetIniSection() override { SetIniSectionName(QString()); }
    void DoCreateForm() override;
    void AfterFirstShow() override;

private:
    int FKind;
};

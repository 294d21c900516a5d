/*
 * Builds the income and account screens as thin variants of the expense screen: each hands its
 * page kind to the base constructor, and each override runs the base step before its own.
 */
#include "FrameIri.h"

#include "CurrencyGridCommon.h"
#include "ExpandCurrencyGrid.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "FrameRegistry.h"

TFrameIri::TFrameIri(TDatMod& dm, QWidget* owner, bool mdiChild) : TFrameDeru(dm, owner, mdiChild, ssIri) {}

void TFrameIri::DoCreateForm()
{
    TFrameDeru::DoCreateForm();
}

void TFrameIri::SetHelpContext()
{
    TFrameDeru::SetHelpContext();
    SetHelpContextValue(10051);
}

TFrameKouza::TFrameKouza(TDatMod& dm, QWidget* owner, bool mdiChild) : TFrameDeru(dm, owner, mdiChild, ssKouza) {}

void TFrameKouza::DoCreateForm()
{
    TFrameDeru::DoCreateForm();
    // Must follow the base set-up: Hyou() starts null and is dereferenced unchecked.
    if (TExpandCurrencyGrid* g = Hyou()->Hyou()) g->SetStack(true);  // debit and credit in each cell
}

void TFrameKouza::SetKouzaCode(int inKouzaCode)
{
    TFrameDeru::SetKouzaCode(inKouzaCode);
    // The base ignores the code; in the dsFree style the caption stays untouched.
    if (Mod().DataStyle() != dsFree) Meisai()->SetKouzaCaption(inKouzaCode);
}

void TFrameKouza::SetHelpContext()
{
    TFrameDeru::SetHelpContext();
    // Set last, so 10075 stands whatever the base stored.
    SetHelpContextValue(10075);
}

void RegisterEntryScreens(TDatMod& dm)
{
    // Each number equals its class's FrameKind(); dm is captured by reference and must outlive the
    // factories.
    RegisterFrameClass(2, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameIri(dm, owner, mdiChild);
    });
    RegisterFrameClass(3, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameDeru(dm, owner, mdiChild);
    });
    RegisterFrameClass(4, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameKouza(dm, owner, mdiChild);
    });
}

#include "HimokuSetteiServices.h"

#include "DatMod.h"
#include "FrameHimokuTree.h"

void InstallHimokuSetteiServices(TDatMod& dm, TMainFormServices* mainFormServices)
{
    dm.Services().ClearCategoryTreeViews = [] { ClearAllVirtualTrees(); };
    (void)mainFormServices;
}

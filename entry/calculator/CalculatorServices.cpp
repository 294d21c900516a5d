/*
 * Hands the main window two captureless lambdas, so it can make the calculator and unbind its
 * field while knowing it only as a QWidget.
 */
#include "CalculatorServices.h"

#include "AppRegistry.h"
#include "FormCalclater.h"
#include "FrameCalclater.h"
#include "MainFormServices.h"

void InstallCalculatorServices(TMainFormServices& services)
{
    services.CreateCalculator = [](QWidget* owner) -> QWidget* { return new TFormCalclater(AppSettings(), owner); };
    services.ReleaseCalculatorTarget = [](QWidget* calculator) {
        if (auto* form = qobject_cast<TFormCalclater*>(calculator)) form->FrCalclater()->SetTargetField(nullptr);
    };
}

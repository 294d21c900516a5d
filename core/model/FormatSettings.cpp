#include "FormatSettings.h"

uint8_t TaxCalcMode = 0;

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

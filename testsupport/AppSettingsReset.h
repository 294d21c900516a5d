#pragma once
// Empties the program's settings store between tests of one process: the
// store lives as long as the process, in its own folder (see TestMain).
#include "AppRegistry.h"

namespace zk::test {

inline void ResetAppSettings()
{
    TMyRegistryIniFile& settings = AppSettings();
    for (const QString& section : settings.ReadSections()) settings.EraseSection(section);
}

}  // namespace zk::test

/*
 * Maps a screen kind to the factory that makes it, falling back to a not-built page for known
 * kinds that nobody has registered.
 */
#include "FrameRegistry.h"

#include "MainFormRules.h"
#include "NotBuiltFrame.h"

#include <map>

namespace {

std::map<int, TFrameFactory>& registry()
{
    // Built on first use, so a registration made during static initialisation finds the map ready.
    static std::map<int, TFrameFactory> r;
    return r;
}

}  // namespace

void RegisterFrameClass(int kind, TFrameFactory factory)
{
    registry()[kind] = std::move(factory);
}

void UnregisterFrameClass(int kind)
{
    registry().erase(kind);
}

bool FrameClassRegistered(int kind)
{
    return registry().count(kind) != 0;
}

TFrameFactory GetFrameClass(int kind)
{
    if (const auto it = registry().find(kind); it != registry().end()) return it->second;
    if (!FrameKindInfo(kind)) return {};
    return [kind](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameNotBuilt(kind, owner, mdiChild);
    };
}

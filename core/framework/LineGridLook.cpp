/*
 * Holds one shared look, replaced whole; references already handed out see the change.
 */
#include "LineGridLook.h"

namespace {
TLineGridLook& lookStore()
{
    static TLineGridLook look;
    return look;
}
}  // namespace

const TLineGridLook& LineGridLook() { return lookStore(); }

void SetLineGridLook(const TLineGridLook& look) { lookStore() = look; }

#include "LocalZone.h"

#include <cstdlib>
#include <ctime>

namespace zk {

bool PinLocalZone()
{
    // An empty TZ means UTC to the C library: the user's choice as well.
    if (std::getenv("TZ") != nullptr) return false;
    // The leading colon names a zone file; this one is what an unset TZ
    // stands for, so every local time stays the same.
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    return true;
}

}  // namespace zk

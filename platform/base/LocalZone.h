#pragma once

namespace zk {

// Reads the local time zone once for the whole run. With TZ unset the C
// library looks at /etc/localtime again (a stat) for every conversion of a
// local time, which a merge of tens of thousands of stamped rows pays for
// each row; pinning TZ to the same file makes it read the zone once. A TZ the
// user set is kept. A change of the system's zone while the program runs is
// then seen at its next start.
//
// Call it first thing in main(), while the process has a single thread:
// setting an environment variable is not safe beside threads reading one.
// Returns true when it pinned the zone, false when TZ was already set.
bool PinLocalZone();

}  // namespace zk

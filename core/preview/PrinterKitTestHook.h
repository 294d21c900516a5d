#pragma once
// A test hook of TPrinterKit kept out of its header: when set and answering
// true, the printer reports a paper of no size, as on a machine without a
// printer, so that callers' handling of a preview that cannot start can be
// driven.
#include <functional>

std::function<bool()>& PrinterMissingHook();

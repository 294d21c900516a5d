#pragma once
// Failures of the backup container: a container that cannot be written, or a
// file that is not a sound container. The message is meant for the user.
#include "Exceptions.h"

namespace zk {

class EBackUpError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace zk

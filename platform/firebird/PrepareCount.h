#pragma once
// How many statements the engine was asked to prepare since the process
// started; a test tells from it whether a repeated write reuses its
// statements instead of preparing them again.
#include <cstdint>

namespace zk::db {

uint64_t StatementsPrepared();

}  // namespace zk::db

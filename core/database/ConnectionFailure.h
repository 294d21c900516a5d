#pragma once
// Why a book's connection failed, told to the user: one Japanese sentence
// that says what to check, with the engine's own text under the message's
// details part. A failure the sentences do not cover shows the engine's text.
#include "FbError.h"

void ShowConnectionFailure(const zk::db::DatabaseError& e, bool serverBook);

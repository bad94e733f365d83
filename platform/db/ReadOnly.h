#pragma once
// Texts that may only read (report datasets).

#include "Error.h"

#include <string>

namespace db {

// The refusal of a text that would change data.
Error notReadOnly();
// A text the server may run as a read: it starts with SELECT or WITH and
// names no statement that writes, runs code, or changes the session or the
// transaction (words inside strings and [brackets] do not count).
bool isPlainQuery(const std::string& sql);

} // namespace db

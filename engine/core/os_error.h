#pragma once
// Errno values as errors with the operating system's text.

#include <string>
#include <string_view>

#include "error.h"

namespace yorv::engine {

// "<system text> (os error N)".
std::string os_error_text(int err);

// An I/O error "<what>: <system text> (os error N)", or the text alone when `what` is empty.
Error os_error(int err, std::string_view what = {});

// A disk that takes no more data (full, over quota, read-only, a file too big for it): trying again cannot
// help. Looks at the
// error and its causes.
bool disk_refuses_writes(const Error &e);

// An I/O error "<what>: <system text>", without the number.
Error io_error(std::string_view what, int err);

} // namespace yorv::engine

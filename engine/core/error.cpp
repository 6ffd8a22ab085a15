/*
 * Joins the messages along the cause chain, outermost first, as in "save failed: disk full".
 */
#include "error.h"

namespace yorv::engine {

std::string message_chain(const Error &e) {
  std::string out = e.message;
  for (auto c = e.cause; c; c = c->cause) {
    if (c->message.empty())
      continue;
    out += ": ";
    out += c->message;
  }
  return out;
}

} // namespace yorv::engine

/*
 * Puts an UpdateError into words in two forms, a sentence to display and a short tag naming the
 * variant. Both switches list every kind and have no default label, so a compiler that warns about
 * unhandled enumerators can point at a kind added later. The return after each switch covers a
 * value outside the enumeration.
 */
#include "update_error.h"

namespace yorv::engine {

std::string UpdateError::text() const {
  switch (kind) {
  case Kind::Format:
    return "the update file is not valid (" + detail + ")";
  case Kind::Signature:
    return "the update is not signed by the owner of Yorv Download";
  case Kind::Revoked:
    return "the update is signed with a key that was replaced";
  case Kind::Replay:
    return "the update file is older than one already seen";
  case Kind::WrongKind:
    return "the signed file is not a Yorv Download release";
  case Kind::Version:
    return "the update is not a newer version";
  case Kind::Url:
    // `detail` must hold the host name here, or the sentence ends in nothing; debug() leaves it
    // out.
    return "the update link is not on " + detail;
  case Kind::File:
    return "the downloaded installer does not match the signed release (" + detail + ")";
  case Kind::Platform:
    return "the update is for another system (" + detail + ")";
  case Kind::Other:
    return detail;
  }
  return detail;
}

std::string UpdateError::debug() const {
  switch (kind) {
  case Kind::Format:
    return "Format(" + detail + ")";
  case Kind::Signature:
    return "Signature";
  case Kind::Revoked:
    return "Revoked";
  case Kind::Replay:
    return "Replay";
  case Kind::WrongKind:
    // The tag differs from the enumerator's name, WrongKind.
    return "Kind";
  case Kind::Version:
    return "Version";
  case Kind::Url:
    return "Url";
  case Kind::File:
    return "File(" + detail + ")";
  case Kind::Platform:
    return "Platform(" + detail + ")";
  case Kind::Other:
    return "Other(" + detail + ")";
  }
  return "Other";
}

} // namespace yorv::engine

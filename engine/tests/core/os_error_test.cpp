#include "os_error.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(OsError, Texts) {
  const std::string enoent = std::strerror(ENOENT);
  EXPECT_EQ(os_error_text(ENOENT), enoent + " (os error 2)");
  struct Case {
    Error error;
    std::string message;
  } cases[] = {
      {os_error(ENOENT), enoent + " (os error 2)"},
      {os_error(ENOENT, "could not open x"), "could not open x: " + enoent + " (os error 2)"},
      {io_error("could not write x", ENOENT), "could not write x: " + enoent},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.error.message, c.message);
    EXPECT_EQ(c.error.kind, ErrorKind::Io);
    EXPECT_EQ(c.error.code, ENOENT);
  }
}

#include "error.h"

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(Error, WrapKeepsKindAndCause) {
  Result<int> r = fail("could not read", ErrorKind::Io, 13);
  ASSERT_FALSE(r);
  Error outer = r.error().wrap("could not load settings");
  EXPECT_EQ(outer.kind, ErrorKind::Io);
  EXPECT_EQ(outer.code, 13);
  ASSERT_TRUE(outer.cause);
  EXPECT_EQ(outer.cause->message, "could not read");
  EXPECT_TRUE(Error::cancelled_error().cancelled());
  EXPECT_FALSE(outer.cancelled());
}

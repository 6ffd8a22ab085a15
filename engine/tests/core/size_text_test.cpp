#include "size_text.h"

#include <clocale>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "private_network.h"

using namespace yorv::engine;

TEST(SizeText, Table) {
  struct Case {
    std::uint64_t bytes;
    const char *want;
  } cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1152, "1.12 KB"}, // 1.125: a tie goes to the even digit
      {1408, "1.38 KB"}, // 1.375
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"}, // the unit moves on only when the full value reaches 1024
      {1048576, "1.00 MB"},
      {90ull << 20, "90.00 MB"},
      {100ull << 20, "100.00 MB"},
      {3489660928ull, "3.25 GB"},
      {1ull << 40, "1.00 TB"},
      {1ull << 50, "1024.00 TB"},
      {UINT64_MAX, "16777216.00 TB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(format_size(c.bytes), c.want) << c.bytes;
}

TEST(SizeText, KibAndMibCountsSaturate) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t count, kib, mib;
  } cases[] = {
      {0, 0, 0},
      {1, 1024, 1048576},
      {500, 512000, 524288000},
      {most / 1048576, most / 1048576 * 1024, most / 1048576 * 1048576},
      {std::uint64_t(1) << 44, std::uint64_t(1) << 54, most}, // a quota of 2^44 MB is no limit, never 0
      {(std::uint64_t(1) << 54) + 1, most, most},             // would wrap to 1024 B/s
      {most / 1024, most / 1024 * 1024, most},
      {most / 1024 + 1, most, most},
      {most, most, most},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(kib_bytes(c.count), c.kib) << c.count;
    EXPECT_EQ(mib_bytes(c.count), c.mib) << c.count;
  }
}

// Speeds come as doubles: whole bytes a second, nothing below 0, the largest count above it.
TEST(SizeText, SpeedTable) {
  struct Case {
    double speed;
    const char *text;
  };
  const Case cases[] = {
      {0.0, "0 B/s"},
      {-5.0, "0 B/s"},
      {std::numeric_limits<double>::quiet_NaN(), "0 B/s"},
      {1023.9, "1023 B/s"},
      {1536.0, "1.50 KB/s"},
      {1e30, "16777216.00 TB/s"},
      {std::numeric_limits<double>::infinity(), "16777216.00 TB/s"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(format_speed(c.speed), c.text) << c.speed;
}

TEST(SizeText, IgnoresTheLocale) {
  const char *old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("no comma-decimal locale installed");
  EXPECT_EQ(format_size(1536), "1.50 KB");
  std::setlocale(LC_ALL, saved.c_str());
}

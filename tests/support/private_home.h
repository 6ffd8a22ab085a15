#pragma once
// A test program whose HOME and XDG folders point into a private temporary folder for its whole run, so
// that the per-user key and data never touch the real home.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace yorv::test {

class PrivateHome : public ::testing::Environment {
public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "yorv-home-XXXXXX").string();
    home_ = ::mkdtemp(tmpl.data());
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / ".local" / "share").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  static const std::filesystem::path &home() { return home_; }

private:
  static inline std::filesystem::path home_;
};

// Registers the environment once for the test program that includes this header.
inline const auto *const private_home = ::testing::AddGlobalTestEnvironment(new PrivateHome);

} // namespace yorv::test

#pragma once

// Shared by the controller tests that need no window: a real engine without its loop over a new temporary
// folder, stopped and removed after each test.

#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "manager.h"
#include "runtime.h"
#include "settings_ops.h"
#include "test_support.h"

namespace yorv::app::test {

class EngineInFolder : public ::testing::Test {
protected:
  // The engine over "<name>-XXXXXX/data" in the temporary folder, with `hooks` but without its loop (check
  // with ASSERT_NO_FATAL_FAILURE).
  void start_engine(const char *name, ::yorv::engine::EngineHooks hooks = {}) {
    dir = yorv::test::make_temp_dir(name);
    runtime = std::make_shared<::yorv::engine::Runtime>();
    hooks.start_loop = false;
    auto e = ::yorv::engine::engine_new(runtime, dir / "data", hooks);
    ASSERT_TRUE(e) << e.error().error.message;
    engine = *e;
  }
  // The engine's downloads go into `folder` (check with ASSERT_NO_FATAL_FAILURE).
  void save_into(const std::filesystem::path &folder) {
    auto s = ::yorv::engine::engine_settings(*engine);
    s.download_dir = folder;
    ASSERT_TRUE(::yorv::engine::engine_set_settings(engine, s));
  }
  void TearDown() override {
    if (engine)
      ::yorv::engine::engine_stop(engine);
    engine.reset();
    if (runtime)
      runtime->shutdown(std::chrono::milliseconds(2000));
    if (!dir.empty())
      std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  ::yorv::engine::RuntimeHandle runtime;
  ::yorv::engine::EngineHandle engine;
};

} // namespace yorv::app::test

#pragma once

// Shared by the controller tests that need no window: a real engine without its loop over a new temporary
// folder, stopped and removed after each test.

#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "manager.h"
#include "runtime.h"
#include "test_support.h"

namespace yorv::app::test {

class EngineInFolder : public ::testing::Test {
protected:
  // The engine over "<name>-XXXXXX/data" in the temporary folder (check with ASSERT_NO_FATAL_FAILURE).
  void start_engine(const char *name) {
    dir = yorv::test::make_temp_dir(name);
    runtime = std::make_shared<::yorv::engine::Runtime>();
    ::yorv::engine::EngineHooks hooks;
    hooks.start_loop = false;
    auto e = ::yorv::engine::engine_new(runtime, dir / "data", hooks);
    ASSERT_TRUE(e) << e.error().error.message;
    engine = *e;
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

#pragma once

// Shared by the window tests that build the program's own windows: a temporary home, a real engine
// without its loop, and the main window's host over it. Fails a test on any QML warning.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "add_ops.h"
#include "i18n.h"
#include "main_window_host.h"
#include "offscreen_app.h"
#include "runtime.h"
#include "test_support.h"

namespace yorv::app::test {

class HostedWindows : public ::testing::Test {
protected:
  // The home in a temporary folder named after `name`, then the engine (its hooks changed by `adjust`) and
  // the host.
  void start_host(const char *name, const std::function<void(::yorv::engine::EngineHooks &)> &adjust = {}) {
    dir = yorv::test::make_temp_dir(name);
    yorv::test::use_home_in(dir);
    application();
    warnings().clear();
    runtime = std::make_shared<::yorv::engine::Runtime>();
    ::yorv::engine::EngineHooks hooks;
    hooks.start_loop = false;
    if (adjust)
      adjust(hooks);
    auto e = ::yorv::engine::engine_new(runtime, dir / "data", hooks);
    ASSERT_TRUE(e);
    engine = *e;
    auto made = MainWindowHost::create(engine, runtime);
    ASSERT_TRUE(made) << made.error().message;
    host = std::move(*made);
  }
  void TearDown() override {
    host.reset();
    if (engine)
      ::yorv::engine::engine_stop(engine);
    engine.reset();
    if (runtime)
      runtime->shutdown();
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
  }

  // A paused download of a name, at an address that is never fetched.
  std::uint64_t add(const std::string &name) {
    ::yorv::engine::NewDownloadRequest r;
    r.url = "http://127.0.0.1:9/" + name;
    r.file_name = name;
    r.start = false;
    return ::yorv::engine::add_downloads(engine, std::move(r));
  }

  // A text a window shows, and how it reads in the language now in use.
  struct LanguageText {
    const char *what;
    std::function<std::string()> shown, made;
  };
  // View > Language to English, Arabic and English again: after each switch every text shows what `made`
  // gives then (a right-to-left text in Arabic only), and `unchanged` holds.
  void expect_texts_follow_the_language(std::span<const LanguageText> texts,
                                        const std::function<void()> &unchanged = {}) {
    for (const char *language : {"en", "ar", "en"}) {
      SCOPED_TRACE(language);
      emit host->view().set_language(QString::fromLatin1(language));
      QCoreApplication::processEvents();
      const bool arabic = arabic_active();
      ASSERT_EQ(arabic, std::string(language) == "ar");
      for (const LanguageText &t : texts) {
        const std::string expected = t.made();
        EXPECT_EQ(QString::fromStdString(expected).isRightToLeft(), arabic) << t.what << ": " << expected;
        EXPECT_EQ(t.shown(), expected) << t.what;
      }
      if (unchanged)
        unchanged();
    }
  }

  std::filesystem::path dir;
  ::yorv::engine::RuntimeHandle runtime;
  ::yorv::engine::EngineHandle engine;
  std::unique_ptr<MainWindowHost> host;
};

} // namespace yorv::app::test

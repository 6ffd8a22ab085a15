// Every window of the program in Arabic, offscreen: no layout mirrors and no text changes its
// alignment from the English one (a text left to its natural direction turns right-aligned), in the
// new-download dialogs, the small dialogs and the progress window as in the main window.

#include "main_window_host.h"

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include "hosted_windows.h"
#include "i18n.h"
#include "offscreen_app.h"
#include "progress_windows.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::find_visual;

// Every text item under `root`, with the alignment it draws with.
std::vector<std::pair<QPointer<QQuickItem>, int>> text_alignments(QQuickItem *root) {
  std::vector<std::pair<QPointer<QQuickItem>, int>> found;
  std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
    if (at->inherits("QQuickText") || at->inherits("QQuickTextInput") || at->inherits("QQuickTextEdit"))
      found.emplace_back(at, at->property("effectiveHorizontalAlignment").toInt());
    for (QQuickItem *child : at->childItems())
      walk(child);
  };
  walk(root);
  return found;
}

std::string where(QQuickItem *at) {
  std::string path;
  for (QQuickItem *up = at; up; up = up->parentItem())
    if (!up->objectName().isEmpty()) {
      path = up->objectName().toStdString();
      break;
    }
  return path + " (" + at->metaObject()->className() + ")";
}

class ArabicWindowsQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("arabic-windows"));
  }
  void TearDown() override {
    HostedWindows::TearDown();
    set_active_language("en");
  }
  static QQuickWindow *titled(const std::function<bool(const QString &)> &match) {
    for (QWindow *w : QGuiApplication::allWindows())
      if (w->isVisible() && match(w->title()))
        return qobject_cast<QQuickWindow *>(w);
    return nullptr;
  }
};

TEST_F(ArabicWindowsQmlTest, NoWindowMirrorsItsTexts) {
  const auto id = add("report.zip");
  NewDownloadWindows *nd = host->new_download();
  ASSERT_TRUE(nd);
  nd->dialog().write_address("https://files.test/report.zip");
  nd->dialog().write_file_name("report.zip");
  nd->dialog().write_notice_text("A notice");
  nd->dialog().write_use_auth(true);
  nd->already_downloaded().write_existing_name("report.zip");
  nd->already_downloaded().write_existing_path("/home/user/Downloads/report.zip");
  nd->duplicate_link().write_file_name("report.zip");
  nd->refresh_address().write_file_name("report.zip");
  nd->refresh_address().write_page_address("https://pages.test/where");
  for (QObject *view : std::initializer_list<QObject *>{&nd->dialog(), &nd->already_downloaded(),
                                                        &nd->duplicate_link(), &nd->refresh_address()})
    view->setProperty("shown", true);
  emit host->view().show_about();
  emit host->view().show_tip_of_the_day();
  emit host->view().add_to_browser();
  host->small_dialogs().browser_view().write_status_text("Step two:\n1. Open the page.");
  host->openers().download_complete(id);
  host->progress_windows().open(id);
  QTest::qWait(50);

  std::vector<QPointer<QQuickWindow>> windows;
  for (QWindow *w : QGuiApplication::allWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->isVisible() && q != host->window())
      windows.emplace_back(q);
  ASSERT_GE(windows.size(), 9u);
  for (QQuickWindow *w : windows)
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << w->title().toStdString();

  std::map<QQuickWindow *, std::vector<std::pair<QPointer<QQuickItem>, int>>> english;
  for (QQuickWindow *w : windows)
    english[w] = text_alignments(w->contentItem());

  // Arabic, and the windows opened again so that the texts the program fills are Arabic too.
  set_active_language("ar");
  host->view().write_language("ar");
  const QString arabic = QString::fromUtf8("نص عربي للتجربة");
  nd->dialog().write_notice_text(arabic);
  nd->dialog().write_status_text(arabic);
  nd->dialog().write_size_text(arabic);
  nd->refresh_address().write_file_name(arabic);
  emit host->view().show_about();
  emit host->view().show_tip_of_the_day();
  host->small_dialogs().browser_view().write_status_text(arabic + "\n" + arabic);
  host->openers().download_complete(id);
  host->progress_windows().open(id);
  QTest::qWait(50);
  int compared = 0;
  for (QQuickWindow *w : windows) {
    ASSERT_TRUE(w);
    SCOPED_TRACE(w->title().toStdString());
    for (const auto &[text, alignment] : english[w]) {
      if (!text || !text->isVisible())
        continue;
      ++compared;
      EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), alignment)
          << text->property("text").toString().toStdString() << " in " << where(text);
    }
  }
  EXPECT_GT(compared, 60);
  host->view().write_language("en");
}

} // namespace

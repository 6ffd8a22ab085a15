// The rows that read as one sentence of captions and boxes, offscreen in English and in Arabic: in Arabic
// their items run right to left (so the sentence reads in order), the row keeps its place in the window,
// and the rest of the window does not mirror; messages and previews keep the left alignment of the other
// labels.
#include "main_window_host.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "settings_ops.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::pump_until;

class SentenceRowsQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("sentence-rows-qml"));
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "downloads";
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }
  void TearDown() override {
    set_active_language("en");
    HostedWindows::TearDown();
  }

  QQuickItem *item(QQuickWindow *w, const char *name) {
    QQuickItem *found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return (found = yorv::app::test::find_visual(w->contentItem(), QString::fromLatin1(name))) != nullptr;
    })) << name;
    return found;
  }
};

struct Shown {
  double row_left = 0;
  std::vector<double> lefts; // the visible items' left edges, in the order they are written
  double anchor_left = 0;    // an item outside the row, which must stay where it is
};

// Opens the window, lays it out and reads the row.
using Opener = std::function<QQuickWindow *()>;

} // namespace

TEST_F(SentenceRowsQmlTest, SentenceRowsRunRightToLeftInArabicAndKeepTheirPlace) {
  struct Case {
    const char *what;
    Opener open;
    const char *row;
    const char *anchor; // a full-width item of the same window, or none
  };
  const Case cases[] = {
      {"Options > Connection, the download limit",
       [&] {
         host->openers().options(4);
         return host->options_windows().window();
       },
       "quota_row", nullptr},
      {"the scheduler's Options tab, files at the same time",
       [&] {
         emit host->view().open_scheduler();
         QQuickWindow *w = host->scheduler_windows().window();
         host->scheduler_windows().view().write_current_tab(2);
         return w;
       },
       "parallel_row", "folder"},
      {"the batch pattern tab, From, To and Wildcard size",
       [&] {
         emit host->view().add_batch_clicked();
         host->batch_windows().view().write_current_tab(1);
         return host->batch_windows().window();
       },
       "range_row", "pattern_text"},
      {"the site grabber, levels and pages",
       [&] {
         emit host->view().open_site_grabber();
         return host->site_grabber_windows().window();
       },
       "levels_row", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown shown[2];
    for (int arabic = 0; arabic < 2; ++arabic) {
      emit host->view().set_language(QString::fromLatin1(arabic ? "ar" : "en"));
      QQuickWindow *w = c.open();
      ASSERT_TRUE(w && QTest::qWaitForWindowExposed(w));
      QQuickItem *row = item(w, c.row);
      QQuickItem *anchor = c.anchor ? item(w, c.anchor) : row;
      ASSERT_TRUE(row && anchor);
      (void)w->grabWindow();
      shown[arabic].row_left = row->mapToScene(QPointF(0, 0)).x();
      shown[arabic].anchor_left = anchor->mapToScene(QPointF(0, 0)).x();
      for (QQuickItem *child : row->childItems())
        if (child->isVisible() && child->width() > 0)
          shown[arabic].lefts.push_back(child->mapToScene(QPointF(0, 0)).x());
      ASSERT_GE(shown[arabic].lefts.size(), 3u);
      w->close();
    }
    const auto &en = shown[0].lefts, &ar = shown[1].lefts;
    EXPECT_TRUE(std::is_sorted(en.begin(), en.end())) << "English reads left to right";
    EXPECT_TRUE(std::is_sorted(ar.rbegin(), ar.rend())) << "Arabic reads right to left";
    EXPECT_NE(en.front(), ar.front());
    EXPECT_DOUBLE_EQ(shown[0].row_left, shown[1].row_left) << "the row keeps its place";
    EXPECT_DOUBLE_EQ(shown[0].anchor_left, shown[1].anchor_left) << "the window does not mirror";
  }
}

// The texts of a window that show a message or a preview keep the left alignment of the window's other
// labels when they are Arabic.
TEST_F(SentenceRowsQmlTest, ArabicLabelsKeepTheWindowsAlignment) {
  emit host->view().set_language("ar");
  const QString arabic = QString::fromUtf8("رسالة للمستخدم");
  struct Case {
    const char *what;
    std::function<QQuickWindow *()> open;
    const char *label;
  };
  const Case cases[] = {
      {"Options, the message line",
       [&] {
         host->openers().options(0);
         host->options_windows().view().write_message(arabic);
         return host->options_windows().window();
       },
       "message_line"},
      {"the scheduler, the message line",
       [&] {
         emit host->view().open_scheduler();
         host->scheduler_windows().view().write_message(arabic);
         return host->scheduler_windows().window();
       },
       "message_line"},
      {"the batch dialog, the preview",
       [&] {
         emit host->view().add_batch_clicked();
         host->batch_windows().view().write_current_tab(1);
         host->batch_windows().view().write_preview_text(arabic + "\nhttp://127.0.0.1:9/a1.bin");
         return host->batch_windows().window();
       },
       "preview_text"},
      {"the batch dialog, its error",
       [&] {
         emit host->view().add_batch_clicked();
         host->batch_windows().view().write_error_text(arabic);
         return host->batch_windows().window();
       },
       "error_text"},
      {"the playlist dialog, the bottom line",
       [&] {
         emit host->view().open_playlist();
         host->playlist_windows().view().write_error_text(arabic);
         return host->playlist_windows().window();
       },
       "bottom_status"},
      {"the site grabber, its progress",
       [&] {
         emit host->view().open_site_grabber();
         host->site_grabber_windows().view().write_progress_text(arabic);
         return host->site_grabber_windows().window();
       },
       "progress_text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QQuickWindow *w = c.open();
    ASSERT_TRUE(w && QTest::qWaitForWindowExposed(w));
    QQuickItem *label = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      label = yorv::app::test::find_visual(w->contentItem(), QString::fromLatin1(c.label));
      return label && label->property("text").toString().startsWith(arabic);
    }));
    EXPECT_EQ(label->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    w->close();
  }
}

// Every window of the program in Arabic, offscreen: no layout mirrors and no text changes its
// alignment from the English one (a text left to its natural direction turns right-aligned), in the
// new-download dialogs, the small dialogs, the progress window, the site grabber, Options, the scheduler,
// the batch and playlist dialogs as in the main window; an open drop-down's entries line up with its box.

#include "main_window_host.h"

#include <algorithm>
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
#include "right_to_left_line.h"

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
  emit host->view().open_site_grabber();
  host->openers().options(3);
  emit host->view().open_scheduler();
  emit host->view().add_batch_clicked();
  emit host->view().open_playlist();
  QTest::qWait(50);

  std::vector<QPointer<QQuickWindow>> windows;
  for (QWindow *w : QGuiApplication::allWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->isVisible() && q != host->window())
      windows.emplace_back(q);
  ASSERT_GE(windows.size(), 14u);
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
  host->site_grabber_windows().poll();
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

namespace {

// Where a text item's text begins on the left, on the scene: a text input's from its cursor places inside
// its padding (a right-to-left text starts at its right end), a text's from its alignment.
qreal drawn_left(QQuickItem *text) {
  if (text->inherits("QQuickTextInput")) {
    qreal left = 1e9;
    for (const int pos : {0, static_cast<int>(text->property("text").toString().size())}) {
      QRectF at;
      QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, pos));
      left =
          std::min(left, text->mapToScene(QPointF(text->property("leftPadding").toReal() + at.x(), 0)).x());
    }
    return left;
  }
  const qreal free = text->width() - text->property("leftPadding").toReal() -
                     text->property("rightPadding").toReal() - text->property("contentWidth").toReal();
  const int alignment = text->property("effectiveHorizontalAlignment").toInt();
  const qreal offset = alignment == Qt::AlignRight ? free : alignment == Qt::AlignHCenter ? free / 2 : 0;
  return text->mapToScene(QPointF(text->property("leftPadding").toReal() + offset, 0)).x();
}

QQuickItem *first_text(QQuickItem *at) {
  if (at->inherits("QQuickText"))
    return at;
  for (QQuickItem *child : at->childItems())
    if (QQuickItem *found = first_text(child))
      return found;
  return nullptr;
}

} // namespace

// An open drop-down lists its entries as the closed box shows its entry, in both languages: each entry's text
// starts where the box's text starts (Arabic ones too, which left to themselves would turn right-aligned
// in the box only), and the arrow stays at the box's right end as in the rest of the window.
TEST_F(ArabicWindowsQmlTest, OpenDropDownsShowTheirEntriesWhereTheBoxShowsItsText) {
  struct Case {
    const char *what;
    std::function<QQuickWindow *()> open;
    const char *box;
  };
  const auto open_grabber = [&] {
    emit host->view().open_site_grabber();
    return host->site_grabber_windows().window();
  };
  const Case cases[] = {
      {"the site grabber, Get", open_grabber, "preset_box"},
      {"the site grabber, Show", open_grabber, "kind_box"},
      {"Options > Downloads, the progress window",
       [&] {
         host->openers().options(3);
         return host->options_windows().window();
       },
       "progress_mode"},
      {"the scheduler, when the queue is done",
       [&] {
         emit host->view().open_scheduler();
         host->scheduler_windows().view().write_current_tab(0);
         return host->scheduler_windows().window();
       },
       "after_done"},
      {"the playlist, the quality",
       [&] {
         emit host->view().open_playlist();
         return host->playlist_windows().window();
       },
       "quality_box"},
  };
  for (const char *language : {"en", "ar"}) {
    emit host->view().set_language(QString::fromLatin1(language));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + language);
      QQuickWindow *w = c.open();
      ASSERT_TRUE(w && QTest::qWaitForWindowExposed(w));
      QQuickItem *box = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (box = find_visual(w->contentItem(), c.box)) != nullptr; }));
      QObject *popup = box->property("popup").value<QObject *>();
      ASSERT_TRUE(popup);
      QMetaObject::invokeMethod(popup, "open");
      ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));
      (void)w->grabWindow();

      auto *shown = box->property("contentItem").value<QQuickItem *>();
      ASSERT_TRUE(shown);
      const QString text = box->property("displayText").toString();
      ASSERT_EQ(shown->property("text").toString(), text);
      EXPECT_EQ(text.isRightToLeft(), std::string(language) == "ar") << text.toStdString();
      const qreal box_left = box->mapToScene(QPointF(0, 0)).x();
      const qreal shown_from = drawn_left(shown) - box_left;

      auto *list = box->property("list_view").value<QQuickItem *>();
      ASSERT_TRUE(list);
      const qreal list_left = list->mapToScene(QPointF(0, 0)).x();
      int entries = 0;
      bool chosen_seen = false;
      for (QQuickItem *entry : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        QQuickItem *label = entry->isVisible() ? first_text(entry) : nullptr;
        if (!label)
          continue;
        ++entries;
        chosen_seen = chosen_seen || label->property("text").toString() == text;
        EXPECT_NEAR(drawn_left(label) - list_left, shown_from, 2.0)
            << label->property("text").toString().toStdString() << " under " << text.toStdString();
        EXPECT_LE(drawn_left(label) + label->property("contentWidth").toReal(), list_left + list->width());
      }
      EXPECT_GE(entries, 3);
      EXPECT_TRUE(chosen_seen);
      auto *arrow = box->property("indicator").value<QQuickItem *>();
      ASSERT_TRUE(arrow);
      EXPECT_GT(arrow->mapToScene(QPointF(0, 0)).x() - box_left, box->width() / 2);

      popup->setProperty("visible", false);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }));
      w->close();
    }
  }
  emit host->view().set_language("en");
}

// Every Arabic message that holds an address ("http://", "https://…/playlist?list=…") draws it in its own
// order inside the right-to-left sentence: "http://" is not shown as "//:http", nor does the end of an
// address move before its start.
TEST_F(ArabicWindowsQmlTest, AddressesInArabicMessagesKeepTheirOrder) {
  int addresses = 0;
  for (const TranslationRow &row : translation_table()) {
    const QString text = QString::fromUtf8(row.arabic.data(), static_cast<qsizetype>(row.arabic.size()));
    if (!text.contains(QStringLiteral("://")))
      continue;
    SCOPED_TRACE(std::string(row.english));
    const yorv::app::test::RightToLeftLine line(text);
    const auto in_address = [&](qsizetype i) {
      const QChar c = text[i];
      return c.unicode() < 128 ? !c.isSpace() && c != u'(' && c != u')' : c == QChar(0x2026);
    };
    for (qsizetype at = text.indexOf(QStringLiteral("://")); at >= 0;
         at = text.indexOf(QStringLiteral("://"), at + 3)) {
      qsizetype start = at, end = at + 3;
      while (start > 0 && text[start - 1].isLetter() && text[start - 1].unicode() < 128)
        --start;
      while (end < text.size() && in_address(end))
        ++end;
      ++addresses;
      // The cursor after each of its characters but the last stands further right than the one before.
      for (qsizetype i = start + 1; i + 1 < end; ++i)
        EXPECT_LT(line.cursor_x(i), line.cursor_x(i + 1))
            << text.mid(start, end - start).toStdString() << " at " << (i - start);
    }
  }
  EXPECT_GE(addresses, 7);
}

// The keys of the new-download dialog and its three questions, offscreen: Enter presses the button
// that has the keyboard or else the default one, Esc is Cancel, a field that uses Return keeps it,
// and a disabled default button takes no Enter. No QML warning.

#include "main_window_host.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "hosted_windows.h"
#include "i18n.h"
#include "offscreen_app.h"

using namespace yorv::app;

namespace {

using yorv::app::test::find_visual;

class NewDownloadKeysQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("new-download-keys"));
    windows = host->new_download();
    ASSERT_NE(windows, nullptr);
  }

  // Shows the window titled `title` by writing `shown` on its view object.
  QQuickWindow *show(QObject *view, const QString &title) {
    view->setProperty("shown", true);
    QQuickWindow *found = nullptr;
    for (QWindow *w : QGuiApplication::allWindows())
      if (w->title() == title)
        found = qobject_cast<QQuickWindow *>(w);
    EXPECT_TRUE(found) << title.toStdString();
    if (found) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(found));
      found->requestActivate();
    }
    return found;
  }
  static QQuickItem *item(QQuickWindow *w, const char *name) { return find_visual(w->contentItem(), name); }

  NewDownloadWindows *windows = nullptr;
};

struct Case {
  const char *window;
  const char *focus; // the item that has the keyboard when the key comes; empty: as the window opens
  Qt::Key key;
  const char *raised; // the callback raised, empty: none
};

// Which callback each key raises in each window, from where the keyboard is.
TEST_F(NewDownloadKeysQmlTest, EnterPressesTheDefaultOrFocusedButtonAndEscCancels) {
  NewDownloadDialog &dialog = windows->dialog();
  AlreadyDownloadedDialog &already = windows->already_downloaded();
  DuplicateLinkDialog &duplicate = windows->duplicate_link();
  RefreshAddressDialog &refresh = windows->refresh_address();
  struct Window {
    const char *name;
    QObject *view;
    QString title;
  };
  const Window all[] = {{"new", &dialog, "Download File Info"},
                        {"already", &already, "Already downloaded"},
                        {"duplicate", &duplicate, "Duplicate download link"},
                        {"refresh", &refresh, "Refresh download address"}};
  const Case cases[] = {
      {"new", "address_field", Qt::Key_Return, "check"},
      {"new", "address_field", Qt::Key_Enter, "check"},
      {"new", "save_as_field", Qt::Key_Return, "start_download"},
      {"new", "description_field", Qt::Key_Enter, "start_download"},
      {"new", "later_button", Qt::Key_Return, "download_later"},
      {"new", "cancel_button", Qt::Key_Return, "cancel"},
      {"new", "remember_path_box", Qt::Key_Return, "start_download"},
      {"new", "description_field", Qt::Key_Escape, "cancel"},
      {"new", "address_field", Qt::Key_Escape, "cancel"},
      {"already", "", Qt::Key_Return, "open_existing_file"},
      {"already", "download_again_button", Qt::Key_Return, "download_again"},
      {"already", "open_folder_button", Qt::Key_Enter, "open_existing_folder"},
      {"already", "", Qt::Key_Escape, "cancelled"},
      {"duplicate", "", Qt::Key_Return, "answer"},
      {"duplicate", "cancel_button", Qt::Key_Return, "cancel"},
      {"duplicate", "remember_box", Qt::Key_Return, "answer"},
      {"duplicate", "", Qt::Key_Escape, "cancel"},
      {"refresh", "address_field", Qt::Key_Return, "use_address"},
      {"refresh", "open_page_button", Qt::Key_Return, "open_page"},
      {"refresh", "address_field", Qt::Key_Escape, "stop_waiting"},
  };
  dialog.write_address("https://files.test/a.zip");
  refresh.write_page_address("https://pages.test/where");
  refresh.write_address_text("https://files.test/new.zip");
  const char *callbacks[] = {
      "check",          "start_download",       "download_later", "cancel", "open_existing_file",
      "download_again", "open_existing_folder", "cancelled",      "answer", "use_address",
      "open_page",      "stop_waiting"};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.focus + " " + std::to_string(c.key));
    const Window *win = nullptr;
    for (const Window &w : all)
      if (std::string(w.name) == c.window)
        win = &w;
    ASSERT_TRUE(win);
    // Only the signals count: the windows stay up and nothing is added.
    QObject::disconnect(win->view, nullptr, nullptr, nullptr);
    QQuickWindow *w = show(win->view, win->title);
    ASSERT_TRUE(w);
    if (*c.focus) {
      QQuickItem *target = item(w, c.focus);
      ASSERT_TRUE(target);
      target->forceActiveFocus(Qt::TabFocusReason);
      ASSERT_TRUE(target->hasActiveFocus());
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = win->view->metaObject();
    for (const char *name : callbacks) {
      const int at = meta->indexOfSignal((std::string(name) + "()").c_str());
      spies.push_back(at < 0 ? nullptr : std::make_unique<QSignalSpy>(win->view, meta->method(at)));
    }
    QTest::keyClick(w, c.key);
    for (std::size_t i = 0; i < spies.size(); ++i) {
      if (!spies[i])
        continue;
      EXPECT_EQ(spies[i]->count(), *c.raised && std::string(callbacks[i]) == c.raised ? 1 : 0)
          << callbacks[i];
    }
    win->view->setProperty("shown", false);
  }
}

// A default button that is disabled takes no Enter: the dialog stays as it is.
TEST_F(NewDownloadKeysQmlTest, DisabledDefaultButtonTakesNoEnter) {
  NewDownloadDialog &dialog = windows->dialog();
  QObject::disconnect(&dialog, nullptr, nullptr, nullptr);
  dialog.write_address("");
  QQuickWindow *w = show(&dialog, "Download File Info");
  ASSERT_TRUE(w);
  item(w, "description_field")->forceActiveFocus(Qt::TabFocusReason);
  QSignalSpy start(&dialog, &NewDownloadDialog::start_download);
  QSignalSpy later(&dialog, &NewDownloadDialog::download_later);
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(start.count(), 0);
  EXPECT_EQ(later.count(), 0);
  // The refresh dialog's "Use it" without an address either.
  RefreshAddressDialog &refresh = windows->refresh_address();
  QObject::disconnect(&refresh, nullptr, nullptr, nullptr);
  refresh.write_address_text("");
  QQuickWindow *r = show(&refresh, "Refresh download address");
  ASSERT_TRUE(r);
  item(r, "address_field")->forceActiveFocus(Qt::TabFocusReason);
  QSignalSpy use(&refresh, &RefreshAddressDialog::use_address);
  QTest::keyClick(r, Qt::Key_Return);
  EXPECT_EQ(use.count(), 0);
}

} // namespace

// Tab walks from the address through the whole dialog to "Start Download", whose focus shows, and on to
// Cancel and back to the address.
TEST_F(NewDownloadKeysQmlTest, TabReachesEveryButton) {
  NewDownloadDialog &dialog = windows->dialog();
  QObject::disconnect(&dialog, nullptr, nullptr, nullptr);
  dialog.write_address("https://files.test/a.zip");
  QQuickWindow *w = show(&dialog, "Download File Info");
  ASSERT_TRUE(w);
  QQuickItem *address = item(w, "address_field");
  ASSERT_TRUE(address);
  address->forceActiveFocus(Qt::TabFocusReason);
  std::vector<std::string> reached;
  for (int i = 0; i < 40 && reached.size() < 40; ++i) {
    QTest::keyClick(w, Qt::Key_Tab);
    QQuickItem *at = w->activeFocusItem();
    for (; at && at->objectName().isEmpty(); at = at->parentItem()) {
    }
    reached.push_back(at ? at->objectName().toStdString() : "(none)");
    if (reached.back() == "address_field")
      break;
  }
  const auto has = [&](const char *name) {
    return std::find(reached.begin(), reached.end(), name) != reached.end();
  };
  EXPECT_TRUE(has("later_button")) << ::testing::PrintToString(reached);
  EXPECT_TRUE(has("start_button")) << ::testing::PrintToString(reached);
  EXPECT_TRUE(has("cancel_button")) << ::testing::PrintToString(reached);
  EXPECT_EQ(reached.back(), "address_field") << ::testing::PrintToString(reached);

  // The keyboard on "Start Download" shows: a ring round its accent fill, as the other buttons have one.
  QQuickItem *start = item(w, "start_button");
  ASSERT_TRUE(start);
  const auto edge = [&] {
    const QPointF at = start->mapToScene(QPointF(1, start->height() / 2));
    return w->grabWindow().pixelColor(at.toPoint());
  };
  const auto fill = [&] {
    const QPointF at = start->mapToScene(QPointF(6, 6));
    return w->grabWindow().pixelColor(at.toPoint());
  };
  address->forceActiveFocus(Qt::TabFocusReason);
  const QColor unfocused = edge();
  start->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edge() != unfocused; })) << unfocused.name().toStdString();
  EXPECT_NE(edge(), fill()) << edge().name().toStdString();
  dialog.setProperty("shown", false);
}

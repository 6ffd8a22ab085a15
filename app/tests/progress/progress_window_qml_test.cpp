// The progress window's markup over its view object, offscreen: which parts exist for which
// state, what each click raises, values the program writes raising no callback, the tabs,
// the details toggle and the connections, with no QML warning.

#include "offscreen_app.h"
#include "progress_window.h"
#include "progress_window_host.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "ui_setup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::find_visual;
using yorv::app::test::warnings;
QApplication &application() {
  return yorv::app::test::application(true);
}

eng::Segment seg(std::uint64_t start, std::uint64_t pos, std::uint64_t end, bool active) {
  eng::Segment s;
  s.start = start;
  s.pos = pos;
  s.end = end;
  s.active = active;
  return s;
}

class ProgressWindowQml : public ::testing::Test {
protected:
  void SetUp() override {
    application();
    warnings().clear();
    qml = std::make_unique<QQmlEngine>();
    yorv::ui::prepare_engine(*qml);
    view = std::make_unique<ProgressWindow>();
    eng::DownloadView v;
    v.file_name = "movie.mp4";
    v.url = "http://127.0.0.1:9/movie.mp4";
    v.total_size = 1000;
    v.downloaded = 450;
    v.status = eng::DownloadStatus::Downloading;
    v.segments = {seg(0, 300, 500, true), seg(500, 650, 1000, true)};
    fill_progress_window(*view, v);
    QQmlComponent component(qml.get(), QUrl(QStringLiteral("qrc:/Yorv/Ui/ProgressWindow.qml")));
    QObject *made =
        component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(view.get())}});
    window.reset(qobject_cast<QQuickWindow *>(made));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    view.reset();
    globals.reset();
    qml.reset();
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
  }
  QQuickItem *item(const char *name) {
    QQuickItem *found = find_visual(window->contentItem(), QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  bool shown(const char *name) {
    QQuickItem *found = find_visual(window->contentItem(), QString::fromLatin1(name));
    return found && found->isVisible();
  }
  // Lets the window lay out and draw once: parts just shown are placed at their next frame.
  void next_frame() {
    QSignalSpy drawn(window.get(), &QQuickWindow::frameSwapped);
    window->update();
    drawn.wait(1000);
  }
  void click(QQuickItem *target) {
    ASSERT_TRUE(target);
    next_frame();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  void settle() {
    QTest::qWait(1);
    QCoreApplication::processEvents();
  }
  // The engine's language singleton (its `language` 0 English, 1 Arabic).
  QObject *app_language() {
    if (!globals) {
      QQmlComponent c(qml.get());
      c.setData("import QtQml\nimport Yorv.Ui\nQtObject { property QtObject language: AppLanguage }",
                QUrl("qrc:/test/globals.qml"));
      globals.reset(c.create());
      if (!globals) {
        ADD_FAILURE() << c.errorString().toStdString();
        return nullptr;
      }
    }
    return globals->property("language").value<QObject *>();
  }

  std::unique_ptr<QQmlEngine> qml;
  std::unique_ptr<QObject> globals;
  std::unique_ptr<ProgressWindow> view;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(ProgressWindowQml, TitleWidthAndButtonsByState) {
  EXPECT_EQ(window->title(), "45% movie.mp4");
  EXPECT_EQ(window->width(), 560);
  struct Case {
    int status;
    bool pause, resume, error_pane;
    const char *bottom;
  };
  for (const Case c : {Case{0, true, false, false, "Cancel"}, Case{1, true, false, false, "Cancel"},
                       Case{2, false, true, false, "Cancel"}, Case{3, false, false, false, "Close"},
                       Case{4, false, false, true, "Cancel"}}) {
    SCOPED_TRACE(c.status);
    view->write_status_code(c.status);
    settle();
    EXPECT_EQ(shown("pause_button"), c.pause);
    EXPECT_EQ(shown("resume_button"), c.resume);
    EXPECT_EQ(shown("error_pane"), c.error_pane);
    EXPECT_EQ(shown("failure_cause"), c.error_pane);
    EXPECT_EQ(item("bottom_button")->property("text").toString(), c.bottom);
    QSignalSpy cancel(view.get(), &ProgressWindow::cancel_clicked);
    QSignalSpy close(view.get(), &ProgressWindow::close_clicked);
    click(item("bottom_button"));
    EXPECT_EQ(close.count(), c.status == 3 ? 1 : 0);
    EXPECT_EQ(cancel.count(), c.status == 3 ? 0 : 1);
  }
  view->write_status_code(1);
  settle();
  QSignalSpy pause(view.get(), &ProgressWindow::pause_clicked);
  click(item("pause_button"));
  EXPECT_EQ(pause.count(), 1);
  view->write_status_code(2);
  settle();
  QSignalSpy resume(view.get(), &ProgressWindow::resume_clicked);
  click(item("resume_button"));
  EXPECT_EQ(resume.count(), 1);
  EXPECT_TRUE(item("resume_button")->property("highlighted").toBool());
  // The error message shows in any status; the error pane's buttons raise one callback each.
  view->write_error_text("HTTP 404");
  settle();
  EXPECT_TRUE(shown("error_message"));
  view->write_status_code(4);
  settle();
  QSignalSpy retry(view.get(), &ProgressWindow::retry_clicked);
  QSignalSpy folder(view.get(), &ProgressWindow::open_folder_clicked);
  QSignalSpy copy(view.get(), &ProgressWindow::copy_error_clicked);
  click(item("retry_button"));
  click(item("open_folder_button"));
  click(item("copy_error_button"));
  EXPECT_EQ(retry.count(), 1);
  EXPECT_EQ(folder.count(), 1);
  EXPECT_EQ(copy.count(), 1);
}

TEST_F(ProgressWindowQml, DetailsToggleAndConnections) {
  settle();
  const int tall = window->height();
  QQuickItem *connections = item("connections_loader");
  const int view_height = static_cast<int>(connections->height());
  EXPECT_GT(view_height, 180);
  click(item("details_button"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->height() != tall; }, 2000));
  EXPECT_EQ(window->height(), tall - view_height);
  EXPECT_EQ(item("details_button")->property("text").toString(), "Show details >>");
  click(item("details_button"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->height() == tall; }, 2000));
  EXPECT_EQ(window->height(), tall);
  // Two connections in the list; from seven rows on the list scrolls.
  QQuickItem *list = item("connection_list");
  EXPECT_EQ(list->property("count").toInt(), 2);
  auto rows_of = [](int n) {
    eng::DownloadView v;
    v.status = eng::DownloadStatus::Downloading;
    for (int i = 0; i < n; ++i)
      v.segments.push_back(seg(i * 100, i * 100 + 50, i * 100 + 100, true));
    return build_connection_rows(v, nullptr);
  };
  view->connection_rows()->set_rows(rows_of(6));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == 6; }, 2000));
  QTest::qWait(50);
  EXPECT_LE(list->property("contentHeight").toReal(), list->height());
  view->connection_rows()->set_rows(rows_of(7));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == 7; }, 2000));
  QTest::qWait(50);
  EXPECT_GT(list->property("contentHeight").toReal(), list->height());
}

TEST_F(ProgressWindowQml, SpeedLimiterTab) {
  view->write_speed_limit_on(false);
  view->write_speed_limit_kbps(500);
  click(item("tab1"));
  settle();
  QSignalSpy changed(view.get(), &ProgressWindow::limit_changed);
  EXPECT_FALSE(item("limit_spin")->isEnabled());
  EXPECT_EQ(item("preset_1024")->property("text").toString(), "1 MB/s");
  EXPECT_EQ(item("preset_128")->property("text").toString(), "128 KB/s");
  click(item("preset_1024"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(view->speed_limit_on());
  EXPECT_EQ(view->speed_limit_kbps(), 1024);
  settle();
  EXPECT_TRUE(item("limit_box")->property("checked").toBool());
  EXPECT_EQ(item("limit_spin")->property("value").toInt(), 1024);
  EXPECT_TRUE(item("limit_spin")->isEnabled());
  // The same preset again still reports.
  click(item("preset_1024"));
  EXPECT_EQ(changed.count(), 2);
  // Values the program writes raise nothing and show at once.
  view->write_speed_limit_kbps(700);
  view->write_speed_limit_on(false);
  settle();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(item("limit_spin")->property("value").toInt(), 700);
  EXPECT_FALSE(item("limit_box")->property("checked").toBool());
  // The user's toggle writes the view first, then reports.
  click(item("limit_box"));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_TRUE(view->speed_limit_on());
  EXPECT_EQ(view->speed_limit_kbps(), 700);
  // Leaving the tab and coming back shows the same values.
  click(item("tab0"));
  settle();
  click(item("tab1"));
  settle();
  EXPECT_TRUE(item("limit_box")->property("checked").toBool());
  EXPECT_EQ(item("limit_spin")->property("value").toInt(), 700);
}

TEST_F(ProgressWindowQml, CompletionTab) {
  view->write_on_complete_action(3);
  click(item("tab2"));
  settle();
  QSignalSpy changed(view.get(), &ProgressWindow::completion_changed);
  QQuickItem *choice = item("completion_choice");
  EXPECT_EQ(choice->property("currentIndex").toInt(), 3);
  EXPECT_FALSE(item("force_box")->isEnabled());
  view->write_on_complete_action(1);
  settle();
  EXPECT_EQ(choice->property("currentIndex").toInt(), 1);
  EXPECT_TRUE(item("force_box")->isEnabled());
  EXPECT_EQ(changed.count(), 0);
  // The user's pick by keyboard: the choice list takes the arrow keys.
  choice->forceActiveFocus();
  QTest::keyClick(window.get(), Qt::Key_Down);
  settle();
  EXPECT_EQ(view->on_complete_action(), 2);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(item("force_box")->isEnabled());
  const bool before = view->show_complete_dialog();
  click(item("complete_box"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_NE(view->show_complete_dialog(), before);
}

// The choice keeps the entry the window holds when the language changes while the page is shown, and a pick
// by keyboard afterwards reaches the window.
TEST_F(ProgressWindowQml, CompletionChoiceKeepsItsEntryWhenTheLanguageChanges) {
  QObject *language = app_language();
  ASSERT_TRUE(language);
  view->write_on_complete_action(3);
  click(item("tab2"));
  settle();
  QQuickItem *choice = item("completion_choice");
  ASSERT_TRUE(choice);
  for (const auto &[code, shown] :
       {std::pair{1, "الخروج من Yorv Download"}, std::pair{0, "Exit Yorv Download"}}) {
    SCOPED_TRACE(code);
    language->setProperty("language", code);
    settle();
    EXPECT_EQ(view->on_complete_action(), 3);
    EXPECT_EQ(choice->property("currentIndex").toInt(), 3);
    EXPECT_EQ(choice->property("displayText").toString().toStdString(), shown);
  }
  QSignalSpy changed(view.get(), &ProgressWindow::completion_changed);
  choice->forceActiveFocus();
  QTest::keyClick(window.get(), Qt::Key_Down);
  EXPECT_EQ(view->on_complete_action(), 4);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(choice->property("displayText").toString().toStdString(), "Hibernate");
}

// Arabic keeps the left-to-right order of the parts: captions before their values.
TEST_F(ProgressWindowQml, ArabicKeepsTheOrder) {
  QObject *language = app_language();
  ASSERT_TRUE(language);
  language->setProperty("language", 1);
  QTest::qWait(50);
  click(item("tab1"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return find_visual(window->contentItem(), "rate_caption") != nullptr; }, 2000));
  QQuickItem *caption = item("rate_caption");
  QQuickItem *value = item("rate_value");
  EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8("سرعة النقل"));
  EXPECT_LT(caption->mapToScene(QPointF(0, 0)).x(), value->mapToScene(QPointF(0, 0)).x());
  EXPECT_EQ(item("preset_1024")->property("text").toString(), QString::fromUtf8("1 ميجا/ث"));
  EXPECT_LT(item("preset_128")->mapToScene(QPointF(0, 0)).x(),
            item("preset_5120")->mapToScene(QPointF(0, 0)).x());
  // Every preset inside the page.
  EXPECT_LE(item("preset_5120")->mapToScene(QPointF(item("preset_5120")->width(), 0)).x(), 10 + 14 + 512);
  language->setProperty("language", 0);
}

TEST_F(ProgressWindowQml, TabsByKeyboard) {
  QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(shown("limit_box"));
  QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(shown("completion_choice"));
  QTest::keyClick(window.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  settle();
  EXPECT_TRUE(shown("limit_box"));
}

// The keys a user without a mouse presses: Tab to Pause, Space; the focus stays on the button that
// takes its place; Ctrl+Tab to the limiter, back to the slowest preset, and to the check box.
TEST_F(ProgressWindowQml, KeyboardOnly) {
  view->write_status_code(1);
  view->write_speed_limit_on(false);
  settle();
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(window.get(), k, m);
    settle();
  };
  QSignalSpy pause(view.get(), &ProgressWindow::pause_clicked);
  QSignalSpy resume(view.get(), &ProgressWindow::resume_clicked);
  QSignalSpy limit(view.get(), &ProgressWindow::limit_changed);
  key(Qt::Key_Tab);
  EXPECT_TRUE(item("details_button")->hasActiveFocus());
  key(Qt::Key_Tab);
  EXPECT_TRUE(item("pause_button")->hasActiveFocus());
  key(Qt::Key_Space);
  EXPECT_EQ(pause.count(), 1);
  view->write_status_code(2);
  QTest::qWait(20);
  EXPECT_TRUE(item("resume_button")->hasActiveFocus());
  key(Qt::Key_Space);
  EXPECT_EQ(resume.count(), 1);
  view->write_status_code(1);
  QTest::qWait(20);
  EXPECT_TRUE(item("pause_button")->hasActiveFocus());
  key(Qt::Key_Tab, Qt::ControlModifier);
  for (int i = 0; i < 7; ++i)
    key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(item("preset_128")->hasActiveFocus());
  key(Qt::Key_Space);
  EXPECT_EQ(limit.count(), 1);
  EXPECT_TRUE(view->speed_limit_on());
  EXPECT_EQ(view->speed_limit_kbps(), 128);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(item("limit_box")->hasActiveFocus());
  key(Qt::Key_Space);
  EXPECT_EQ(limit.count(), 2);
  EXPECT_FALSE(view->speed_limit_on());
}

// Enter presses the button that has the keyboard, else Resume while it shows; Esc is the bottom
// button: Cancel while the download is unfinished, Close once it is complete.
TEST_F(ProgressWindowQml, EnterAndEsc) {
  struct Case {
    int status;
    const char *focus; // empty: the window itself
    Qt::Key key;
    const char *raised; // empty: none
  };
  const Case cases[] = {
      {1, "", Qt::Key_Return, ""},
      {1, "pause_button", Qt::Key_Return, "pause_clicked"},
      {1, "bottom_button", Qt::Key_Enter, "cancel_clicked"},
      {1, "", Qt::Key_Escape, "cancel_clicked"},
      {2, "", Qt::Key_Return, "resume_clicked"},
      {2, "resume_button", Qt::Key_Enter, "resume_clicked"},
      {2, "", Qt::Key_Escape, "cancel_clicked"},
      {3, "", Qt::Key_Escape, "close_clicked"},
      {3, "", Qt::Key_Return, ""},
  };
  const char *callbacks[] = {"pause_clicked", "resume_clicked", "cancel_clicked", "close_clicked"};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.focus + " " + std::to_string(c.key));
    view->write_status_code(c.status);
    settle();
    if (*c.focus)
      item(c.focus)->forceActiveFocus(Qt::TabFocusReason);
    else if (QQuickItem *button = window->activeFocusItem();
             button && button->inherits("QQuickAbstractButton"))
      button->setFocus(false); // the window keeps the keyboard, no button has it
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char *name : callbacks)
      spies.push_back(std::make_unique<QSignalSpy>(
          view.get(),
          view->metaObject()->method(view->metaObject()->indexOfSignal((std::string(name) + "()").c_str()))));
    QTest::keyClick(window.get(), c.key);
    settle();
    for (std::size_t i = 0; i < spies.size(); ++i)
      EXPECT_EQ(spies[i]->count(), std::string(callbacks[i]) == c.raised ? 1 : 0) << callbacks[i];
  }
  // Enter on the details button folds the connections away.
  item("details_button")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(window.get(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(window->property("details_shown").toBool());
}

TEST_F(ProgressWindowQml, ProgressFillAndStripPixels) {
  view->write_progress(0.5);
  view->write_status_code(1);
  QTest::qWait(300); // past the fill's animation
  const QImage shot = window->grabWindow();
  QQuickItem *bar = item("progress_bar");
  const QPointF bar_at = bar->mapToScene(QPointF(0, 0));
  const int y = static_cast<int>(bar_at.y()) + 9;
  const int x0 = static_cast<int>(bar_at.x());
  // The fill covers 269 of the 538 inner pixels.
  EXPECT_EQ(shot.pixelColor(x0 + 1 + 268, y).green() > shot.pixelColor(x0 + 1 + 268, y).red(), true);
  EXPECT_NE(shot.pixelColor(x0 + 1 + 271, y), shot.pixelColor(x0 + 1 + 266, y));
  // The strip: the first connection spans 0..0.3 in the accent colour, marks at 0 and 0.5 in red.
  QQuickItem *strip = item("connection_strip");
  const QPointF at = strip->mapToScene(QPointF(0, 0));
  const int sy = static_cast<int>(at.y()) + 10;
  const int sx = static_cast<int>(at.x());
  EXPECT_EQ(shot.pixelColor(sx + 1 + 100, sy), QColor("#1F6FEB"));
  EXPECT_EQ(shot.pixelColor(sx + 1, sy), QColor("#D23B32"));
  EXPECT_EQ(shot.pixelColor(sx + 1 + 269, sy), QColor("#D23B32"));
  EXPECT_EQ(shot.pixelColor(sx + 1 + 200, sy), QColor("#FFFFFF"));

  // Resume in the primary look: the accent colour behind its text.
  view->write_status_code(2);
  QQuickItem *resume = item("resume_button");
  ASSERT_TRUE(QTest::qWaitFor([&] { return resume->mapToScene(QPointF(0, 0)).x() > 200; }, 2000));
  const QPointF corner = resume->mapToScene(QPointF(4, 4));
  EXPECT_EQ(window->grabWindow().pixelColor(corner.toPoint()), QColor("#1F6FEB"));
}

// A window the program shows where it would reach past the screen's edge comes back inside the work
// area, also when it grows with its details.
TEST_F(ProgressWindowQml, ShownWindowStaysOnTheScreen) {
  auto make = qml_progress_window_maker(qml.get());
  ProgressWindow other;
  eng::DownloadView v;
  v.file_name = "edge.bin";
  v.total_size = 1000;
  v.status = eng::DownloadStatus::Downloading;
  v.segments = {seg(0, 300, 1000, true)};
  fill_progress_window(other, v);
  auto handle = make(other);
  ASSERT_TRUE(handle);
  QQuickWindow *shown = nullptr;
  for (QWindow *w : QGuiApplication::allWindows())
    if (w->title().endsWith("edge.bin"))
      shown = qobject_cast<QQuickWindow *>(w);
  ASSERT_TRUE(shown);
  const QRect area = shown->screen()->availableGeometry();
  shown->setPosition(area.right() - 100, area.bottom() - 50);
  handle->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  EXPECT_TRUE(area.contains(shown->frameGeometry())) << shown->x() << "," << shown->y();
  // Hidden details, then shown again: the taller window is moved up.
  shown->setProperty("details_shown", false);
  QTest::qWait(20);
  shown->setPosition(area.left(), area.bottom() + 1 - shown->frameGeometry().height());
  shown->setProperty("details_shown", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(shown->frameGeometry()); }, 2000))
      << shown->y() << " " << shown->height();
  handle.reset();
}

} // namespace

// The site grabber window of the running program, offscreen: opened from the main window's callback and
// from a "/links" request of the local API, its two modes and three empty-list texts, the buttons of the
// explore panel, rows that a click checks through the controller, the filters, Check all, the status line,
// the custom types' enabled rule, Arabic texts, and no QML warning.
#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include "hosted_windows.h"
#include "i18n.h"

using namespace yorv::app;

namespace {

class SiteGrabberQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("site-grabber-qml"));
    ASSERT_TRUE(host->site_grabber_windows().window());
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }

  SiteGrabberWindow &view() { return host->site_grabber_windows().view(); }
  QQuickWindow *window() { return host->site_grabber_windows().window(); }
  QQuickItem *item(const char *name) {
    return yorv::app::test::find_visual(window()->contentItem(), QString::fromLatin1(name));
  }
  QString text_of(const char *name) {
    QQuickItem *it = item(name);
    return it ? it->property("text").toString() : QStringLiteral("<none>");
  }
  void click(QQuickItem *it) {
    ASSERT_TRUE(it);
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  void type(const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window(), *c);
  }
  // The links of a browser page, as the local API hands them to the UI thread.
  void send_links(std::vector<PageLink> links) {
    LinksRequest r;
    r.page = "http://127.0.0.1:9/page.html";
    r.links = std::move(links);
    host->controller().pump_api_requests({ApiUiRequest(r)});
  }
  std::vector<bool> checks() {
    std::vector<bool> out;
    for (const auto &r : view().found_links().rows())
      out.push_back(r.checked);
    return out;
  }
};

const std::vector<PageLink> some_links = {{"http://127.0.0.1:9/a.png", "Picture"},
                                          {"http://127.0.0.1:9/b.zip", "Archive"},
                                          {"http://127.0.0.1:9/c.mp4", "Clip"},
                                          {"http://127.0.0.1:9/next.html", "Next"}};

} // namespace

TEST_F(SiteGrabberQmlTest, CrawlModeStatesAndButtons) {
  emit host->view().open_site_grabber();
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  EXPECT_EQ(window()->title(), "Site Grabber");
  ASSERT_TRUE(item("explore_panel"));
  EXPECT_EQ(text_of("empty_text"), "Type a start page and click \"Start exploring\".");
  EXPECT_TRUE(item("start_button"));
  EXPECT_FALSE(item("stop_button"));
  EXPECT_EQ(item("levels")->property("value").toInt(), 1);
  EXPECT_EQ(item("parallel_pages")->property("value").toInt(), 4);
  EXPECT_FALSE(item("other_sites")->property("checked").toBool());
  EXPECT_TRUE(item("no_parent_folders")->property("checked").toBool());
  EXPECT_TRUE(item("use_link_texts")->property("checked").toBool());
  EXPECT_TRUE(item("start_queue_now")->property("checked").toBool());
  EXPECT_EQ(text_of("status_text"), "0 file(s) checked");

  // The custom types take typing only with the custom preset.
  EXPECT_FALSE(item("custom_types")->property("enabled").toBool());
  view().write_preset_index(6);
  EXPECT_TRUE(item("custom_types")->property("enabled").toBool());
  view().write_preset_index(0);

  // A start page that is no web address: the hint in the danger colour, the button stays.
  click(item("start_page"));
  type("ftp://x");
  EXPECT_EQ(view().start_page(), "ftp://x");
  click(item("start_button"));
  EXPECT_EQ(text_of("status_text"), "Type the address of the start page (http:// or https://)");
  EXPECT_NE(item("status_text")->property("color"), item("progress_text")->property("color"));
  EXPECT_TRUE(item("start_button"));

  // A page that never ends: "Stop" replaces the start button until the crawl has ended.
  view().write_start_page("http://127.0.0.1:9/never.html");
  click(item("start_button"));
  EXPECT_EQ(view().message_text(), "");
  EXPECT_TRUE(view().exploring());
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("stop_button") != nullptr; }));
  EXPECT_FALSE(item("start_button"));
  EXPECT_EQ(text_of("empty_text"), "Exploring…");
  EXPECT_EQ(text_of("progress_text"), "Starting…");
  click(item("stop_button"));
  host->site_grabber_windows().poll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("start_button") != nullptr; }));
  EXPECT_FALSE(item("stop_button"));
  EXPECT_TRUE(text_of("progress_text").endsWith("  ·  done"));
  EXPECT_EQ(text_of("empty_text"), "Type a start page and click \"Start exploring\".");

  // The window's bounds: never narrower than the list's fixed columns; the list takes the spare height.
  EXPECT_GE(window()->minimumWidth(), 570);
  EXPECT_GE(window()->minimumHeight(), 74 + 3 * 32);
  window()->resize(860, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("list_box")->width() == 836; }));
  EXPECT_EQ(item("list_box")->mapToScene(QPointF(0, 0)).x(), 12);
  EXPECT_EQ(item("header_row")->width(), 834);
  EXPECT_EQ(item("close_button")->mapToScene(QPointF(0, item("close_button")->height())).y(), 600 - 12);
  const qreal list_height = item("list_box")->height();
  window()->resize(860, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("list_box")->height() == list_height + 100; }));
  click(item("close_button"));
  EXPECT_FALSE(window()->isVisible());
  EXPECT_FALSE(view().shown());
}

// Esc closes the window as Close does, in both modes; Enter on a focused button presses it.
TEST_F(SiteGrabberQmlTest, EscClosesAndEnterPressesTheFocusedButton) {
  emit host->view().open_site_grabber();
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }));
  EXPECT_FALSE(view().shown());

  send_links(some_links);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window()->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  item("close_button")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }));
  EXPECT_FALSE(view().shown());
}

TEST_F(SiteGrabberQmlTest, LinksFromTheBrowserRowsFiltersAndChecks) {
  send_links(some_links);
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  EXPECT_EQ(window()->title(), "Download all links");
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("explore_panel") == nullptr; }));
  // Without the explore panel the results toolbar is the first row.
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("kind_box")->mapToScene(QPointF(0, 0)).y() == 12; }));
  EXPECT_TRUE(view().keep_on_top());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view().keep_on_top(); }));
  EXPECT_FALSE(item("empty_text")->isVisible());
  EXPECT_EQ(text_of("status_text"), "3 file(s) checked");
  QQuickItem *row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (row = item("link_text")) != nullptr; }));
  EXPECT_EQ(row->property("text").toString(), "Picture");

  // A click on the row checks and unchecks it through the controller.
  click(row);
  EXPECT_EQ(checks(), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(text_of("status_text"), "2 file(s) checked");
  click(row);
  EXPECT_EQ(checks(), (std::vector<bool>{true, true, true}));
  click(item("uncheck_all_button"));
  EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
  click(item("download_button"));
  EXPECT_EQ(text_of("status_text"), "Check the files you want first");
  click(item("check_all_button"));
  EXPECT_EQ(checks(), (std::vector<bool>{true, true, true}));

  // Typing into the filter narrows the rows at each key.
  click(item("filter_text"));
  type("b.");
  EXPECT_EQ(view().filter_text(), "b.");
  ASSERT_EQ(view().found_links().rows().size(), 1u);
  EXPECT_EQ(view().found_links().rows()[0].name, "b.zip");
  type("q");
  EXPECT_TRUE(view().found_links().rows().empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("empty_text")->isVisible(); }));
  EXPECT_EQ(text_of("empty_text"), "No links on this page.");

  // The main window's opener brings back the crawl mode, empty.
  emit host->view().open_site_grabber();
  EXPECT_EQ(window()->title(), "Site Grabber");
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("explore_panel") != nullptr; }));
  EXPECT_EQ(text_of("filter_text"), "");
  EXPECT_TRUE(view().found_links().rows().empty());
}

TEST_F(SiteGrabberQmlTest, ArabicTexts) {
  QQmlComponent globals(host->window() ? qmlEngine(host->window()) : nullptr);
  globals.setData("import QtQml\nimport Yorv.Ui\nQtObject { property QtObject language: AppLanguage }",
                  QUrl("qrc:/test/globals.qml"));
  std::unique_ptr<QObject> holder(globals.create());
  ASSERT_TRUE(holder) << globals.errorString().toStdString();
  QObject *language = holder->property("language").value<QObject *>();
  language->setProperty("language", 1);
  emit host->view().open_site_grabber();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  EXPECT_EQ(window()->title(), QString::fromUtf8("جامع المواقع"));
  EXPECT_EQ(text_of("start_button"), QString::fromUtf8("بدء الاستكشاف"));
  EXPECT_EQ(text_of("empty_text"), QString::fromUtf8("اكتب صفحة البداية واضغط \"بدء الاستكشاف\"."));
  send_links({});
  EXPECT_EQ(window()->title(), QString::fromUtf8("تحميل كل الروابط"));
  EXPECT_EQ(text_of("empty_text"), QString::fromUtf8("لا توجد روابط في هذه الصفحة."));
  language->setProperty("language", 7);
  EXPECT_EQ(text_of("empty_text"), "No links on this page.");
  language->setProperty("language", 0);
}

// A long list keeps its place while rows change and rows are added; an emptied list goes back to the top.
TEST_F(SiteGrabberQmlTest, TheListKeepsItsPlace) {
  std::vector<PageLink> many;
  for (int i = 0; i < 300; ++i)
    many.push_back({"http://127.0.0.1:9/f/" + std::to_string(i) + ".zip", "File " + std::to_string(i)});
  send_links(many);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  QQuickItem *list = item("found_list");
  ASSERT_TRUE(list);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toReal() >= 300 * 22; }));
  list->setProperty("contentY", 2200.0);
  emit view().toggle_link(120);
  emit view().check_all(false);
  // 1, 10 .. 19 and 100 .. 199: a shorter list, still longer than the place it is shown in.
  view().write_filter_text("f/1");
  emit view().filter_changed();
  QTest::qWait(0);
  ASSERT_EQ(view().found_links().rows().size(), 111u);
  EXPECT_EQ(view().found_links().rows()[0].url.toStdString(), "http://127.0.0.1:9/f/1.zip");
  EXPECT_FALSE(view().found_links().rows()[0].checked);
  const qreal kept = list->property("contentY").toReal();
  EXPECT_GT(kept, 0.0);
  view().write_filter_text("nothing");
  emit view().filter_changed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("contentY").toReal() == 0.0; }));
  view().write_filter_text("");
  emit view().filter_changed();
  EXPECT_EQ(view().found_links().rows().size(), 300u);
  list->setProperty("contentY", 2200.0);
  emit view().toggle_link(3);
  QTest::qWait(0);
  EXPECT_EQ(list->property("contentY").toReal(), 2200.0);
}

// Enter in the start page field starts the exploration as the button does.
TEST_F(SiteGrabberQmlTest, EnterInTheStartPageStartsExploring) {
  emit host->view().open_site_grabber();
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  click(item("start_page"));
  type("http://127.0.0.1:9/never.html");
  EXPECT_EQ(view().start_page(), "http://127.0.0.1:9/never.html");
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_TRUE(view().exploring());
  EXPECT_TRUE(window()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("stop_button") != nullptr; }));
  EXPECT_EQ(text_of("progress_text"), "Starting…");
  click(item("stop_button"));
  host->site_grabber_windows().poll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("start_button") != nullptr; }));
  EXPECT_FALSE(view().exploring());
}

// The drop-downs show the entry the window holds in the language now in use after View > Language while the
// window is open, and a pick by keyboard afterwards reaches the window.
TEST_F(SiteGrabberQmlTest, DropDownsKeepTheirEntryWhenTheLanguageChanges) {
  emit host->view().open_site_grabber();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  view().write_preset_index(2);
  view().write_kind_filter(3);
  const struct {
    const char *box;
    std::function<int()> value;
    int index;
    const char *english, *arabic;
  } boxes[] = {
      {"preset_box", [&] { return view().preset_index(); }, 2, "All videos", "كل الفيديوهات"},
      {"kind_box", [&] { return view().kind_filter(); }, 3, "Music", "الموسيقى"},
  };
  for (const char *language : {"ar", "en", "ar"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    QTest::qWait(0);
    for (const auto &b : boxes) {
      QQuickItem *box = item(b.box);
      ASSERT_TRUE(box) << b.box;
      EXPECT_EQ(b.value(), b.index) << b.box;
      EXPECT_EQ(box->property("currentIndex").toInt(), b.index) << b.box;
      EXPECT_EQ(box->property("displayText").toString().toStdString(),
                std::string(language) == "ar" ? b.arabic : b.english)
          << b.box;
    }
  }
  for (const auto &b : boxes) {
    QQuickItem *box = item(b.box);
    box->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_EQ(b.value(), b.index + 1) << b.box;
    EXPECT_EQ(box->property("currentIndex").toInt(), b.index + 1) << b.box;
  }
  // The next preset's types are in the custom types' field.
  EXPECT_EQ(text_of("custom_types"), view().custom_types());
  EXPECT_TRUE(view().custom_types().contains("mp3")) << view().custom_types().toStdString();
  emit host->view().set_language("en");
}

// The texts the program writes into the window (the count, a message, the progress line, the count of an add)
// follow View > Language while the window is open, as its own texts do, and go back with it.
TEST_F(SiteGrabberQmlTest, WrittenTextsFollowTheLanguage) {
  const auto switch_to = [&](const char *language) {
    emit host->view().set_language(QString::fromLatin1(language));
    host->site_grabber_windows().poll();
  };
  // The English text and, with Arabic on, its Arabic form.
  const auto both = [](const std::function<std::string()> &make) {
    set_active_language("ar");
    const QString arabic = QString::fromStdString(make());
    set_active_language("en");
    return std::pair{QString::fromStdString(make()), arabic};
  };
  struct Case {
    const char *what;
    std::function<void()> make;
    const char *shown_in;
    std::function<std::string()> text;
  };
  const Case cases[] = {
      {"the count of checked links", [&] { send_links(some_links); }, "status_text",
       [] { return tr_fmt("{} file(s) checked", 3); }},
      {"the message of a start page that is no web address",
       [&] {
         emit host->view().open_site_grabber();
         view().write_start_page("ftp://x");
         emit view().start_exploring();
       },
       "status_text", [] { return tr("Type the address of the start page (http:// or https://)"); }},
      {"the progress line of an ended crawl",
       [&] {
         emit host->view().open_site_grabber();
         view().write_start_page("http://127.0.0.1:9/never.html");
         emit view().start_exploring();
         emit view().stop_exploring();
         host->site_grabber_windows().poll();
       },
       "progress_text",
       [&] {
         // The figures the crawl had reached, from the English line.
         const auto m =
             QRegularExpression("^(\\d+) of (\\d+) pages explored  ·  (\\d+) files found  ·  done$")
                 .match(view().progress_text());
         EXPECT_TRUE(m.hasMatch()) << view().progress_text().toStdString();
         return tr_fmt("{} of {} pages explored  ·  {} files found", m.captured(1).toStdString(),
                       m.captured(2).toStdString(), m.captured(3).toStdString()) +
                tr("  ·  done");
       }},
      {"the count of an add",
       [&] {
         send_links(some_links);
         emit view().download_checked();
         ASSERT_TRUE(QTest::qWaitFor([&] { return view().count_text().contains("added"); }));
       },
       "status_text", [] { return tr_fmt("{} file(s) added to the queue", 3); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    switch_to("en");
    ASSERT_NO_FATAL_FAILURE(c.make());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    const auto [english, arabic] = both(c.text);
    ASSERT_TRUE(arabic.isRightToLeft()) << arabic.toStdString();
    EXPECT_EQ(text_of(c.shown_in).toStdString(), english.toStdString());
    switch_to("ar");
    EXPECT_EQ(text_of(c.shown_in).toStdString(), arabic.toStdString());
    switch_to("en");
    EXPECT_EQ(text_of(c.shown_in).toStdString(), english.toStdString());
  }
}

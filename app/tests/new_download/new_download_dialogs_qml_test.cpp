// The markup of the new-download dialog and its three questions over their view objects, offscreen:
// values the program writes never raise the user's callbacks, typing and clicks do, the conditional
// parts come and go with their properties, and the geometry the layout fixes. No QML warning.

#include "main_window_host.h"

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "hosted_windows.h"
#include "i18n.h"
#include "message_boxes.h"
#include "offscreen_app.h"
#include "runtime.h"
#include "test_processes.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::application;
using yorv::app::test::find_visual;
using yorv::app::test::warnings;

// The tests write properties on the C++ view objects, let the bindings settle, and then read the
// QML items by name; in the other direction they send keys and clicks to a window and count the
// signals that reach its view. Some go through the flow instead, with the engine and a local web
// server behind it, to see which texts it writes and which copied links it takes. The fixture
// starts a fresh hosted main window for each test, and theme and language are set through that
// window's view. This lookup gives null when no window has the title, and the titles passed to it
// are English, so it depends on the active language.
QWindow *window_titled(const QString &title) {
  for (QWindow *w : QGuiApplication::allWindows())
    if (w->title() == title)
      return w;
  return nullptr;
}

class NewDownloadDialogsQmlTest : public yorv::app::test::HostedWindows {
protected:
  // The language is set before the windows are made, because titles and captions are compared in
  // English.
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("new-download-qml"));
    windows = host->new_download();
    ASSERT_NE(windows, nullptr);
  }

  NewDownloadDialog &view() { return windows->dialog(); }
  // Shows the dialog by its property alone, without the flow opening a request. It returns after
  // the window is exposed, as focus, key input and grabbed pictures depend on that. A window that
  // is not exposed in time is recorded as a failure but still returned.
  QQuickWindow *shown_dialog() {
    view().write_shown(true);
    auto *w = windows->dialog_window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    return w;
  }
  // Looks once and does not wait. Most callers use the result directly, so the name must exist in
  // the markup even while the item is hidden.
  QQuickItem *item(QQuickWindow *w, const char *name) { return find_visual(w->contentItem(), name); }

  // Borrowed from the host, so it is not deleted here.
  NewDownloadWindows *windows = nullptr;
};

TEST_F(NewDownloadDialogsQmlTest, ProgramWritesRaiseNoCallbackAndTypingDoes) {
  QQuickWindow *w = shown_dialog();
  // The spies are connected before the writes, so a signal raised by one of them would be counted.
  QSignalSpy edited(&view(), &NewDownloadDialog::address_edited);
  QSignalSpy check(&view(), &NewDownloadDialog::check);
  view().write_address("https://files.test/a.zip");
  view().write_save_path("/tmp/a.zip");
  view().write_use_auth(true);
  view().write_connections(5);
  // Lets queued work run first; otherwise a late signal would be missed by the zero check.
  QCoreApplication::processEvents();
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(item(w, "address_field")->property("text").toString(), "https://files.test/a.zip");

  QQuickItem *field = item(w, "address_field");
  EXPECT_TRUE(field->hasActiveFocus());
  w->requestActivate();
  // The caret goes to the end first, so the typed letter is appended and the expected address ends
  // in .zipx.
  QTest::keyClick(w, Qt::Key_End);
  QTest::keyClick(w, Qt::Key_X);
  EXPECT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toString(), "https://files.test/a.zipx");
  EXPECT_EQ(view().address(), "https://files.test/a.zipx");
  // Return asks for a check and leaves the text alone, so the number of edits has to stay at one.
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(check.count(), 1);
  EXPECT_EQ(edited.count(), 1);
}

TEST_F(NewDownloadDialogsQmlTest, StartAndLaterFollowTheAddressAndTheSpinBoxTheKind) {
  QQuickWindow *w = shown_dialog();
  view().write_address("");
  QCoreApplication::processEvents();
  EXPECT_FALSE(item(w, "start_button")->isEnabled());
  EXPECT_FALSE(item(w, "later_button")->isEnabled());
  // A single blank is enough to enable both buttons: they depend on whether the text is empty, not
  // on whether it is an address.
  view().write_address(" ");
  QCoreApplication::processEvents();
  EXPECT_TRUE(item(w, "start_button")->isEnabled());
  EXPECT_TRUE(item(w, "later_button")->isEnabled());
  EXPECT_EQ(item(w, "connections_box")->property("to").toInt(), 32);
  // The kind is written before the count, because 250 lies above the limit of 32 that applies to
  // other downloads.
  view().write_is_torrent(true);
  view().write_connections(250);
  QCoreApplication::processEvents();
  EXPECT_EQ(item(w, "connections_box")->property("to").toInt(), 250);
  EXPECT_EQ(item(w, "connections_box")->property("value").toInt(), 250);

  QSignalSpy start(&view(), &NewDownloadDialog::start_download);
  QQuickItem *button = item(w, "start_button");
  QTest::mouseClick(w, Qt::LeftButton, {},
                    button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
  EXPECT_EQ(start.count(), 1);
}

TEST_F(NewDownloadDialogsQmlTest, ConditionalPartsAndTheStatusStrip) {
  QQuickWindow *w = shown_dialog();
  EXPECT_EQ(w->width(), 640);
  EXPECT_EQ(w->minimumWidth(), 540);
  // The filler stands in for the login fields: exactly one of the two is visible, depending on
  // use_auth.
  EXPECT_TRUE(item(w, "auth_filler")->isVisible());
  EXPECT_FALSE(item(w, "login_field")->isVisible());
  EXPECT_FALSE(item(w, "error_panel")->isVisible());
  EXPECT_FALSE(item(w, "copy_error_button")->isVisible());
  EXPECT_FALSE(item(w, "browser_button")->isVisible());
  EXPECT_EQ(item(w, "status_strip")->height(), 32);

  view().write_use_auth(true);
  view().write_login_user("me");
  QCoreApplication::processEvents();
  EXPECT_TRUE(item(w, "login_field")->isVisible());
  EXPECT_FALSE(item(w, "auth_filler")->isVisible());
  EXPECT_EQ(item(w, "password_field")->property("echoMode").toInt(), 2); // TextInput.Password
  // Equal shares of the row, but for the odd pixel of an odd remainder.
  EXPECT_NEAR(item(w, "login_field")->width(), item(w, "password_field")->width(), 1.0);
  EXPECT_GE(item(w, "login_field")->width(), 160);
  // Switching the login off and on again hides and shows the fields; the name typed before must
  // survive that.
  view().write_use_auth(false);
  view().write_use_auth(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(item(w, "login_field")->property("text").toString(), "me");

  // Taken before the error and the notice appear, to show afterwards that the window grew to make
  // room for them.
  const qreal before = w->height();
  view().write_notice_text("This address is already in the download list.");
  view().write_status_text("server answered HTTP 403");
  view().write_status_is_error(true);
  view().write_offer_browser(true);
  QCoreApplication::processEvents();
  // The window's new size may arrive after the bindings have run, so a short wait follows the
  // event pass.
  QTest::qWait(50);
  EXPECT_TRUE(item(w, "error_panel")->isVisible());
  QQuickItem *strip = item(w, "status_strip");
  // With an error the strip grows from 32 to 88 pixels.
  EXPECT_EQ(strip->height(), 88);
  QQuickItem *copy = item(w, "copy_error_button");
  EXPECT_TRUE(copy->isVisible());
  // The button is 90 wide and begins 98 from the right edge, which leaves a margin of 8.
  EXPECT_EQ(copy->x(), strip->width() - 98);
  EXPECT_EQ(copy->width(), 90);
  EXPECT_TRUE(item(w, "browser_button")->isVisible());
  EXPECT_GT(w->height(), before);

  // "Checking the address…" comes first while a check runs.
  view().write_checking(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(item(w, "checking_note")->property("text").toString(), "Checking the address…");
  view().write_checking(false);
  QCoreApplication::processEvents();
  // The error was only covered by the note on the check, so it must return once the check is over.
  EXPECT_EQ(item(w, "checking_note")->property("text").toString(), "server answered HTTP 403");

  // The cancel button's right edge is the root column's padding from the window's edge.
  QQuickItem *cancel = item(w, "cancel_button");
  // The padding is 14, so in a window 640 wide the button ends at 626, give or take one pixel.
  EXPECT_NEAR(cancel->mapToScene({cancel->width(), 0}).x(), w->width() - 14, 1);
}

TEST_F(NewDownloadDialogsQmlTest, TextsFollowTheLanguage) {
  QQuickWindow *w = shown_dialog();
  // The view puts the name into the sentence as it was written, so "Video" stays the same in the
  // Arabic text below.
  view().write_category_name("Video");
  QCoreApplication::processEvents();
  EXPECT_EQ(item(w, "remember_path_box")->property("text").toString(),
            "Remember this path for \"Video\" category");
  EXPECT_EQ(w->title(), "Download File Info");
  // The language is written to the main window's view only; the open dialog has to follow without
  // being reopened.
  host->view().write_language("ar");
  QCoreApplication::processEvents();
  EXPECT_EQ(item(w, "remember_path_box")->property("text").toString(),
            QString::fromUtf8("تذكّر هذا المسار لتصنيف \"Video\""));
  EXPECT_EQ(w->title(), QString::fromUtf8("معلومات ملف التحميل"));
  EXPECT_EQ(item(w, "torrent_button")->property("text").toString(), QString::fromUtf8("Torrent…"));
  host->view().write_language("en");
}

// The texts the flow wrote into the open dialog (its status, notice and size lines, the categories and the
// category in the remember box) follow View > Language and go back with it; the address and the path typed
// stay as they are.
TEST_F(NewDownloadDialogsQmlTest, ALanguageSwitchRewritesTheTextsTheFlowWrote) {
  // A real file and server are used so that the flow's own check supplies the status, the size and
  // the category.
  yorv::test::write_file(dir / "web/file.zip", std::string(5000, 'z'));
  const yorv::test::FaultServer web(dir / "web");
  // The query asks for a reply without a length, which leads to the "Unknown size" text expected
  // below.
  const std::string address = web.url("/file.zip?no_length=1&ignore_range=1");
  // Listed already, so the notice shows.
  eng::NewDownloadRequest listed;
  // Added without starting, so it is simply present in the list when the dialog checks the
  // address.
  listed.url = address;
  listed.file_name = "file.zip";
  listed.start = false;
  eng::add_downloads(engine, std::move(listed));
  PendingNewDownload request;
  request.address = address;
  windows->flow().open_new_download(std::move(request));
  QQuickWindow *w = windows->dialog_window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Not checking is also true before the check has begun, so the size text is awaited as well; it
  // shows that a result has arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view().checking() && !view().size_text().isEmpty(); }, 20000));
  ASSERT_FALSE(view().status_is_error()) << view().status_text().toStdString();
  // Makes the path differ from the one that the flow suggested. If a language switch worked the
  // suggestion out again, the added ending would be lost.
  view().write_save_path(view().save_path() + "-typed");
  const QString path = view().save_path();
  const auto shown = [&](const char *name) {
    return item(w, name)->property("text").toString().toStdString();
  };
  // The status line is the kind of download, then the content type as the server sent it.
  const std::string status = shown("checking_note");
  // Splits at the first separator and keeps it with the second part: "Resume supported  ·
  // application/zip" gives the kind "Resume supported" and the rest "  ·  application/zip". Only
  // the kind is translated when the expected text is put together.
  const auto dot = status.find("  ·  ");
  ASSERT_NE(dot, std::string::npos) << status;
  const std::string kind = status.substr(0, dot), type = status.substr(dot);
  // Each entry pairs what is shown with what is expected. Both are functions, because they have to
  // be worked out again for whichever language is active at that moment.
  const LanguageText texts[] = {
      {"the status line", [&] { return shown("checking_note"); }, [&] { return tr(kind) + type; }},
      {"the notice", [&] { return view().notice_text().toStdString(); },
       [] { return tr("This address is already in the download list."); }},
      {"the size", [&] { return view().size_text().toStdString(); }, [] { return tr("Unknown size"); }},
      {"the remember box", [&] { return shown("remember_path_box"); },
       [] {
         return arabic_active() ? "تذكّر هذا المسار لتصنيف \"" + tr("Compressed") + "\""
                                : std::string("Remember this path for \"Compressed\" category");
       }},
      {"the category drop-down",
       [&] { return item(w, "category_box")->property("displayText").toString().toStdString(); },
       [] { return tr("Compressed"); }},
      {"the categories", [&] { return view().categories().join(",").toStdString(); },
       [&] {
         // General comes first and the others follow in the order of the settings; the loop skips
         // General so that it is not listed twice.
         std::string names = tr("General");
         for (const auto &c : eng::engine_settings(*engine).categories)
           if (c.name != "General")
             names += "," + tr(c.name);
         return names;
       }},
  };
  // The second argument holds what must not change with the language: the address and the path as
  // typed.
  expect_texts_follow_the_language(texts, [&] {
    EXPECT_EQ(view().address().toStdString(), address);
    EXPECT_EQ(view().save_path(), path);
  });
}

TEST_F(NewDownloadDialogsQmlTest, CopiedLinkIsDroppedWhileTheCategoryDropDownIsOpen) {
  windows->flow().open_new_download({});
  QQuickWindow *w = windows->dialog_window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // The open dialog itself must not count as a popup, or the check further down would prove
  // nothing about the drop-down.
  EXPECT_FALSE(popup_open_in_program_windows());
  // The drop-down is reached through the box's popup property and opened by name, since it is
  // handled here only as a plain QObject.
  auto *popup = item(w, "category_box")->property("popup").value<QObject *>();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(popup, "open"));
  ASSERT_TRUE(QTest::qWaitFor([] { return popup_open_in_program_windows(); }, 5000));
  windows->flow().take_clipboard_link("http://127.0.0.1:9/dropped.zip");
  // With the dialog open, a link that was taken would wait behind it, so zero shows that this one
  // was dropped and not queued.
  EXPECT_EQ(windows->flow().waiting_requests(), 0u);

  ASSERT_TRUE(QMetaObject::invokeMethod(popup, "close"));
  // Closing may take a moment, and a link that arrives before it is finished would still be
  // dropped.
  ASSERT_TRUE(QTest::qWaitFor([] { return !popup_open_in_program_windows(); }, 5000));
  windows->flow().take_clipboard_link("http://127.0.0.1:9/offered.zip");
  EXPECT_EQ(windows->flow().waiting_requests(), 1u); // behind the dialog that is open
  view().write_shown(false);
}

// The same while a menu of the main window is open: it shows in a popup window of its own.
TEST_F(NewDownloadDialogsQmlTest, CopiedLinkIsDroppedWhileAMenuIsOpen) {
  QQuickWindow *main = host->window();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  QObject *file_menu = main->findChild<QObject *>("file_menu");
  ASSERT_NE(file_menu, nullptr);
  // show_menu is a QML function, and its untyped parameters are seen as QVariant from C++. Both
  // arguments must be wrapped that way or the call finds no matching method.
  ASSERT_TRUE(QMetaObject::invokeMethod(main->findChild<QObject *>("main_menu_bar"), "show_menu",
                                        Q_ARG(QVariant, QVariant::fromValue(file_menu)),
                                        Q_ARG(QVariant, false)));
  ASSERT_TRUE(QTest::qWaitFor([] { return popup_open_in_program_windows(); }, 5000));
  windows->flow().take_clipboard_link("http://127.0.0.1:9/dropped.zip");
  EXPECT_EQ(windows->flow().waiting_requests(), 0u);
  // No dialog is open in this test, so a link that was taken would have opened one; an empty
  // waiting list alone would not show the difference.
  EXPECT_FALSE(windows->dialog_window()->isVisible());
  ASSERT_TRUE(QMetaObject::invokeMethod(main->findChild<QObject *>("main_menu_bar"), "close_menus"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !popup_open_in_program_windows(); }, 5000));
}

TEST_F(NewDownloadDialogsQmlTest, CopiedLinkIsDroppedWhileAMessageBoxIsOpen) {
  // Starts as true, so the expectation below fails if the timer never gets to look.
  bool shown_during_box = true;
  // show_message_box does not return until the box is closed, so whatever has to happen meanwhile
  // must come from a timer running in the box's event loop.
  auto *poll = new QTimer();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
    auto *box = QApplication::activeModalWidget();
    // Null until the box is up; the next tick looks again.
    if (!box)
      return;
    // Stopped first so that the body runs once. The timer is inside its own signal here, so it is
    // deleted later and not at once.
    poll->stop();
    poll->deleteLater();
    windows->flow().take_clipboard_link("http://127.0.0.1:9/during-box.zip");
    // Read while the box is still open; closing it is what lets show_message_box return.
    shown_during_box = view().shown();
    box->close();
  });
  poll->start();
  show_message_box("A box.");
  EXPECT_FALSE(shown_during_box);
  // With the box gone, the same call has to open the dialog, which shows that the earlier link was
  // held off by the box alone.
  windows->flow().take_clipboard_link("http://127.0.0.1:9/after-box.zip");
  EXPECT_TRUE(view().shown());
  EXPECT_EQ(view().address().toStdString(), "http://127.0.0.1:9/after-box.zip");
  // Ends the request in the way the user would, so the flow hears of it too.
  emit view().cancel();
}

TEST_F(NewDownloadDialogsQmlTest, EveryWindowShowsTheProgramIcon) {
  const QImage image(QStringLiteral(":/Yorv/Ui/app_icon.png"));
  // A missing picture would give an empty image, and windows without an icon would then compare as
  // equal to it.
  ASSERT_FALSE(image.isNull());
  // The expected picture takes the same way as the windows' icons, through QIcon at 48 by 48 and
  // into the same format, so the two can be compared pixel by pixel.
  const QImage expected = QIcon(QStringLiteral(":/Yorv/Ui/app_icon.png"))
                              .pixmap(48, 48)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
  // The question windows are found by title without having been shown, so they have to exist from
  // the start.
  QWindow *windows_shown[] = {host->window(), windows->dialog_window(), window_titled("Already downloaded"),
                              window_titled("Duplicate download link")};
  for (QWindow *w : windows_shown) {
    ASSERT_NE(w, nullptr);
    const QImage shown = w->icon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected) << w->title().toStdString();
  }
}

TEST_F(NewDownloadDialogsQmlTest, TheThreeQuestionsRaiseTheirCallbacks) {
  auto &dup = windows->duplicate_link();
  dup.write_shown(true);
  QWindow *dw = window_titled("Duplicate download link");
  ASSERT_NE(dw, nullptr);
  // The lookup gives a plain QWindow; the item tree is reached through QQuickWindow.
  auto *dq = qobject_cast<QQuickWindow *>(dw);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dq));
  dup.write_file_name("report.zip");
  dup.write_download_status("Paused");
  QCoreApplication::processEvents();
  EXPECT_EQ(item(dq, "existing_label")->property("text").toString(), "report.zip  (Paused)");
  QQuickItem *replace = item(dq, "replace_option");
  // Clicks near the left edge of the option, not at its centre.
  QTest::mouseClick(dq, Qt::LeftButton, {}, replace->mapToScene({5, 11}).toPoint());
  EXPECT_EQ(dup.choice(), 2);
  EXPECT_TRUE(replace->property("checked").toBool());
  // Connected after the option was clicked, so it counts the OK button alone.
  QSignalSpy answer(&dup, &DuplicateLinkDialog::answer);
  QQuickItem *ok = item(dq, "ok_button");
  QTest::mouseClick(dq, Qt::LeftButton, {}, ok->mapToScene({ok->width() / 2, ok->height() / 2}).toPoint());
  EXPECT_EQ(answer.count(), 1);

  auto &refresh = windows->refresh_address();
  refresh.write_shown(true);
  auto *rw = qobject_cast<QQuickWindow *>(window_titled("Refresh download address"));
  ASSERT_NE(rw, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rw));
  // The row with the page is hidden as long as no page address is known.
  EXPECT_FALSE(item(rw, "page_row")->isVisible());
  refresh.write_page_address("https://pages.test/where");
  QCoreApplication::processEvents();
  EXPECT_TRUE(item(rw, "page_row")->isVisible());
  EXPECT_FALSE(item(rw, "use_button")->isEnabled());
  // As in the main dialog, a single blank counts as text and enables the button.
  refresh.write_address_text(" ");
  QCoreApplication::processEvents();
  EXPECT_TRUE(item(rw, "use_button")->isEnabled());
  // When the waiting ends, the note stays in place but loses its text.
  refresh.write_waiting(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(item(rw, "waiting_note")->property("text").toString(), "");

  auto &already = windows->already_downloaded();
  already.write_shown(true);
  auto *aw = qobject_cast<QQuickWindow *>(window_titled("Already downloaded"));
  ASSERT_NE(aw, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(aw));
  QSignalSpy again(&already, &AlreadyDownloadedDialog::download_again);
  QQuickItem *button = item(aw, "download_again_button");
  QTest::mouseClick(aw, Qt::LeftButton, {},
                    button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
  EXPECT_EQ(again.count(), 1);
}

TEST_F(NewDownloadDialogsQmlTest, PrimaryButtonTakesTheAccentInEveryTheme) {
  QQuickWindow *w = shown_dialog();
  view().write_address("https://files.test/a.zip");
  // In the order of the theme numbers: the loop takes the accent at the index of the theme it
  // sets.
  const QColor accents[] = {QColor("#1F6FEB"), QColor("#3D7BFF"), QColor("#1565C0"), QColor("#7C5CFF")};
  for (int theme = 0; theme < 4; ++theme) {
    SCOPED_TRACE(theme);
    host->view().write_theme(theme);
    // The new colours need a repaint before the window is grabbed.
    QTest::qWait(30);
    const QImage shot = w->grabWindow();
    QQuickItem *start = item(w, "start_button");
    // A point 4 pixels in from the left edge at half height lies on the button's background, away
    // from the caption.
    const QPoint at = start->mapToScene({4, start->height() / 2}).toPoint();
    // The mask removes the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(shot.pixelColor(at).rgb() & 0xFFFFFF, accents[theme].rgb() & 0xFFFFFF);
  }
  host->view().write_theme(0);
}

// Pictures of the four windows with sample content, in the light and dark themes and in Arabic, kept in
// the build folder for a look.
TEST_F(NewDownloadDialogsQmlTest, PicturesOfEachWindow) {
  const std::filesystem::path out = std::filesystem::path(YORV_BINARY_DIR) / "new_download_dialog_shots";
  std::filesystem::create_directories(out);
  view().write_address("https://files.test/reports/annual-report.zip");
  view().write_file_name("annual-report.zip");
  view().write_file_kind("archive");
  view().write_size_text("2.86 MB");
  view().write_save_path("/home/user/Downloads/annual-report.zip");
  view().write_status_text("Resume supported  ·  application/zip");
  view().write_notice_text("This address is already in the download list.");
  view().write_use_auth(true);
  view().write_login_user("me");
  auto &already = windows->already_downloaded();
  already.write_existing_name("annual-report.zip");
  already.write_existing_path("/home/user/Downloads/annual-report.zip");
  auto &dup = windows->duplicate_link();
  dup.write_file_name("annual-report.zip");
  dup.write_download_status("Paused");
  auto &refresh = windows->refresh_address();
  refresh.write_file_name("lecture-07.mp4");
  refresh.write_page_address("https://pages.test/course/lecture-07");
  // Same order as the file names below, as one index is used for both. The views have different
  // types, so they are held as plain QObject pointers.
  const std::pair<const char *, QObject *> dialogs[] = {{"Download File Info", &view()},
                                                        {"Already downloaded", &already},
                                                        {"Duplicate download link", &dup},
                                                        {"Refresh download address", &refresh}};
  const char *files[] = {"new-download", "already-downloaded", "duplicate-link", "refresh-address"};
  struct Look {
    int theme;
    const char *language;
    const char *tag;
  } looks[] = {{0, "en", "light"}, {1, "en", "dark"}, {0, "ar", "light-arabic"}, {1, "ar", "dark-arabic"}};
  for (const auto &look : looks) {
    host->view().write_theme(look.theme);
    // The view's language changes the texts of the markup; the call after it switches the texts
    // that C++ code translates.
    host->view().write_language(look.language);
    set_active_language(look.language);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::string(files[i]) + " " + look.tag);
      // Set by property name, because the four views are handled here without their own types.
      dialogs[i].second->setProperty("shown", true);
      QCoreApplication::processEvents();
      QQuickWindow *w = nullptr;
      // The window is found by the view it is bound to and not by its title, since the titles
      // change with the language.
      for (QWindow *candidate : QGuiApplication::allWindows())
        if (candidate->isVisible() && candidate != host->window())
          if (auto *q = qobject_cast<QQuickWindow *>(candidate);
              q && q->property("view").value<QObject *>() == dialogs[i].second)
            w = q;
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      QTest::qWait(30);
      const QImage shot = w->grabWindow();
      ASSERT_FALSE(shot.isNull());
      EXPECT_TRUE(shot.save(
          QString::fromStdString((out / (std::string(files[i]) + "-" + look.tag + ".png")).string())));
      // Hidden again before the next one is shown, so that the pictures are taken with one dialog
      // open at a time.
      dialogs[i].second->setProperty("shown", false);
    }
  }
  host->view().write_theme(0);
  host->view().write_language("en");
  set_active_language("en");
}

} // namespace

// The playlist dialog of the running program, offscreen: opened from the main window's callback, its empty
// and listing states, rows that a click ticks through the controller, Download enabled only with rows, the
// address error, Esc, and no QML warning.
#include "main_window_host.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "hosted_windows.h"
#include "i18n.h"

using namespace yorv::app;

namespace {

// Runs the dialog inside the whole program: SetUp starts the host, shows the main window and waits
// until it is exposed. The tests write state through view() and read it back from the QML items
// that item() finds, so they check the bindings between the two.
class PlaylistDialogQmlTest : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_host("playlist-dialog-qml"));
    // The dialog's window exists before anything opens it; the helpers below use window() without
    // a null check.
    ASSERT_TRUE(host->playlist_windows().window());
    host->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->window()));
  }

  PlaylistDialog &view() { return host->playlist_windows().view(); }
  QQuickWindow *window() { return host->playlist_windows().window(); }
  // Can give null while the item does not exist yet, as with the rows of a list that was just
  // filled; such callers have to wait for it.
  QQuickItem *item(const char *name) {
    return yorv::app::test::find_visual(window()->contentItem(), QString::fromLatin1(name));
  }
  // Sends a real mouse click to the middle of the item, in the window's coordinates. A failed
  // ASSERT here leaves only this helper, not the test that called it.
  void click(QQuickItem *it) {
    ASSERT_TRUE(it);
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
};

} // namespace

TEST_F(PlaylistDialogQmlTest, EmptyListingRowsAndErrors) {
  emit host->view().open_playlist();
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  EXPECT_EQ(window()->title(), "Download a playlist");
  EXPECT_EQ(item("empty_text")->property("text").toString(), "The videos of the playlist show up here.");
  EXPECT_FALSE(item("download_button")->property("enabled").toBool());
  EXPECT_FALSE(item("get_videos_button")->property("enabled").toBool());
  EXPECT_EQ(item("parallel_files")->property("value").toInt(), 2);
  EXPECT_TRUE(item("number_files")->property("checked").toBool());

  // An address that is no web address: the message in the bottom line, in the danger colour.
  QTest::keyClick(window(), 'x');
  // Nothing was clicked first, so the key arrives here only if the address field has the focus
  // once the dialog is open.
  EXPECT_EQ(view().address(), "x");
  EXPECT_TRUE(item("get_videos_button")->property("enabled").toBool());
  // Return asks for the list just as the button would; "x" fails the address check, so only the
  // message changes.
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_EQ(item("bottom_status")->property("text").toString(),
            "Paste the playlist address (https://…/playlist?list=…)");

  // Only the flag is set and no listing runs. The button goes off although the address still holds
  // "x".
  view().write_loading(true);
  EXPECT_EQ(item("empty_text")->property("text").toString(), "Getting the videos of the playlist…");
  EXPECT_EQ(item("get_videos_button")->property("text").toString(), "Getting the list…");
  EXPECT_FALSE(item("get_videos_button")->property("enabled").toBool());
  view().write_loading(false);

  // Rows go straight into the model, all checked: the first is length "1:01", kind "video", name
  // "Title 1", number "1" and its address.
  std::vector<yorv::ui::GrabbedLinkRowData> rows;
  for (int i = 1; i <= 3; ++i)
    rows.push_back({true, "1:0" + QString::number(i), "video", "Title " + QString::number(i),
                    QString::number(i), "https://h/" + QString::number(i)});
  view().videos().set_rows(std::move(rows));
  // Takes away the address message left by Return, so that the bottom line can show the count of
  // checked videos.
  view().write_error_text({});
  QTest::qWait(0);
  EXPECT_FALSE(item("empty_text")->isVisible());
  EXPECT_TRUE(item("download_button")->property("enabled").toBool());
  QQuickItem *title = nullptr;
  // The row items are made some time after the model changes, so the first title has to be waited
  // for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (title = item("title")) != nullptr; }));
  click(title);
  EXPECT_FALSE(view().videos().rows()[0].checked);
  EXPECT_EQ(item("bottom_status")->property("text").toString(), "2 of 3 videos checked");
  click(item("uncheck_all_button"));
  EXPECT_EQ(view().checked_text(), "0 of 3 videos checked");
  // Download stays enabled with no row checked, since it depends on there being rows; the click is
  // answered with a message.
  click(item("download_button"));
  EXPECT_EQ(view().error_text(), "Check the videos you want first");
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_FALSE(window()->isVisible());
}

TEST_F(PlaylistDialogQmlTest, SizeEmptyTextAndPlaceholder) {
  emit host->view().open_playlist();
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  EXPECT_EQ(window()->width(), 780);
  EXPECT_EQ(window()->height(), 600);
  EXPECT_EQ(item("address")->property("placeholderText").toString(), "https://…/playlist?list=…");
  // The empty-list text: one line across the list frame, centred, 70 px below its top edge.
  QQuickItem *frame = item("list_frame");
  QQuickItem *empty = item("empty_text");
  ASSERT_TRUE(frame && empty);
  // The text's top left corner in the frame's coordinates. With x at 0 and equal widths, centring
  // the text in its item also centres it in the frame.
  const QPointF at = empty->mapToItem(frame, QPointF(0, 0));
  EXPECT_EQ(at.x(), 0);
  EXPECT_EQ(at.y(), 70);
  EXPECT_EQ(empty->width(), frame->width());
  EXPECT_EQ(empty->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
}

// The quality list keeps the shown entry when the language changes while the dialog is open.
TEST_F(PlaylistDialogQmlTest, QualityKeepsItsEntryWhenTheLanguageChanges) {
  emit host->view().open_playlist();
  ASSERT_TRUE(window()->isVisible() && QTest::qWaitForWindowExposed(window()));
  // Index 3 is the 480 entry, counted from "best" at 0.
  view().write_quality_index(3);
  for (const char *language : {"ar", "en"}) {
    SCOPED_TRACE(language);
    emit host->view().set_language(QString::fromLatin1(language));
    QQuickItem *box = item("quality_box");
    ASSERT_TRUE(box);
    // Polls for up to two seconds, because the box may settle on its index only after the event
    // loop has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->property("currentIndex").toInt() == 3; }, 2000))
        << box->property("currentIndex").toInt();
    EXPECT_EQ(box->property("displayText").toString(), "480p");
  }
  QTest::keyClick(window(), Qt::Key_Escape);
}

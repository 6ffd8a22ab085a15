// The Connection, Proxy / Server and Site Logins pages of the running program's Options window, offscreen,
// over its controller and engine: the exceptions and the site logins edited through the pages and stored
// by OK, the refusal of a manual proxy without an address, and no password on screen, in a table row or
// in clear to assistive tools.
#include "main_window_host.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QTestAccessibility>

#include "event_pump.h"
#include "hosted_windows.h"
#include "i18n.h"
#include "settings_ops.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

using yorv::app::test::find_visual;
using yorv::app::test::pump_until;

// Both are searched for as substrings of every text on screen, so they must not occur in a label
// or in other test data. New ones need the same care.
const char *const kLoginPassword = "pw anna 1";
const char *const kProxyPassword = "proxy pw 2";

// Every text the window shows: display texts of inputs (never their hidden text), other texts as they are.
void shown_texts(QQuickItem *root, QStringList &out) {
  // An item inside a hidden parent is not visible either in Qt Quick, so stopping here skips the
  // whole branch without losing a shown text.
  if (!root || !root->isVisible())
    return;
  // Text inputs are told apart by having an echo mode. For a password field `text` holds the clear
  // password while `displayText` holds what is drawn, so reading `text` there would report a
  // password that nobody can see.
  const bool input = root->property("echoMode").isValid();
  for (const char *property : {"text", "displayText", "placeholderText", "text1", "text2", "text3"}) {
    if (input && qstrcmp(property, "text") == 0)
      continue;
    // Asking for a property an item lacks gives an invalid value, so the same names can be tried
    // on items of every type.
    const QVariant v = root->property(property);
    if (v.isValid() && v.canConvert<QString>() && !v.toString().isEmpty())
      out.push_back(v.toString());
  }
  for (QQuickItem *child : root->childItems())
    shown_texts(child, out);
}

class OptionsPagesHosted : public yorv::app::test::HostedWindows {
protected:
  void SetUp() override {
    set_active_language("en");
    // A failed ASSERT leaves just the function it stands in. The wrapper stops the set-up as well,
    // before it uses a host that did not start.
    ASSERT_NO_FATAL_FAILURE(start_host("options-pages-hosted"));
    ASSERT_TRUE(host->options_windows().window());
    auto s = eng::engine_settings(*engine);
    // OK checks the folder first. Without one here, the proxy test would get the folder message
    // and never reach the proxy check.
    s.download_dir = dir / "downloads";
    s.logins = {{"Files.Example.com/dl", "anna", kLoginPassword}, {"other.example.net", "bo", "pw bo"}};
    s.server_limits = {{"cdn.example.org", 4}};
    // Starts in mode 1 so that the password field is disabled at first, and so that a refused
    // switch to manual can be recognised by the 1 still stored.
    s.proxy_mode = 1;
    s.proxy_host = "proxy.example.net";
    s.proxy_password = kProxyPassword;
    ASSERT_TRUE(eng::engine_set_settings(engine, s));
  }

  OptionsDialog &view() { return host->options_windows().view(); }
  QQuickWindow *window() { return host->options_windows().window(); }
  QQuickItem *page() { return window()->property("page_item").value<QQuickItem *>(); }
  QQuickItem *item(const char *name) {
    QQuickItem *found = find_visual(window()->contentItem(), QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  void open(int page_index) {
    host->openers().options(page_index);
    ASSERT_TRUE(window()->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    // The page item can still be null once the window is exposed, so the helpers that look inside
    // it have to wait for it.
    ASSERT_TRUE(pump_until([&] { return page() != nullptr; }));
  }
  void click_at(QQuickItem *target, QPointF at) {
    ASSERT_TRUE(target);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
  }
  void click(const char *name) {
    QQuickItem *it = item(name);
    ASSERT_TRUE(it) << name;
    click_at(it, QPointF(it->width() / 2, it->height() / 2));
  }
  // The click gives the field the focus and Ctrl+A selects its content, so the first key replaces
  // the old text. An empty `text` would send no key and leave the old content in place. Each char
  // is sent as one key, so the text has to be ASCII.
  void type_into(QQuickItem *field, const char *text) {
    ASSERT_TRUE(field);
    click_at(field, QPointF(field->width() / 3, field->height() / 2));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window(), *c);
  }
  // The spin box itself is not the text field; its content item takes the typed digits.
  QQuickItem *spin_input(const char *spin) {
    QQuickItem *box = item(spin);
    return box ? box->property("contentItem").value<QQuickItem *>() : nullptr;
  }
  QStringList texts() {
    QStringList out;
    shown_texts(window()->contentItem(), out);
    return out;
  }
  // The table row `index` (a 1-px frame, a 22-px header, rows of 21 px).
  void click_row(const char *table, int index) {
    QQuickItem *t = item(table);
    ASSERT_TRUE(t);
    // 23 is the frame plus the header, and 10 is about the middle of a row: row 0 is clicked at y
    // = 33 and row 1 at y = 54. A change to the table's measures has to be followed here.
    click_at(t, QPointF(40, 23 + 21 * index + 10));
  }
};

} // namespace

TEST_F(OptionsPagesHosted, SiteLoginsEditedAndStored) {
  open(6);
  ASSERT_TRUE(pump_until([&] { return item("login_table") != nullptr; }));
  for (const QString &t : texts()) {
    EXPECT_FALSE(t.contains(kLoginPassword)) << t.toStdString();
    EXPECT_FALSE(t.contains("pw bo")) << t.toStdString();
  }
  // Shows that the search does see the table's texts. Without it, the checks above would also pass
  // on an empty list.
  EXPECT_TRUE(texts().contains("Files.Example.com/dl"));
  EXPECT_FALSE(item("remove_site_login")->isEnabled());
  EXPECT_EQ(item("login_site")->property("text").toString(), "");

  // A chosen row fills the fields; its password stays hidden.
  click_row("login_table", 0);
  ASSERT_TRUE(pump_until([&] { return view().login_site() == "Files.Example.com/dl"; }));
  EXPECT_EQ(view().login_selected(), 0);
  EXPECT_EQ(item("login_user")->property("text").toString(), "anna");
  // The field does hold the clear password, so the search that follows is a real test of what is
  // displayed.
  EXPECT_EQ(item("login_password")->property("text").toString(), kLoginPassword);
  EXPECT_TRUE(item("remove_site_login")->isEnabled());
  for (const QString &t : texts())
    EXPECT_FALSE(t.contains(kLoginPassword)) << t.toStdString();

  // The same site in other letters updates the entry and keeps its site text.
  type_into(item("login_site"), "  FILES.example.com/dl ");
  type_into(item("login_user"), "bert");
  type_into(item("login_password"), " new pw ");
  click("add_site_login");
  // The emptied site field is the sign that the entry was accepted, as a refusal would leave the
  // text standing.
  ASSERT_TRUE(pump_until([&] { return view().login_site().isEmpty(); }));
  EXPECT_EQ(view().login_selected(), -1);
  EXPECT_FALSE(item("remove_site_login")->isEnabled());
  EXPECT_EQ(item("login_password")->property("text").toString(), "");
  // Still two rows: the entry was updated, not added a second time.
  ASSERT_EQ(view().login_rows().rowCount(), 2);

  // An entry without a user name is refused on the message line.
  type_into(item("login_site"), "third.example.org");
  click("add_site_login");
  ASSERT_TRUE(pump_until([&] { return !view().message().isEmpty(); }));
  EXPECT_EQ(item("message_line")->property("text").toString(), "Type the site and the user name");
  EXPECT_EQ(view().login_rows().rowCount(), 2);

  // The second entry removed.
  click_row("login_table", 1);
  // Removal acts on the chosen row, so the choice must have reached the view before the button is
  // clicked.
  ASSERT_TRUE(pump_until([&] { return view().login_selected() == 1; }));
  click("remove_site_login");
  ASSERT_TRUE(pump_until([&] { return view().login_rows().rowCount() == 1; }));
  EXPECT_FALSE(item("remove_site_login")->isEnabled());

  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  // Read after the window has closed, when OK has stored the edited list in the engine.
  const auto stored = eng::engine_settings(*engine).logins;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].site, "Files.Example.com/dl");
  EXPECT_EQ(stored[0].user, "bert");
  EXPECT_EQ(stored[0].password, " new pw ");
}

TEST_F(OptionsPagesHosted, ServerExceptionsEditedAndStored) {
  open(4);
  ASSERT_TRUE(pump_until([&] { return item("server_limit_table") != nullptr; }));
  EXPECT_TRUE(texts().contains("cdn.example.org"));
  type_into(item("server_limit_host"), " https://Mirror.Example.org/files/a.iso");
  type_into(spin_input("server_limit_connections"), "6");
  click("add_server_limit");
  ASSERT_TRUE(pump_until([&] { return view().server_limit_rows().rowCount() == 2; }));
  EXPECT_EQ(item("server_limit_host")->property("text").toString(), "");
  // The model can count the new row before the table has drawn it, so the text gets a wait of its
  // own.
  EXPECT_TRUE(pump_until([&] { return texts().contains("Mirror.Example.org"); }));
  // An empty server: the message names an example server.
  click("add_server_limit");
  ASSERT_TRUE(pump_until([&] { return !view().message().isEmpty(); }));
  // Ties the example in the message to the field's placeholder, so that the two cannot drift
  // apart.
  EXPECT_EQ(view().message(),
            "Type the server, e.g. " + item("server_limit_host")->property("placeholderText").toString());
  // The first row chosen and deleted.
  click_row("server_limit_table", 0);
  ASSERT_TRUE(pump_until([&] { return view().server_limit_selected() == 0; }));
  click("remove_server_limit");
  ASSERT_TRUE(pump_until([&] { return view().server_limit_rows().rowCount() == 1; }));
  EXPECT_FALSE(item("remove_server_limit")->isEnabled());

  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  const auto stored = eng::engine_settings(*engine).server_limits;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].host, "Mirror.Example.org");
  EXPECT_EQ(stored[0].connections, 6u);
}

TEST_F(OptionsPagesHosted, ManualProxyNeedsAnAddressAndItsPasswordStaysHidden) {
  // Has to run before the accessibility queries below, and is paired with the cleanup at the end
  // of the test.
  QTestAccessibility::initialize();
  open(5);
  ASSERT_TRUE(pump_until([&] { return item("proxy_password") != nullptr; }));
  EXPECT_FALSE(item("proxy_password")->isEnabled());
  click("proxy_manual");
  ASSERT_TRUE(pump_until([&] { return item("proxy_password")->isEnabled(); }));
  QQuickItem *field = item("proxy_password");
  for (const QString &t : texts())
    EXPECT_FALSE(t.contains(kProxyPassword)) << t.toStdString();
  // Qt keeps ownership of the interface, so it is not deleted here.
  QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(field);
  ASSERT_TRUE(a11y);
  for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
    EXPECT_FALSE(a11y->text(kind).contains(kProxyPassword)) << kind;
  // Assistive tools can also read a field through its text interface, apart from name and value,
  // so that way is checked for the clear password too.
  ASSERT_TRUE(a11y->textInterface());
  EXPECT_FALSE(
      a11y->textInterface()->text(0, a11y->textInterface()->characterCount()).contains(kProxyPassword));

  // Three blanks replace the stored address. They count as no address because the host is trimmed
  // before the check.
  type_into(item("proxy_host"), "   ");
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !view().message().isEmpty(); }));
  EXPECT_EQ(item("message_line")->property("text").toString(), "Type the proxy address (Proxy / Server)");
  EXPECT_TRUE(window()->isVisible());
  // Manual is chosen on the page, yet the engine still has 1: a refused OK stores nothing.
  EXPECT_EQ(eng::engine_settings(*engine).proxy_mode, 1u);

  type_into(item("proxy_host"), " cache.example.net ");
  click("ok_button");
  ASSERT_TRUE(pump_until([&] { return !window()->isVisible(); }));
  const auto s = eng::engine_settings(*engine);
  EXPECT_EQ(s.proxy_mode, 2u);
  EXPECT_EQ(s.proxy_host, "cache.example.net");
  // The password was never typed in this test, so the hidden field has to hand it back unchanged
  // and not its masked form.
  EXPECT_EQ(s.proxy_password, kProxyPassword);
  QTestAccessibility::cleanup();
}

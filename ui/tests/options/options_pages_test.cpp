// The Downloads, Connection, Proxy / Server and Site Logins pages of the Options window, offscreen,
// each shown alone by a small host that switches pages as the window does (the keyboard leaves the
// page first, then the page goes): no QML warning, values typed survive a switch, the enable rules,
// what each button raises, the texts in Arabic, and password fields that never show a password.

#include "qml_test_support.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTestAccessibility>

using namespace yorv::ui::test;

namespace {

// A stand-in for the window's view object: the values of the four pages and their callbacks.
const char *const kHost = R"(
Item {
    id: host
    width: 700
    height: 560
    property int page: 0
    property QtObject view: QtObject {
        property bool show_start_dialog: true
        property bool start_while_info: false
        property bool show_complete_dialog: true
        property int progress_mode: 1
        property int duplicate_action: 3
        property bool set_file_date: false
        property bool virus_scan: false
        property string virus_program: "/opt/scan/bin/scanner"
        property string virus_args: "[File]"
        property string user_agent: "Agent/1.0"

        property int connection_type: 1
        property int connections: 8
        property int max_active: 3
        property int retries: 5
        property bool quota_on: false
        property int quota_mb: 2000
        property int quota_hours: 24
        property string quota_note: "When the limit is reached the downloads stop, and go on by themselves later."
        property string server_limit_host: ""
        property int server_limit_connections: 2
        property int server_limit_selected: -1
        property DataTableRowModel server_limit_rows: DataTableRowModel {}

        property int proxy_mode: 1
        property string proxy_host: "proxy.example.net"
        property int proxy_port: 3128
        property string proxy_user: "walter"
        property string proxy_password: "Pr0xy secret"
        property string proxy_bypass: "localhost"

        property int login_selected: -1
        property string login_site: ""
        property string login_user: ""
        property string login_password: ""
        property DataTableRowModel login_rows: DataTableRowModel {}

        signal browse(string key)
        signal add_server_limit()
        signal remove_server_limit()
        signal select_site_login(int row)
        signal add_site_login()
        signal remove_site_login()
    }

    // What the view held for the chosen row when the row was reported.
    property int selected_when_reported: -2
    Connections {
        target: host.view
        function onSelect_site_login(row) { host.selected_when_reported = host.view.login_selected }
    }

    // Leaves the shown page the way the window's page list does: the keyboard first.
    function show_page(index) {
        host.forceActiveFocus()
        host.page = index
    }

    ThemedRoot {
        anchors.fill: parent
        Loader {
            objectName: "page_loader"
            anchors.fill: parent
            sourceComponent: [downloads, connection, proxy, logins][host.page]
        }
    }
    Component { id: downloads; DownloadsPage { root: host.view } }
    Component { id: connection; ConnectionPage { root: host.view } }
    Component { id: proxy; ProxyServerPage { root: host.view } }
    Component { id: logins; SiteLoginsPage { root: host.view } }
}
)";

// The values index the sourceComponent array in kHost and the list of always enabled controls in
// EnableRules, so the three must keep the same order.
enum Page { Downloads = 0, Connection = 1, Proxy = 2, Logins = 3 };

// Searches depth first along visual parents, root included, and returns the first match. A null
// root gives null, so a lookup on a page that failed to load ends quietly here and is reported by
// item().
QQuickItem *find_visual(QQuickItem *root, const QString &name) {
  if (!root)
    return nullptr;
  if (root->objectName() == name)
    return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = find_visual(child, name))
      return found;
  return nullptr;
}

// Every text an item or its descendants show on screen.
void collect_texts(QQuickItem *root, QStringList &out) {
  // isVisible() is false as well when an ancestor is hidden, so a hidden branch is dropped whole.
  if (!root || !root->isVisible())
    return;
  // A text input shows its display text, which differs from its text while it hides characters.
  const bool input = root->property("echoMode").isValid();
  for (const char *property : {"text", "displayText", "placeholderText"}) {
    if (input && qstrcmp(property, "text") == 0)
      continue;
    // An item without the property gives an invalid QVariant, which lets the same loop run over
    // items of different types.
    const QVariant v = root->property(property);
    if (v.isValid() && v.canConvert<QString>() && !v.toString().isEmpty())
      out.push_back(v.toString());
  }
  for (QQuickItem *child : root->childItems())
    collect_texts(child, out);
}

// Tests drive the pages from two sides: they write view_ and read the controls, or use the
// controls and read view_. The Loader replaces the page on a switch, so what survives one is what
// reached view_, and a control's pointer is good just until the next switch.
class OptionsPages : public QmlFixture {
protected:
  // The host is loaded before the window is shown, and the view is taken from it. A failed ASSERT
  // here keeps the test body from running with null pointers.
  void SetUp() override {
    QmlFixture::SetUp();
    host_ = load(kHost);
    ASSERT_TRUE(host_);
    view_ = host_->property("view").value<QObject *>();
    ASSERT_TRUE(view_);
    show();
  }

  // The QML function takes an untyped argument, so the index is passed as a QVariant. Asking for
  // the page already shown doesn't rebuild it, because host.page doesn't change; a test that needs
  // a fresh page must go to another one first.
  void show_page(int index) {
    QMetaObject::invokeMethod(host_, "show_page", Q_ARG(QVariant, index));
    next_frame();
  }
  // Looked up anew on each call, since the Loader's item changes with every switch of the page.
  QQuickItem *page() {
    QQuickItem *loader = find_visual(host_, "page_loader");
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
  }
  // Reports a missing name and still returns null. EXPECT is used because ASSERT can't stand in a
  // function that returns a value.
  QQuickItem *item(const char *name) {
    QQuickItem *found = find_visual(page(), QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  // The spy is made before the update is requested so that the frame can't slip by unseen. The
  // wait ends after 1000 ms even without a frame, and the checks that follow decide the result.
  void next_frame() {
    QSignalSpy drawn(window_.get(), &QQuickWindow::frameSwapped);
    window_->update();
    drawn.wait(1000);
  }
  // Waits for a frame first, so the centre is worked out from the finished layout. The event goes
  // to the window at that point, not to the item, so a disabled control simply gets no press of
  // its own, which the button test uses.
  void click(QQuickItem *target) {
    ASSERT_TRUE(target);
    next_frame();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Clicks into a field, selects what it holds and types `text` over it.
  void type_into(QQuickItem *field, const QString &text) {
    ASSERT_TRUE(field);
    click(field);
    // Without the selection the new text would join the old one: retries holds 5, and typing 42
    // has to give 42 and not 542.
    QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
    // Sent as single key presses, so the field's own input handling runs. The text must be
    // Latin-1, as other characters are lost in the conversion.
    for (const char c : text.toLatin1())
      QTest::keyClick(window_.get(), c);
  }
  // The text field inside a spin box.
  QQuickItem *spin_input(QQuickItem *spin) { return spin->property("contentItem").value<QQuickItem *>(); }
  // model names a property of the view. Each element of rows is one row, itself a list of cell
  // texts; callers wrap it in a QVariant so that a lone row isn't taken for the outer list.
  void set_rows(const char *model, const QVariantList &rows) {
    QObject *m = view_->property(model).value<QObject *>();
    ASSERT_TRUE(m);
    QMetaObject::invokeMethod(m, "set_texts", Q_ARG(QVariantList, rows));
  }

  QQuickItem *host_ = nullptr;
  // Belongs to the host and not to a page, so it stays valid while pages come and go.
  QObject *view_ = nullptr;
};

// Two languages, four themes and four pages make 32 combinations. Both tables get a row first, so
// that their row items are built too and can raise warnings.
TEST_F(OptionsPages, EachPageLoadsInEveryThemeAndLanguageWithoutWarnings) {
  set_rows("server_limit_rows", {QVariant(QVariantList{"cdn.example.org", "4", ""})});
  set_rows("login_rows", {QVariant(QVariantList{"www.example.com/members", "anna", ""})});
  for (int language : {0, 1}) {
    for (int theme : {0, 1, 2, 3}) {
      set_language(language);
      set_theme(theme);
      // The round starts at Downloads and ends at Logins, so the next language or theme is set
      // while Logins is shown. That covers a live change as well as pages built afterwards.
      for (int p : {Downloads, Connection, Proxy, Logins}) {
        SCOPED_TRACE(testing::Message() << "page " << p << " theme " << theme << " language " << language);
        show_page(p);
        ASSERT_TRUE(page());
        EXPECT_EQ(page()->width(), host_->width());
        EXPECT_TRUE(recorded_warnings().isEmpty()) << recorded_warnings().join("\n").toStdString();
      }
    }
  }
  // Back to the values that the English texts and the first colour check of the other tests
  // assume.
  set_language(0);
  set_theme(0);
}

// Each page's values as the view holds them are shown; the dividers are drawn in the group colour.
TEST_F(OptionsPages, PagesShowTheViewValues) {
  // The host starts on Downloads, so this call just waits for a frame.
  show_page(Downloads);
  EXPECT_TRUE(item("show_start_dialog")->property("checked").toBool());
  EXPECT_FALSE(item("start_while_info")->property("checked").toBool());
  // The view holds indexes and the boxes show texts: progress_mode 1 is the second entry,
  // duplicate_action 3 the fourth.
  EXPECT_EQ(item("progress_mode")->property("currentText").toString(), "Minimized");
  EXPECT_EQ(item("duplicate_action")->property("currentText").toString(),
            "Show the finished one / resume the unfinished one");
  EXPECT_EQ(item("progress_mode")->width(), 160);
  EXPECT_EQ(item("duplicate_action")->width(), 330);
  EXPECT_EQ(item("virus_program")->property("text").toString(), "/opt/scan/bin/scanner");
  EXPECT_EQ(item("user_agent")->property("text").toString(), "Agent/1.0");
  EXPECT_EQ(item("divider1")->height(), 1);
  // A text longer than its field shows its start.
  const QString long_agent = "Mozilla/5.0 " + QString(300, 'x') + " Safari/537.36";
  view_->setProperty("user_agent", long_agent);
  // Leaving and coming back builds a new page, so the long text is there from its start.
  show_page(Connection);
  show_page(Downloads);
  EXPECT_EQ(item("user_agent")->property("text").toString(), long_agent);
  // The field scrolls to keep the cursor in view. At 0 the start shows; at the end of these 326
  // characters the field would show the "Safari" part instead.
  EXPECT_EQ(item("user_agent")->property("cursorPosition").toInt(), 0);
  EXPECT_EQ(argb(item("divider1")->property("color")), "#FFEEF2F8");
  // The theme changes under the loaded page, so the divider's colour must follow it without a
  // reload.
  set_theme(1);
  EXPECT_EQ(argb(item("divider2")->property("color")), "#FF101A33");
  set_theme(0);

  show_page(Connection);
  EXPECT_EQ(item("connection_type")->property("currentText").toString(), "Medium speed (DSL)");
  EXPECT_EQ(item("connections")->property("value").toInt(), 8);
  EXPECT_EQ(item("server_limit_table")->height(), 110);
  EXPECT_EQ(item("server_limit_connections")->width(), 90);
  EXPECT_EQ(item("quota_mb")->width(), 110);
  EXPECT_EQ(item("quota_hours")->width(), 80);
  EXPECT_EQ(item("quota_note")->property("text").toString(), view_->property("quota_note").toString());

  show_page(Proxy);
  // proxy_mode is 1 in the host, which stands for the second of the three choices.
  EXPECT_TRUE(item("proxy_system")->property("checked").toBool());
  EXPECT_FALSE(item("proxy_none")->property("checked").toBool());
  EXPECT_FALSE(item("proxy_manual")->property("checked").toBool());
  EXPECT_EQ(item("proxy_host")->property("text").toString(), "proxy.example.net");
  EXPECT_EQ(item("proxy_port")->width(), 100);
  // The text is compared, not the value, because a grouped "3,128" would have the same value.
  EXPECT_EQ(spin_input(item("proxy_port"))->property("text").toString(), "3128");
  EXPECT_EQ(item("proxy_bypass")->property("placeholderText").toString(), "localhost 127.0.0.1 *.local");
}

// The largest values are shown whole, in plain digits, in Arabic too, at the boxes' fixed widths.
TEST_F(OptionsPages, SpinBoxesShowPlainDigitsInTheirWidth) {
  // The values are set on the view before Connection or Proxy is built. connections isn't set
  // here: its 8 comes from the host.
  view_->setProperty("quota_on", true);
  view_->setProperty("quota_mb", 10000000);
  view_->setProperty("quota_hours", 720);
  view_->setProperty("server_limit_connections", 32);
  view_->setProperty("proxy_port", 65535);
  const struct {
    int page;
    const char *spin, *text;
  } boxes[] = {{Connection, "quota_mb", "10000000"},
               {Connection, "quota_hours", "720"},
               {Connection, "server_limit_connections", "32"},
               {Connection, "connections", "8"},
               {Proxy, "proxy_port", "65535"}};
  for (int language : {0, 1}) {
    set_language(language);
    for (const auto &b : boxes) {
      SCOPED_TRACE(b.spin);
      show_page(b.page);
      QQuickItem *input = spin_input(item(b.spin));
      ASSERT_TRUE(input);
      EXPECT_EQ(input->property("text").toString(), b.text);
      // The first check says the digits fit the inner field without scrolling, the next two that
      // this field lies within the box. Together they show that nothing is cut off, such as the
      // eight digits of 10000000 in a box 110 px wide.
      EXPECT_GE(input->width(), input->property("contentWidth").toReal());
      EXPECT_GE(input->x(), 0);
      EXPECT_LE(input->x() + input->width(), item(b.spin)->width());
    }
  }
  set_language(0);
}

// What the user types, ticks and chooses reaches the view at once and is shown again after the page
// was left and shown anew; a number typed into a spin box and not yet confirmed is kept too.
TEST_F(OptionsPages, TypedValuesSurviveAPageSwitch) {
  // A disabled field takes no keys: virus_args needs virus_scan on, and the proxy fields need mode
  // 2.
  view_->setProperty("virus_scan", true);
  view_->setProperty("quota_on", true);
  view_->setProperty("proxy_mode", 2);

  show_page(Downloads);
  click(item("start_while_info"));
  type_into(item("virus_args"), "--infected [File]");
  type_into(item("user_agent"), "Typed/2.0");
  show_page(Connection);
  type_into(item("server_limit_host"), "mirror.example.org");
  // Typed last and without Return, so 42 must reach the view while it is typed or when show_page
  // takes the focus away, before the Loader drops the page.
  type_into(spin_input(item("retries")), "42");
  show_page(Proxy);
  type_into(item("proxy_host"), "cache.example.net");
  type_into(item("proxy_password"), "new pass");
  type_into(spin_input(item("proxy_port")), "8081");
  show_page(Logins);
  type_into(item("login_site"), "dl.example.com/private");
  type_into(item("login_password"), "s3cret");

  // Three of the pages are gone by now, so their values can come from the view alone. Logins is
  // still shown with the focus in login_password, so that text must have been written during
  // typing.
  EXPECT_TRUE(view_->property("start_while_info").toBool());
  EXPECT_EQ(view_->property("virus_args").toString(), "--infected [File]");
  EXPECT_EQ(view_->property("user_agent").toString(), "Typed/2.0");
  EXPECT_EQ(view_->property("server_limit_host").toString(), "mirror.example.org");
  EXPECT_EQ(view_->property("retries").toInt(), 42);
  EXPECT_EQ(view_->property("proxy_host").toString(), "cache.example.net");
  EXPECT_EQ(view_->property("proxy_password").toString(), "new pass");
  EXPECT_EQ(view_->property("proxy_port").toInt(), 8081);
  EXPECT_EQ(view_->property("login_site").toString(), "dl.example.com/private");
  EXPECT_EQ(view_->property("login_password").toString(), "s3cret");

  // From here on the pages are new objects, and what they show was read back from the view.
  show_page(Downloads);
  EXPECT_TRUE(item("start_while_info")->property("checked").toBool());
  EXPECT_EQ(item("virus_args")->property("text").toString(), "--infected [File]");
  EXPECT_EQ(item("user_agent")->property("text").toString(), "Typed/2.0");
  show_page(Connection);
  EXPECT_EQ(item("server_limit_host")->property("text").toString(), "mirror.example.org");
  EXPECT_EQ(item("retries")->property("value").toInt(), 42);
  show_page(Proxy);
  EXPECT_EQ(item("proxy_host")->property("text").toString(), "cache.example.net");
  EXPECT_EQ(item("proxy_password")->property("text").toString(), "new pass");
  EXPECT_EQ(item("proxy_port")->property("value").toInt(), 8081);
  show_page(Logins);
  EXPECT_EQ(item("login_site")->property("text").toString(), "dl.example.com/private");
  EXPECT_EQ(item("login_password")->property("text").toString(), "s3cret");
}

// Choosing an entry of a drop-down list sets the view's index; a language switch rebuilds the
// entries and keeps the chosen one.
TEST_F(OptionsPages, DropDownChoicesAndLanguageSwitch) {
  show_page(Downloads);
  QQuickItem *box = item("progress_mode");
  // Raises the box's signal directly, without opening its list. The signal alone doesn't move
  // currentIndex, so the index 2 found below has to come back through the view's progress_mode.
  QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 2));
  EXPECT_EQ(view_->property("progress_mode").toInt(), 2);
  set_language(1);
  EXPECT_EQ(box->property("currentIndex").toInt(), 2);
  EXPECT_EQ(box->property("currentText").toString(), QString::fromUtf8("عدم الإظهار"));
  // This box wasn't touched, so its index 3 must outlast the change of entries too.
  EXPECT_EQ(item("duplicate_action")->property("currentIndex").toInt(), 3);
  set_language(0);
  EXPECT_EQ(box->property("currentText").toString(), "Don't show");
  show_page(Connection);
  set_language(1);
  EXPECT_EQ(item("connection_type")->property("currentIndex").toInt(), 1);
  set_language(0);
  // A value the program writes is shown at once.
  view_->setProperty("connection_type", 0);
  // Checked after two language switches on purpose: had the box restored its index by a plain
  // assignment, the binding to the view would be gone and entry 1 would still show.
  EXPECT_EQ(item("connection_type")->property("currentText").toString(), "Low speed (modem, mobile)");
}

// Which controls can be used, by the state that rules them; they keep their values while disabled.
TEST_F(OptionsPages, EnableRules) {
  // One row in each table, so that the selected index 0 used below points to an existing row.
  set_rows("server_limit_rows", {QVariant(QVariantList{"cdn.example.org", "4", ""})});
  set_rows("login_rows", {QVariant(QVariantList{"www.example.com/members", "anna", ""})});
  // Setting property to off must disable the controls in ruled, and on must enable them. page also
  // picks the matching list in always.
  struct Rule {
    int page;
    const char *property;
    QVariant off, on;
    std::vector<const char *> ruled;
  };
  // proxy_mode has two rules because both 0 and 1 are off states; just 2 opens the manual fields.
  const Rule rules[] = {
      {Proxy,
       "proxy_mode",
       0,
       2,
       {"proxy_host", "proxy_port", "proxy_user", "proxy_password", "proxy_bypass"}},
      {Proxy,
       "proxy_mode",
       1,
       2,
       {"proxy_host", "proxy_port", "proxy_user", "proxy_password", "proxy_bypass"}},
      {Downloads, "virus_scan", false, true, {"virus_program", "virus_browse", "virus_args"}},
      {Connection, "quota_on", false, true, {"quota_mb", "quota_hours"}},
      {Connection, "server_limit_selected", -1, 0, {"remove_server_limit"}},
      {Logins, "login_selected", -1, 0, {"remove_site_login"}},
  };
  // Controls that no rule touches.
  const std::vector<const char *> always[] = {
      {"show_start_dialog", "start_while_info", "progress_mode", "user_agent"},
      {"connection_type", "connections", "server_limit_host", "add_server_limit", "quota_on"},
      {"proxy_none", "proxy_system", "proxy_manual"},
      {"login_site", "login_user", "login_password", "add_site_login"},
  };
  // Goes off, on and off again on the same page, so the controls have to follow the view live and
  // not just take their state when built.
  for (const Rule &r : rules) {
    SCOPED_TRACE(testing::Message() << r.property << " " << r.off.toString().toStdString());
    view_->setProperty(r.property, r.off);
    show_page(r.page);
    for (const char *name : r.ruled)
      EXPECT_FALSE(item(name)->isEnabled()) << name;
    // Checked in the off state, where a rule that reaches too far would show. quota_on itself is
    // in the list: were it disabled along with its fields, it couldn't be ticked again.
    for (const char *name : always[r.page])
      EXPECT_TRUE(item(name)->isEnabled()) << name;
    view_->setProperty(r.property, r.on);
    for (const char *name : r.ruled)
      EXPECT_TRUE(item(name)->isEnabled()) << name;
    view_->setProperty(r.property, r.off);
    for (const char *name : r.ruled)
      EXPECT_FALSE(item(name)->isEnabled()) << name;
  }
  // Disabled fields still show their values.
  view_->setProperty("proxy_mode", 0);
  // The last rule left Logins shown, so this page is built with its fields disabled from the
  // start.
  show_page(Proxy);
  EXPECT_EQ(item("proxy_host")->property("text").toString(), "proxy.example.net");
  EXPECT_EQ(item("proxy_user")->property("text").toString(), "walter");
}

// A click on a choice sets the proxy mode, and exactly one choice shows as selected.
TEST_F(OptionsPages, ProxyChoices) {
  show_page(Proxy);
  // The position in the array is the mode's number.
  const char *names[] = {"proxy_none", "proxy_system", "proxy_manual"};
  // The mode starts at 1, so the first three clicks each change it. The second 1 clicks the choice
  // already selected, which must stay selected and not be switched off.
  for (int mode : {2, 0, 1, 1}) {
    click(item(names[mode]));
    EXPECT_EQ(view_->property("proxy_mode").toInt(), mode);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(item(names[i])->property("checked").toBool(), i == mode) << names[i];
    EXPECT_EQ(item("proxy_host")->isEnabled(), mode == 2);
  }
}

// What each button and row raises, and in which order a chosen row is reported.
TEST_F(OptionsPages, ButtonsAndRowsRaiseTheirCallbacks) {
  // The signals are declared in QML and have no C++ member to point to, so the spies name them as
  // strings. They must exist before the clicks, as a spy counts from its creation.
  QSignalSpy browse(view_, SIGNAL(browse(QString)));
  QSignalSpy add_limit(view_, SIGNAL(add_server_limit()));
  QSignalSpy remove_limit(view_, SIGNAL(remove_server_limit()));
  QSignalSpy select_login(view_, SIGNAL(select_site_login(int)));
  QSignalSpy add_login(view_, SIGNAL(add_site_login()));
  QSignalSpy remove_login(view_, SIGNAL(remove_site_login()));
  // Two rows, so that choosing the second gives index 1, which differs from both the first row and
  // the -1 for none.
  set_rows("server_limit_rows", {QVariant(QVariantList{"a.example.org", "4", ""}),
                                 QVariant(QVariantList{"b.example.org", "6", ""})});
  set_rows("login_rows", {QVariant(QVariantList{"one.example.com", "anna", ""}),
                          QVariant(QVariantList{"two.example.com", "bo", ""})});

  view_->setProperty("virus_scan", true);
  show_page(Downloads);
  click(item("virus_browse"));
  ASSERT_EQ(browse.count(), 1);
  // The argument tells the receiver which field the browse button belongs to.
  EXPECT_EQ(browse.at(0).at(0).toString(), "virus");

  show_page(Connection);
  click(item("add_server_limit"));
  EXPECT_EQ(add_limit.count(), 1);
  // No row is selected yet, so the button is disabled and the click must raise nothing.
  click(item("remove_server_limit"));
  EXPECT_EQ(remove_limit.count(), 0);
  QQuickItem *table = item("server_limit_table");
  ASSERT_TRUE(table);
  // The click below is at y 54. With frame and header taking 24 px, the first row spans 24 to 45
  // and the second 45 to 66, so it lands in the second.
  next_frame();
  // The second row: 1 px frame, 23 px header, 21 px a row.
  QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier,
                    table->mapToScene(QPointF(40, 23 + 21 + 10)).toPoint());
  // For this table the selection is just a property of the view, and setting it is what enables
  // the remove button.
  EXPECT_EQ(view_->property("server_limit_selected").toInt(), 1);
  EXPECT_TRUE(item("remove_server_limit")->isEnabled());
  click(item("remove_server_limit"));
  EXPECT_EQ(remove_limit.count(), 1);

  show_page(Logins);
  QQuickItem *logins = item("login_table");
  ASSERT_TRUE(logins);
  next_frame();
  // The row is chosen first, then reported.
  QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier,
                    logins->mapToScene(QPointF(40, 23 + 21 + 10)).toPoint());
  // Asserted, since the next line reads the first report.
  ASSERT_EQ(select_login.count(), 1);
  EXPECT_EQ(select_login.at(0).at(0).toInt(), 1);
  // Tells three cases apart: -2 means no report came, -1 that it came before the view held the new
  // row, and 1 that the order was right.
  EXPECT_EQ(host_->property("selected_when_reported").toInt(), 1);
  EXPECT_EQ(view_->property("login_selected").toInt(), 1);
  EXPECT_TRUE(item("remove_site_login")->isEnabled());
  // The host does nothing on this signal, so row 1 stays selected and the remove button can still
  // be clicked.
  click(item("add_site_login"));
  EXPECT_EQ(add_login.count(), 1);
  click(item("remove_site_login"));
  EXPECT_EQ(remove_login.count(), 1);
}

// Password fields: hidden characters on screen and to assistive tools, an accessible name that is
// the caption, the reveal button that shows and hides them, and no password in a table row.
TEST_F(OptionsPages, PasswordsAreNeverShownInClear) {
  QTestAccessibility::initialize();
  view_->setProperty("proxy_mode", 2);
  // The host starts with an empty login password, and every text contains the empty string, so the
  // checks below need a real one.
  view_->setProperty("login_password", "Site pass 9");
  set_rows("login_rows", {QVariant(QVariantList{"www.example.com/members", "anna", ""})});
  struct Case {
    int page;
    const char *field;
    const char *secret;
  };
  for (const Case c :
       {Case{Proxy, "proxy_password", "Pr0xy secret"}, Case{Logins, "login_password", "Site pass 9"}}) {
    SCOPED_TRACE(c.field);
    show_page(c.page);
    QQuickItem *field = item(c.field);
    ASSERT_TRUE(field);
    // The text property holds the real password, since the view needs it; what is hidden is the
    // display.
    EXPECT_EQ(field->property("text").toString(), c.secret);
    const QString shown = field->property("displayText").toString();
    // One character is shown for each one typed, 12 for the proxy password and 11 for the login
    // password.
    EXPECT_EQ(shown.size(), QString(c.secret).size());
    EXPECT_FALSE(shown.contains(c.secret));
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::EditableText);
    EXPECT_TRUE(a11y->state().passwordEdit);
    EXPECT_EQ(a11y->text(QAccessible::Value), shown);
    // The caption is expected in the description; the name is checked below just for not holding
    // the password.
    EXPECT_EQ(a11y->text(QAccessible::Description), "Password");
    for (QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
      EXPECT_FALSE(a11y->text(kind).contains(c.secret)) << kind;
    // Assistive tools can also read a field by character range, so this way has to give the hidden
    // characters too.
    if (QAccessibleTextInterface *text = a11y->textInterface()) {
      EXPECT_EQ(text->text(0, text->characterCount()), shown);
    }
    QStringList texts;
    // Takes in the whole visible page, table cells included, and not just the field.
    collect_texts(page(), texts);
    for (const QString &t : texts)
      EXPECT_FALSE(t.contains(c.secret)) << t.toStdString();

    // Shown on request, hidden again with the second press.
    click(find_visual(field, "reveal_button"));
    EXPECT_EQ(field->property("displayText").toString(), c.secret);
    click(find_visual(field, "reveal_button"));
    EXPECT_NE(field->property("displayText").toString(), c.secret);
  }
  // The proxy field hides its characters again when it is disabled.
  show_page(Proxy);
  // The page was built anew after Logins, so the field starts hidden and one press reveals it.
  // Mode 0 then disables the field while it is revealed.
  click(find_visual(item("proxy_password"), "reveal_button"));
  view_->setProperty("proxy_mode", 0);
  EXPECT_NE(item("proxy_password")->property("displayText").toString(), "Pr0xy secret");
  QTestAccessibility::cleanup();
}

// The right button opens the edit menu of a field; a hidden password can't be cut or copied from it.
TEST_F(OptionsPages, FieldsHaveTheEditMenu) {
  // Both fields must be enabled, which needs mode 2.
  view_->setProperty("proxy_mode", 2);
  show_page(Proxy);
  const struct {
    const char *field;
    bool copy;
  } fields[] = {{"proxy_host", true}, {"proxy_password", false}};
  for (const auto &f : fields) {
    SCOPED_TRACE(f.field);
    QQuickItem *field = item(f.field);
    ASSERT_TRUE(field);
    // Copy needs a selection. With all the text selected in both fields, a disabled entry can't be
    // blamed on an empty selection.
    QMetaObject::invokeMethod(field, "selectAll");
    next_frame();
    QTest::mouseClick(window_.get(), Qt::RightButton, Qt::NoModifier,
                      field->mapToScene(QPointF(40, field->height() / 2)).toPoint());
    QObject *menu = field->property("context_menu").value<QObject *>();
    ASSERT_TRUE(menu);
    // opened turns true when the menu has finished opening, which may take some frames, so the
    // test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    QObject *copy = menu->findChild<QObject *>("copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->property("enabled").toBool(), f.copy);
    QMetaObject::invokeMethod(menu, "close");
    // Waits until the menu is gone, as an open one could take the right click meant for the next
    // field.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
  }
}

// Arabic: the captions, choices, titles and buttons in Arabic, the example placeholders unchanged.
TEST_F(OptionsPages, ArabicTexts) {
  // Set before the pages are built, so here the texts are in Arabic from the start; the drop-down
  // test covers a switch on a loaded page.
  set_language(1);
  show_page(Proxy);
  EXPECT_EQ(item("proxy_none")->property("text").toString(), QString::fromUtf8("بدون بروكسي"));
  EXPECT_EQ(item("proxy_host")->property("placeholderText").toString(), "proxy.example.com");
  show_page(Logins);
  EXPECT_EQ(item("add_site_login")->property("text").toString(), QString::fromUtf8("إضافة / تحديث"));
  // The header of the table's second column.
  EXPECT_EQ(item("login_table")->property("title2").toString(), QString::fromUtf8("اسم المستخدم"));
  EXPECT_EQ(item("login_site")->property("placeholderText").toString(), "www.example.com/members");
  show_page(Connection);
  EXPECT_EQ(item("remove_server_limit")->property("text").toString(), QString::fromUtf8("حذف"));
  EXPECT_EQ(item("server_limit_host")->property("placeholderText").toString(), "example.com");
  // Downloads was shown when the language changed, but it was left since, so this one is new as
  // well.
  show_page(Downloads);
  EXPECT_EQ(item("virus_browse")->property("text").toString(), QString::fromUtf8("…"));
  set_language(0);
}

} // namespace

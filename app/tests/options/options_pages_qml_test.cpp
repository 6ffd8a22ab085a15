// The Downloads, Connection, Proxy / Server and Site Logins pages inside the Options window, over the
// real view object, offscreen: each loads without a QML warning, pages are changed with the page
// list and values typed there (a spin box's typed number too) are on the view and shown again.

#include "offscreen_app.h"
#include "options_dialog.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "ui_setup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

using namespace yorv::app;

namespace {

using yorv::app::test::find_visual;
using yorv::app::test::warnings;

enum Page { Downloads = 3, Connection = 4, Proxy = 5, Logins = 6 };

class OptionsPagesInWindow : public ::testing::Test {
protected:
  void SetUp() override {
    yorv::app::test::application(true);
    warnings().clear();
    qml = std::make_unique<QQmlEngine>();
    yorv::ui::prepare_engine(*qml);
    view = std::make_unique<OptionsDialog>();
    view->write_virus_scan(true);
    view->write_quota_on(true);
    view->write_proxy_mode(2);
    view->write_proxy_port(8080);
    view->write_connections(4);
    view->write_quota_mb(2000);
    view->write_quota_hours(24);
    view->login_rows().set_texts({QVariant(QVariantList{"www.example.com/members", "anna", ""})});
    view->server_limit_rows().set_texts({QVariant(QVariantList{"cdn.example.org", "4", ""})});
    QQmlComponent component(qml.get(), QUrl(QStringLiteral("qrc:/Yorv/Ui/OptionsWindow.qml")));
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
    qml.reset();
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
  }
  QQuickItem *page() { return window->property("page_item").value<QQuickItem *>(); }
  QQuickItem *item(const char *name) {
    QQuickItem *found = find_visual(page(), QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  void next_frame() {
    QSignalSpy drawn(window.get(), &QQuickWindow::frameSwapped);
    window->update();
    drawn.wait(1000);
  }
  void click_at(QQuickItem *target, QPointF at) {
    ASSERT_TRUE(target);
    next_frame();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
  }
  void click(QQuickItem *target) {
    ASSERT_TRUE(target);
    click_at(target, QPointF(target->width() / 2, target->height() / 2));
  }
  // Chooses a page with a click on its row of the page list (rows of 28 px from y 3).
  void choose_page(int index) {
    QQuickItem *list = find_visual(window->contentItem(), "page_list");
    ASSERT_TRUE(list);
    click_at(list, QPointF(40, 14 + 28 * index));
    ASSERT_EQ(view->current_page(), index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() != nullptr; }, 5000));
    next_frame();
  }
  void type_into(QQuickItem *field, const char *text) {
    ASSERT_TRUE(field);
    click(field);
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window.get(), *c);
  }
  QQuickItem *spin_input(const char *spin) {
    QQuickItem *box = item(spin);
    return box ? box->property("contentItem").value<QQuickItem *>() : nullptr;
  }

  std::unique_ptr<QQmlEngine> qml;
  std::unique_ptr<OptionsDialog> view;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(OptionsPagesInWindow, EachPageLoadsFromThePageList) {
  const struct {
    int page;
    const char *first;
  } pages[] = {{Downloads, "show_start_dialog"},
               {Connection, "connection_type"},
               {Proxy, "proxy_none"},
               {Logins, "login_table"}};
  for (const auto &p : pages) {
    SCOPED_TRACE(p.page);
    choose_page(p.page);
    EXPECT_TRUE(item(p.first));
    // The page fills the page area.
    EXPECT_GT(page()->width(), 500);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
  }
}

// Typed into the fields and spin boxes of the four pages, with no Enter and no click elsewhere before
// the next page is chosen: every value is on the view and shown again when its page comes back.
TEST_F(OptionsPagesInWindow, TypedValuesSurvivePageChanges) {
  choose_page(Downloads);
  type_into(item("virus_program"), "/usr/bin/clamscan");
  choose_page(Connection);
  type_into(spin_input("connections"), "12");
  choose_page(Proxy);
  type_into(spin_input("proxy_port"), "3128");
  choose_page(Logins);
  type_into(item("login_user"), "bert");
  choose_page(Connection);
  type_into(spin_input("quota_hours"), "48");
  choose_page(Proxy);
  type_into(item("proxy_password"), "hidden pass");

  EXPECT_EQ(view->virus_program(), "/usr/bin/clamscan");
  EXPECT_EQ(view->connections(), 12);
  EXPECT_EQ(view->proxy_port(), 3128);
  EXPECT_EQ(view->login_user(), "bert");
  EXPECT_EQ(view->quota_hours(), 48);
  EXPECT_EQ(view->proxy_password(), "hidden pass");

  choose_page(Downloads);
  EXPECT_EQ(item("virus_program")->property("text").toString(), "/usr/bin/clamscan");
  choose_page(Connection);
  EXPECT_EQ(item("connections")->property("value").toInt(), 12);
  EXPECT_EQ(item("quota_hours")->property("value").toInt(), 48);
  choose_page(Proxy);
  EXPECT_EQ(item("proxy_port")->property("value").toInt(), 3128);
  choose_page(Logins);
  EXPECT_EQ(item("login_user")->property("text").toString(), "bert");
}

// The rows of the real view's tables, and a chosen row reported after it became the selection.
TEST_F(OptionsPagesInWindow, TablesShowTheViewRows) {
  QSignalSpy chosen(view.get(), &OptionsDialog::select_site_login);
  int selected_when_reported = -2;
  QObject::connect(view.get(), &OptionsDialog::select_site_login,
                   [&] { selected_when_reported = view->login_selected(); });
  choose_page(Logins);
  QQuickItem *table = item("login_table");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->property("width2").toInt(), 180);
  EXPECT_FALSE(item("remove_site_login")->isEnabled());
  click_at(table, QPointF(40, 23 + 10));
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 0);
  EXPECT_EQ(selected_when_reported, 0);
  EXPECT_TRUE(item("remove_site_login")->isEnabled());

  choose_page(Connection);
  table = item("server_limit_table");
  ASSERT_TRUE(table);
  EXPECT_FALSE(item("remove_server_limit")->isEnabled());
  click_at(table, QPointF(40, 23 + 10));
  EXPECT_EQ(view->server_limit_selected(), 0);
  EXPECT_TRUE(item("remove_server_limit")->isEnabled());
}

} // namespace

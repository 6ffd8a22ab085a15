// Captions, notes, tabs, column headers, radio options, the input box and details fields:
// bound values, conditional parts and what a click or a key does.

#include "qml_test_support.h"

#include <functional>

#include <QAccessible>
#include <QClipboard>
#include <QScreen>
#include <QSignalSpy>

using namespace yorv::ui::test;

namespace {

class Widgets : public QmlFixture {
protected:
  // Moves the pointer there (by way of a point next to it, so that every move is a real one).
  void hover(QPointF at) {
    QTest::mouseMove(window_.get(), (at + QPointF(1, 1)).toPoint());
    QTest::mouseMove(window_.get(), at.toPoint());
  }
  void click(QPointF at) { QTest::mouseClick(window_.get(), Qt::LeftButton, {}, at.toPoint()); }
  void type(const char *text) {
    for (const char *p = text; *p; ++p)
      QTest::keyClick(window_.get(), *p);
  }
};

TEST_F(Widgets, TextWidgetsTakeSizesAndColours) {
  const struct {
    const char *component;
    int pixel_size;
    bool bold;
    int wrap;
    const char *light, *midnight;
  } cases[] = {
      {"FieldCaption", 12, false, 0, "#FF1B1F24", "#FFECE9F6"},
      {"SmallNote", 11, false, 1, "#FF5F6B78", "#FFA59FC0"},
      {"SectionHeading", 12, true, 0, "#FF1F6FEB", "#FF7C5CFF"},
      {"ListRowFrame", 12, false, 0, "#FF1B1F24", "#FFECE9F6"},
  };
  for (const auto &c : cases) {
    QQuickItem *item = load(QString("%1 { text: \"Some text\" }").arg(c.component));
    ASSERT_TRUE(item) << c.component;
    const QFont font = item->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), c.pixel_size) << c.component;
    EXPECT_EQ(font.weight() >= QFont::Bold, c.bold) << c.component;
    EXPECT_EQ(item->property("wrapMode").toInt() != 0, c.wrap != 0) << c.component;
    set_theme(0);
    EXPECT_EQ(argb(item->property("color")), c.light) << c.component;
    set_theme(3);
    EXPECT_EQ(argb(item->property("color")), c.midnight) << c.component;
    set_theme(0);
  }
}

TEST_F(Widgets, LongTextsWrapInNotesAndElideInCells) {
  const QString long_text = "A text that is much longer than the sixty pixels the item is given to show it";
  QQuickItem *note = load("SmallNote { width: 60; text: \"" + long_text + "\" }");
  QQuickItem *cell = load("ListRowFrame { width: 60; height: 19; text: \"" + long_text + "\" }");
  ASSERT_TRUE(note && cell);
  EXPECT_GT(note->property("lineCount").toInt(), 1);
  EXPECT_EQ(cell->property("lineCount").toInt(), 1);
  EXPECT_TRUE(cell->property("truncated").toBool());
  EXPECT_EQ(cell->property("horizontalAlignment").toInt(), Qt::AlignLeft);
}

TEST_F(Widgets, TabWidthFollowsCaptionAndStripFollowsSelection) {
  QQuickItem *empty = load("TabRow { text: \"\" }");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->width(), 24);
  EXPECT_EQ(empty->height(), 26);

  QQuickItem *tab = load("TabRow { text: \"Speed Limiter\" }");
  ASSERT_TRUE(tab);
  QQuickItem *caption = find(tab, "caption");
  EXPECT_EQ(tab->width(), caption->implicitWidth() + 24);
  EXPECT_EQ(loaded(tab, "strip"), nullptr);
  EXPECT_EQ(caption->property("font").value<QFont>().weight(), QFont::Normal);

  tab->setProperty("selected", true);
  QQuickItem *strip = loaded(tab, "strip");
  ASSERT_TRUE(strip);
  EXPECT_EQ(caption->property("font").value<QFont>().weight(), QFont::DemiBold);
  EXPECT_EQ(tab->width(), caption->implicitWidth() + 24); // the bolder caption widens the tab
  EXPECT_EQ(strip->mapToItem(tab, QPointF(0, 0)), QPointF(1, 25));
  EXPECT_EQ(strip->width(), tab->width() - 2);
  EXPECT_EQ(strip->height(), 2);
  set_theme(1);
  EXPECT_EQ(argb(strip->property("color")), "#FF0A1124");
  EXPECT_EQ(loaded(tab, "strip"), strip); // recoloured, not recreated

  tab->setProperty("selected", false);
  EXPECT_EQ(loaded(tab, "strip"), nullptr);
}

// TabRow and SchedulerTab share their fill rules: selected, else hovered, else base.
TEST_F(Widgets, TabFillBySelectionAndHover) {
  const struct {
    const char *component;
    bool selected, hovered;
    int theme;
    const char *fill;
  } cases[] = {
      {"TabRow", false, false, 0, "#FFF4F6FB"},       {"TabRow", false, true, 0, "#FFEDF4FF"},
      {"TabRow", true, false, 0, "#FFFFFFFF"},        {"TabRow", true, true, 0, "#FFFFFFFF"},
      {"TabRow", false, true, 3, "#FF221A45"},        {"TabRow", true, true, 3, "#FF130F24"},
      {"SchedulerTab", false, true, 1, "#FF131F3B"},  {"SchedulerTab", true, true, 2, "#FFFFFFFF"},
      {"SchedulerTab", false, false, 2, "#FFE8F1FB"},
  };
  show();
  for (const auto &c : cases) {
    set_theme(c.theme);
    QQuickItem *tab = load(QString("%1 { x: 100; y: 100; text: \"Tab\"; selected: %2 }")
                               .arg(c.component)
                               .arg(c.selected ? "true" : "false"));
    ASSERT_TRUE(tab);
    hover(c.hovered ? QPointF(110, 110) : QPointF(5, 5));
    EXPECT_EQ(argb(tab->property("color")), c.fill) << c.component << " " << c.selected << c.hovered;
    EXPECT_EQ(argb(tab->property("border").value<QObject *>()->property("color")),
              argb(singleton("AppTheme")->property("border")));
    tab->setVisible(false);
  }
}

TEST_F(Widgets, TabClickRaisesClicked) {
  show();
  QQuickItem *tab = load("TabRow { text: \"Options\" }");
  ASSERT_TRUE(tab);
  QSignalSpy spy(tab, SIGNAL(clicked()));
  click(QPointF(5, 5));
  click(QPointF(5, 5));
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(tab->property("selected").toBool()); // the window decides the selection
}

TEST_F(Widgets, ColumnHeaderCaretCondition) {
  const struct {
    const char *key, *sort_key;
    bool descending, right_aligned;
    double width;
    bool caret;
    double caret_x;
    const char *name;
  } cases[] = {
      {"status", "status", false, false, 100, true, 84, "caret-up"},
      {"status", "status", true, false, 100, true, 84, "caret-down"},
      {"size", "size", true, true, 90, true, 2, "caret-down"},
      {"size", "status", false, false, 100, false, 0, ""},
      {"", "", false, false, 100, false, 0, ""},
      {"Size", "size", false, false, 100, false, 0, ""},
  };
  for (const auto &c : cases) {
    QQuickItem *h = load(QString("ColumnHeader { width: %1; text: \"T\"; key: \"%2\"; sort_key: \"%3\"; "
                                 "sort_descending: %4; text_alignment: %5 }")
                             .arg(c.width)
                             .arg(c.key, c.sort_key, c.descending ? "true" : "false",
                                  c.right_aligned ? "Text.AlignRight" : "Text.AlignLeft"));
    ASSERT_TRUE(h);
    QQuickItem *caret = loaded(h, "caret");
    ASSERT_EQ(caret != nullptr, c.caret) << c.key << "/" << c.sort_key;
    if (caret) {
      EXPECT_EQ(caret->mapToItem(h, QPointF(0, 0)), QPointF(c.caret_x, 4)) << c.key;
      EXPECT_EQ(caret->width(), 16);
      EXPECT_EQ(caret->property("name").toString(), c.name);
      EXPECT_EQ(argb(caret->property("icon_color")), "#FF5F6B78");
    }
    QQuickItem *label = find(h, "label");
    EXPECT_EQ(label->x(), 6);
    EXPECT_EQ(label->width(), c.width - 12);
    QQuickItem *sep = find(h, "separator");
    EXPECT_EQ(QRectF(sep->x(), sep->y(), sep->width(), sep->height()), QRectF(c.width - 1, 4, 1, 16));
  }
}

// The captions of the download list's narrow columns are shown whole in both languages; one that is
// wider than its cell takes a smaller size, never an ellipsis ("الوقت المت…").
TEST_F(Widgets, ColumnHeaderCaptionsAreShownWhole) {
  const struct {
    const char *caption;
    int width;
    int alignment;
  } cases[] = {{"Time left", 74, Qt::AlignRight},
               {"الوقت المتبقي", 74, Qt::AlignRight},
               {"Transfer rate", 92, Qt::AlignRight},
               {"سرعة النقل", 92, Qt::AlignRight},
               {"Last Try Date", 118, Qt::AlignHCenter},
               {"تاريخ الإضافة", 118, Qt::AlignHCenter},
               {"Size", 82, Qt::AlignRight},
               {"ق", 26, Qt::AlignHCenter}};
  show();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.caption);
    QQuickItem *h = load(QString::fromUtf8("ColumnHeader { width: %1; text: \"%2\"; text_alignment: %3 }")
                             .arg(c.width)
                             .arg(QString::fromUtf8(c.caption))
                             .arg(c.alignment));
    ASSERT_TRUE(h);
    QQuickItem *label = find(h, "label");
    ASSERT_TRUE(label);
    QTest::qWait(1);
    EXPECT_FALSE(label->property("truncated").toBool());
    EXPECT_LE(label->property("contentWidth").toReal(), label->width() + 0.5);
    EXPECT_GE(label->property("fontInfo").value<QFont>().pixelSize(), 9);
  }
}

TEST_F(Widgets, ColumnHeaderHoverAndClickNeedAKey) {
  show();
  const struct {
    const char *key;
    bool highlight;
    int clicks;
  } cases[] = {{"name", true, 1}, {"", false, 0}};
  for (const auto &c : cases) {
    QQuickItem *h =
        load(QString("ColumnHeader { x: 200; y: 200; width: 120; text: \"Name\"; key: \"%1\" }").arg(c.key));
    ASSERT_TRUE(h);
    QSignalSpy spy(h, SIGNAL(clicked(QString)));
    hover(QPointF(210, 210));
    EXPECT_EQ(argb(find(h, "background")->property("color")), c.highlight ? "#FFEDF4FF" : "#00000000")
        << c.key;
    click(QPointF(210, 210));
    ASSERT_EQ(spy.count(), c.clicks);
    if (c.clicks) {
      EXPECT_EQ(spy.at(0).at(0).toString(), c.key);
    }
    h->setVisible(false);
    hover(QPointF(5, 5));
  }
  // `label` and `column_key` are the same properties as `text` and `key`.
  QQuickItem *named =
      load("ColumnHeader { width: 100; label: \"Size\"; column_key: \"size\"; sort_key: \"size\" }");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->property("text").toString(), "Size");
  EXPECT_EQ(named->property("key").toString(), "size");
  EXPECT_TRUE(loaded(named, "caret"));
  // The caret follows the sort key: another key drops it at once.
  QQuickItem *h = load("ColumnHeader { width: 100; key: \"eta\"; sort_key: \"eta\" }");
  ASSERT_TRUE(loaded(h, "caret"));
  h->setProperty("sort_key", "speed");
  EXPECT_EQ(loaded(h, "caret"), nullptr);
  h->setProperty("sort_key", "");
  EXPECT_EQ(loaded(h, "caret"), nullptr);
}

TEST_F(Widgets, RadioOptionMarkDotAndCaption) {
  const struct {
    bool checked, enabled;
    int theme;
    const char *border, *fill, *caption;
  } cases[] = {
      {true, true, 0, "#FF1F6FEB", "#FFFFFFFF", "#FF1B1F24"},
      {false, true, 0, "#FF5F6B78", "#FFFFFFFF", "#FF1B1F24"},
      {false, false, 1, "#FF8697BB", "#FF0A1226", "#FF8697BB"},
      {true, false, 3, "#FF7C5CFF", "#FF0A1226", "#FFA59FC0"},
      {true, true, 2, "#FF1565C0", "#FFFFFFFF", "#FF13243A"},
  };
  for (const auto &c : cases) {
    set_theme(c.theme);
    QQuickItem *r = load(QString("RadioOption { text: \"Replace\"; checked: %1; enabled: %2 }")
                             .arg(c.checked ? "true" : "false", c.enabled ? "true" : "false"));
    ASSERT_TRUE(r);
    QQuickItem *mark = find(r, "mark");
    EXPECT_EQ(QRectF(mark->x(), mark->y(), mark->width(), mark->height()), QRectF(0, 4, 14, 14));
    EXPECT_EQ(argb(mark->property("border").value<QObject *>()->property("color")), c.border);
    EXPECT_EQ(argb(mark->property("color")), c.fill);
    EXPECT_EQ(argb(find(r, "caption")->property("color")), c.caption);
    QQuickItem *dot = loaded(r, "dot");
    ASSERT_EQ(dot != nullptr, c.checked);
    if (dot) {
      EXPECT_EQ(dot->mapToItem(mark, QPointF(0, 0)), QPointF(3.5, 3.5));
      EXPECT_EQ(dot->width(), 7);
      EXPECT_EQ(dot->property("radius").toDouble(), 3.5);
      EXPECT_EQ(argb(dot->property("color")), c.border);
    }
    EXPECT_EQ(r->width(), 20 + find(r, "caption")->implicitWidth());
    EXPECT_EQ(r->height(), 22);
  }
}

TEST_F(Widgets, RadioOptionClicksOnlyWhileEnabled) {
  show();
  QQuickItem *r = load("RadioOption { text: \"Choice\"; checked: true }");
  ASSERT_TRUE(r);
  QSignalSpy spy(r, SIGNAL(clicked()));
  click(QPointF(30, 11));
  EXPECT_EQ(spy.count(), 1); // a checked option still reports a click
  r->setProperty("enabled", false);
  click(QPointF(30, 11));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(loaded(r, "dot")); // a disabled option still shows its choice
  r->setProperty("checked", false);
  EXPECT_EQ(loaded(r, "dot"), nullptr);
}

TEST_F(Widgets, InputBoxPlaceholderCondition) {
  const struct {
    const char *text;
    bool placeholder;
  } cases[] = {{"", true}, {" ", false}, {"https://example.org/", false}};
  for (const auto &c : cases) {
    QQuickItem *box =
        load(QString("InputBox { width: 360; placeholder: \"Filter the list…  (Ctrl+F)\"; text: \"%1\" }")
                 .arg(c.text));
    ASSERT_TRUE(box);
    QQuickItem *hint = loaded(box, "placeholder");
    ASSERT_EQ(hint != nullptr, c.placeholder) << '"' << c.text << '"';
    if (hint) {
      EXPECT_EQ(QRectF(hint->mapToItem(box, QPointF(0, 0)), hint->size()), QRectF(12, 0, 336, 38));
      EXPECT_EQ(hint->property("text").toString(), QString::fromUtf8("Filter the list…  (Ctrl+F)"));
      EXPECT_EQ(hint->property("font").value<QFont>().pixelSize(), 13);
      EXPECT_EQ(argb(hint->property("color")), "#FF5F6B78");
    }
  }
  // English only: the hint does not change with the language.
  set_language(1);
  QQuickItem *box =
      load("InputBox { width: 200; placeholder: \"Paste a link, a video page or a magnet link…\" }");
  EXPECT_EQ(loaded(box, "placeholder")->property("text").toString(),
            QString::fromUtf8("Paste a link, a video page or a magnet link…"));
}

TEST_F(Widgets, InputBoxTypingFocusAndSignals) {
  show();
  QQuickItem *box = load("InputBox { width: 360; placeholder: \"Hint\" }");
  ASSERT_TRUE(box);
  QQuickItem *input = find(box, "input");
  QSignalSpy edited(box, SIGNAL(edited(QString)));
  QSignalSpy accepted(box, SIGNAL(accepted(QString)));
  auto border = [&] { return argb(box->property("border").value<QObject *>()->property("color")); };
  EXPECT_EQ(border(), "#FFE2E8F3");
  input->forceActiveFocus();
  EXPECT_EQ(border(), "#FF1F6FEB");
  type("ab");
  EXPECT_EQ(edited.count(), 2);
  EXPECT_EQ(edited.last().at(0).toString(), "ab");
  EXPECT_EQ(loaded(box, "placeholder"), nullptr);
  QTest::keyClick(window_.get(), Qt::Key_Backspace);
  QTest::keyClick(window_.get(), Qt::Key_Backspace);
  EXPECT_TRUE(loaded(box, "placeholder")); // the hint comes back with the last character gone
  type("x");
  QTest::keyClick(window_.get(), Qt::Key_Return);
  ASSERT_EQ(accepted.count(), 1);
  EXPECT_EQ(accepted.at(0).at(0).toString(), "x");
  const int typed = edited.count();
  // A value the program writes raises nothing; set_text reports itself like a typed edit.
  box->setProperty("text", "written");
  EXPECT_EQ(edited.count(), typed);
  QMetaObject::invokeMethod(box, "set_text", Q_ARG(QVariant, QString("replaced")));
  EXPECT_EQ(edited.count(), typed + 1);
  EXPECT_EQ(edited.last().at(0).toString(), "replaced");
  EXPECT_EQ(input->property("selectedTextColor").value<QColor>(), QColor("#FFFFFFFF"));
  box->setFocus(false);
  input->setFocus(false);
  window_->contentItem()->forceActiveFocus();
  EXPECT_EQ(border(), "#FFE2E8F3");
}

// Return and Enter end with the box: they raise `accepted` and never reach the window's key handler.
TEST_F(Widgets, InputBoxKeepsReturnToItself) {
  show();
  QQuickItem *root = load("FocusScope { width: 400; height: 60; focus: true; property int window_keys: 0\n"
                          "  Keys.onPressed: (event) => { window_keys++; event.accepted = true }\n"
                          "  InputBox { objectName: \"box\"; width: 360 } }");
  ASSERT_TRUE(root);
  QQuickItem *box = find(root, "box");
  QSignalSpy accepted(box, SIGNAL(accepted(QString)));
  find(box, "input")->forceActiveFocus();
  type("a");
  QTest::keyClick(window_.get(), Qt::Key_Return);
  QTest::keyClick(window_.get(), Qt::Key_Enter);
  EXPECT_EQ(accepted.count(), 2);
  EXPECT_EQ(root->property("window_keys").toInt(), 0);
  QTest::keyClick(window_.get(), Qt::Key_F3); // other keys the box does not use still reach the window
  EXPECT_EQ(root->property("window_keys").toInt(), 1);
}

// The keys a text field owns on one line stay with the box; others still reach the window.
TEST_F(Widgets, InputBoxKeepsTheKeysOfATextField) {
  show();
  QQuickItem *root = load("FocusScope { width: 400; height: 60; focus: true; property int window_keys: 0\n"
                          "  Keys.onPressed: (event) => {\n"
                          "    if (event.key !== Qt.Key_Shift) window_keys++\n"
                          "    event.accepted = true }\n"
                          "  InputBox { objectName: \"box\"; width: 360; text: \"abc\" } }");
  ASSERT_TRUE(root);
  QQuickItem *input = find(find(root, "box"), "input");
  input->forceActiveFocus();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool reaches_window;
  } cases[] = {
      {Qt::Key_Up, {}, false},     {Qt::Key_Down, {}, false},
      {Qt::Key_PageUp, {}, false}, {Qt::Key_PageDown, {}, false},
      {Qt::Key_Escape, {}, false}, {Qt::Key_Return, {}, false},
      {Qt::Key_Enter, {}, false},  {Qt::Key_Down, Qt::ShiftModifier, false},
      {Qt::Key_Home, {}, false},   {Qt::Key_F3, {}, true},
      {Qt::Key_F5, {}, true},
  };
  for (const auto &c : cases) {
    const int before = root->property("window_keys").toInt();
    QTest::keyClick(window_.get(), c.key, c.modifiers);
    EXPECT_EQ(root->property("window_keys").toInt() - before, c.reaches_window ? 1 : 0) << c.key;
    EXPECT_TRUE(input->hasActiveFocus()) << c.key;
  }
  EXPECT_EQ(input->property("text").toString(), "abc");
}

// Tab walks through text boxes, radio options and tables; a disabled option is passed over.
TEST_F(Widgets, TabReachesBoxesOptionsAndTables) {
  show();
  QQuickItem *root =
      load("FocusScope { width: 600; height: 300; focus: true\n"
           "  Column {\n"
           "    InputBox { objectName: \"first\"; width: 300 }\n"
           "    RadioOption { objectName: \"option\"; text: \"One\" }\n"
           "    RadioOption { objectName: \"disabled\"; text: \"Two\"; enabled: false }\n"
           "    InputBox { objectName: \"second\"; width: 300 }\n"
           "    DataTable { objectName: \"table\"; width: 300; height: 100; title1: \"Name\" } } }");
  ASSERT_TRUE(root);
  find(find(root, "first"), "input")->forceActiveFocus(Qt::TabFocusReason);
  QQuickItem *order[] = {find(root, "option"), find(find(root, "second"), "input"), find(root, "table"),
                         find(find(root, "first"), "input")};
  for (QQuickItem *next : order) {
    ASSERT_TRUE(next);
    QTest::keyClick(window_.get(), Qt::Key_Tab);
    EXPECT_TRUE(next->hasActiveFocus()) << next->objectName().toStdString();
  }
  QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(find(root, "table")->hasActiveFocus());
}

// A press anywhere in the box focuses its text, the caret at the nearest end when the press is
// in a margin.
TEST_F(Widgets, InputBoxMarginsFocusTheText) {
  show();
  QQuickItem *box = load("InputBox { x: 20; y: 20; width: 300; text: \"some text\" }");
  QQuickItem *elsewhere = load("Item { y: 100; width: 10; height: 10; activeFocusOnTab: true }");
  ASSERT_TRUE(box && elsewhere);
  QQuickItem *input = find(box, "input");
  const struct {
    QPoint at; // in the box
    int cursor;
  } cases[] = {{{4, 19}, 0}, {{296, 19}, 9}, {{150, 2}, 9}, {{11, 36}, 0}};
  for (const auto &c : cases) {
    elsewhere->forceActiveFocus();
    ASSERT_FALSE(input->hasActiveFocus());
    input->setProperty("cursorPosition", 4);
    click(QPointF(20, 20) + QPointF(c.at));
    EXPECT_TRUE(input->hasActiveFocus()) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(input->property("cursorPosition").toInt(), c.cursor) << c.at.x() << "," << c.at.y();
  }
}

// The right button opens Cut, Copy and Paste in the program's language; each acts on the text
// selected when the menu opened and is offered only where it can act.
TEST_F(Widgets, InputBoxContextMenu) {
  show();
  QQuickItem *box = load("InputBox { x: 20; y: 20; width: 300; text: \"hello world\" }");
  ASSERT_TRUE(box);
  QQuickItem *input = find(box, "input");
  QObject *menu = box->findChild<QObject *>("context_menu");
  ASSERT_TRUE(menu);
  QSignalSpy edited(box, SIGNAL(edited(QString)));
  auto entry = [&](const char *name) { return menu->findChild<QQuickItem *>(name); };
  auto open_menu = [&] {
    QTest::mouseClick(window_.get(), Qt::RightButton, {}, QPoint(100, 39));
    return QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000);
  };
  auto choose = [&](const char *name) {
    QQuickItem *item = entry(name);
    QTest::mouseClick(item->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000);
  };
  auto enabled = [&](const char *name) { return entry(name)->isEnabled(); };
  QGuiApplication::clipboard()->clear();

  const struct {
    int language;
    const char *cut, *copy, *paste;
  } languages[] = {{0, "Cut", "Copy", "Paste"}, {1, "قص", "نسخ", "لصق"}};
  for (const auto &l : languages) {
    set_language(l.language);
    ASSERT_TRUE(open_menu());
    EXPECT_EQ(entry("cut")->property("text").toString(), QString::fromUtf8(l.cut));
    EXPECT_EQ(entry("copy")->property("text").toString(), QString::fromUtf8(l.copy));
    EXPECT_EQ(entry("paste")->property("text").toString(), QString::fromUtf8(l.paste));
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
  }
  set_language(0);

  // Nothing selected, nothing on the clipboard: only what can act is offered.
  input->setProperty("cursorPosition", 0);
  ASSERT_TRUE(open_menu());
  EXPECT_FALSE(enabled("cut"));
  EXPECT_FALSE(enabled("copy"));
  EXPECT_FALSE(enabled("paste"));
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
  EXPECT_TRUE(input->hasActiveFocus()); // the keyboard comes back to the box

  QMetaObject::invokeMethod(input, "select", Q_ARG(int, 0), Q_ARG(int, 5));
  ASSERT_TRUE(open_menu());
  EXPECT_TRUE(enabled("copy"));
  ASSERT_TRUE(choose("copy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  EXPECT_EQ(input->property("text").toString(), "hello world");

  QMetaObject::invokeMethod(input, "select", Q_ARG(int, 5), Q_ARG(int, 11));
  ASSERT_TRUE(open_menu());
  EXPECT_TRUE(enabled("cut"));
  ASSERT_TRUE(choose("cut"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), " world");
  EXPECT_EQ(input->property("text").toString(), "hello");

  input->setProperty("cursorPosition", 0);
  ASSERT_TRUE(open_menu());
  EXPECT_TRUE(enabled("paste"));
  ASSERT_TRUE(choose("paste"));
  EXPECT_EQ(input->property("text").toString(), " worldhello");
  EXPECT_TRUE(input->hasActiveFocus());
  EXPECT_GE(edited.count(), 2); // cutting and pasting are the user's edits

  // The menu key opens it as well.
  QTest::keyClick(window_.get(), Qt::Key_Menu);
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
  QTest::keyClick(window_.get(), Qt::Key_Escape);
}

// The menu is a popup window of its own, above another window over the field, at the pressed point in
// screen coordinates and inside the screen's free area (upwards near its bottom). The field's window
// keeps the keyboard and hands the menu its keys, its Esc and Enter too; the selection stays; a press
// elsewhere or another window taking the keyboard closes the menu.
TEST_F(Widgets, TextEditMenuIsAWindowOfItsOwn) {
  QQuickItem *root =
      load("FocusScope { width: 800; height: 600; focus: true; property int escapes: 0\n"
           "  Shortcut { sequence: \"Esc\"; onActivated: parent.escapes++ }\n"
           "  MenuTextField { objectName: \"top\"; x: 20; y: 20; width: 300; text: \"hello world\" }\n"
           "  MenuTextField { objectName: \"bottom\"; x: 20; y: 560; width: 300; text: \"x\" } }");
  ASSERT_TRUE(root);
  window_->setGeometry(0, 0, 800, 600);
  show();
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QQuickWindow other;
  other.setTransientParent(window_.get());
  other.setGeometry(0, 0, 400, 300);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  QQuickItem *field = find(root, "top");
  auto *menu = qobject_cast<QQuickWindow *>(field->property("context_menu").value<QObject *>());
  ASSERT_TRUE(menu);
  QGuiApplication::clipboard()->setText("pasted");
  QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0), Q_ARG(int, 5));
  // Shown, with the keyboard in the field's window (the offscreen platform gives a shown popup the
  // keyboard, and the menu hands it back).
  auto open_by_mouse = [&](QQuickItem *f, QPointF at) {
    QTest::mouseClick(window_.get(), Qt::RightButton, {}, f->mapToScene(at).toPoint());
    return QTest::qWaitFor(
        [&] { return menu->isVisible() && QGuiApplication::focusWindow() == window_.get(); }, 2000);
  };
  auto closed = [&] { return QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000); };
  ASSERT_TRUE(open_by_mouse(field, QPointF(40, 10)));
  EXPECT_EQ(menu->type(), Qt::Popup);
  EXPECT_EQ(menu->transientParent(), window_.get());
  EXPECT_EQ(menu->position(), field->mapToGlobal(QPointF(40, 10)).toPoint());
  EXPECT_TRUE(menu->geometry().intersects(other.geometry()));
  EXPECT_EQ(field->property("selectedText").toString(), "hello");

  // Esc closes the menu only; the keyboard and the selection are the field's again.
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  EXPECT_EQ(root->property("escapes").toInt(), 0);
  EXPECT_TRUE(field->hasActiveFocus());
  EXPECT_EQ(field->property("selectedText").toString(), "hello");

  // Down to Copy, Enter: the selected text is copied and Enter goes no further.
  ASSERT_TRUE(open_by_mouse(field, QPointF(40, 10)));
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  EXPECT_EQ(field->property("text").toString(), "hello world");
  EXPECT_TRUE(field->hasActiveFocus());
  // Up from none goes to the last entry, Paste, which replaces the selection.
  ASSERT_TRUE(open_by_mouse(field, QPointF(40, 10)));
  QTest::keyClick(window_.get(), Qt::Key_Up);
  QTest::keyClick(window_.get(), Qt::Key_Space);
  ASSERT_TRUE(closed());
  EXPECT_EQ(field->property("text").toString(), "hello world");
  QMetaObject::invokeMethod(field, "select", Q_ARG(int, 6), Q_ARG(int, 11));
  ASSERT_TRUE(open_by_mouse(field, QPointF(40, 10)));
  QTest::keyClick(window_.get(), Qt::Key_Up);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_EQ(field->property("text").toString(), "hello hello");

  // A press elsewhere in the window closes it and does nothing else; so does another window taking
  // the keyboard.
  ASSERT_TRUE(open_by_mouse(field, QPointF(40, 10)));
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(600, 300));
  ASSERT_TRUE(closed());
  EXPECT_EQ(field->property("text").toString(), "hello hello");
  ASSERT_TRUE(open_by_mouse(field, QPointF(40, 10)));
  other.requestActivate();
  ASSERT_TRUE(closed());

  // Near its window's bottom the menu goes on below the window where the screen has room; near the
  // screen's bottom and its right edge it ends at the point instead, inside the free area.
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  field = find(root, "bottom");
  menu = qobject_cast<QQuickWindow *>(field->property("context_menu").value<QObject *>());
  ASSERT_TRUE(menu);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPointF low(10, field->height() - 2);
  ASSERT_TRUE(open_by_mouse(field, low));
  ASSERT_LE(field->mapToGlobal(low).y() + menu->height(), area.bottom());
  EXPECT_EQ(menu->position(), field->mapToGlobal(low).toPoint());
  EXPECT_GT(menu->geometry().bottom(), window_->geometry().bottom());
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  window_->setPosition(area.right() + 1 - window_->width(), area.bottom() + 1 - window_->height());
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ASSERT_TRUE(open_by_mouse(field, low));
  const QPoint at = field->mapToGlobal(low).toPoint();
  ASSERT_GT(at.y() + menu->height(), area.bottom());
  EXPECT_EQ(menu->y() + menu->height(), at.y());
  EXPECT_EQ(menu->x(), at.x());
  EXPECT_TRUE(area.contains(menu->geometry()));
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  field->setX(800 - 40);
  ASSERT_TRUE(open_by_mouse(field, low));
  const QPoint right = field->mapToGlobal(low).toPoint();
  EXPECT_EQ(menu->x() + menu->width(), right.x());
  EXPECT_TRUE(area.contains(menu->geometry()));
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  EXPECT_EQ(root->property("escapes").toInt(), 0);
}

// A radio option that has the keyboard reports Space and Return like a click, while enabled.
TEST_F(Widgets, RadioOptionTakesSpaceAndReturn) {
  show();
  QQuickItem *root = load("FocusScope { width: 300; height: 60; focus: true; property int window_keys: 0\n"
                          "  Keys.onPressed: (event) => { window_keys++; event.accepted = true }\n"
                          "  RadioOption { objectName: \"option\"; text: \"Choice\" } }");
  ASSERT_TRUE(root);
  QQuickItem *r = find(root, "option");
  QSignalSpy spy(r, SIGNAL(clicked()));
  r->forceActiveFocus(Qt::TabFocusReason);
  QQuickItem *frame = find(r, "focus_frame");
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->isVisible());
  const struct {
    Qt::Key key;
    int clicks, window_keys;
  } cases[] = {{Qt::Key_Space, 1, 0}, {Qt::Key_Return, 1, 0}, {Qt::Key_Enter, 1, 0}, {Qt::Key_A, 0, 1}};
  for (const auto &c : cases) {
    spy.clear();
    const int before = root->property("window_keys").toInt();
    QTest::keyClick(window_.get(), c.key);
    EXPECT_EQ(spy.count(), c.clicks) << c.key;
    EXPECT_EQ(root->property("window_keys").toInt() - before, c.window_keys) << c.key;
  }
  EXPECT_FALSE(r->property("checked").toBool()); // the page decides
  r->setProperty("enabled", false);
  spy.clear();
  QTest::keyClick(window_.get(), Qt::Key_Space);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(Widgets, DetailsFieldKeepsItsLabelColumn) {
  const struct {
    const char *label, *value;
    double width;
  } cases[] = {{"Time left", "3 min", 300},
               {"A label far longer than the column", "x", 200},
               {"Save to", "/a/very/long/path/that/cannot/fit/into/the/line/at/all/and/more", 150}};
  for (const auto &c : cases) {
    QQuickItem *f = load(QString("DetailsField { width: %1; label: \"%2\"; value: \"%3\" }")
                             .arg(c.width)
                             .arg(c.label, c.value));
    ASSERT_TRUE(f);
    QQuickItem *label = find(f, "label");
    QQuickItem *value = find(f, "value");
    EXPECT_EQ(label->width(), 78);
    EXPECT_EQ(value->x(), 78);
    EXPECT_EQ(value->width(), c.width - 78);
    EXPECT_EQ(label->height(), 26);
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 11);
    EXPECT_EQ(argb(label->property("color")), "#FF5F6B78");
    EXPECT_EQ(argb(value->property("color")), "#FF1B1F24");
    EXPECT_EQ(value->property("lineCount").toInt(), 1);
  }
}

TEST_F(Widgets, ThemedPanelOptionalPart) {
  QQuickItem *p =
      load("ThemedPanel { width: 100; height: 40\n"
           "  optional_part: Component { Rectangle { objectName: \"extra\"; width: 10; height: 10 } } }");
  ASSERT_TRUE(p);
  EXPECT_EQ(argb(p->property("color")), "#FFFFFFFF");
  set_theme(3);
  EXPECT_EQ(argb(p->property("color")), "#FF130F24");
  EXPECT_EQ(loaded(p, "optional_part"), nullptr);
  p->setProperty("optional_shown", true);
  EXPECT_TRUE(loaded(p, "optional_part"));
  p->setProperty("optional_shown", false);
  EXPECT_EQ(loaded(p, "optional_part"), nullptr);
}

TEST_F(Widgets, ToolbarButtonIconLayoutFollowsSmallButtons) {
  QQuickItem *part = load("ToolbarButtonIcon { icon_id: \"add\" }");
  ASSERT_TRUE(part);
  const struct {
    bool small;
    int size, button_height;
  } cases[] = {{false, 32, 62}, {true, 24, 34}, {false, 32, 62}};
  for (const auto &c : cases) {
    part->setProperty("small_buttons", c.small);
    QQuickItem *large = loaded(part, "large");
    QQuickItem *small = loaded(part, "small");
    ASSERT_EQ(large != nullptr, !c.small); // exactly one layout exists
    ASSERT_EQ(small != nullptr, c.small);
    QQuickItem *icon = c.small ? small : large;
    EXPECT_EQ(icon->width(), c.size);
    EXPECT_EQ(icon->height(), c.size);
    EXPECT_EQ(icon->property("icon_id").toString(), "add");
    EXPECT_EQ(part->property("button_height").toInt(), c.button_height);
  }
}

// The icon takes the theme's icon colour, and its hover colour while the button is hovered.
TEST_F(Widgets, ToolbarButtonIconColourByThemeAndHover) {
  const struct {
    int theme;
    const char *rest, *hover;
  } cases[] = {{0, "#FF1B1F24", "#FF1F6FEB"},
               {1, "#FFEAF0FF", "#FF3D7BFF"},
               {2, "#FF13243A", "#FF1565C0"},
               {3, "#FFECE9F6", "#FF7C5CFF"},
               {5, "#FF1B1F24", "#FF1F6FEB"}};
  QQuickItem *part = load("ToolbarButtonIcon { icon_id: \"add\" }");
  ASSERT_TRUE(part);
  for (const auto &c : cases) {
    set_theme(c.theme);
    for (const bool small : {false, true}) {
      part->setProperty("small_buttons", small);
      QQuickItem *icon = loaded(part, small ? "small" : "large");
      ASSERT_TRUE(icon);
      part->setProperty("hovered", false);
      EXPECT_EQ(argb(icon->property("icon_color")), c.rest) << c.theme << small;
      part->setProperty("hovered", true);
      EXPECT_EQ(argb(icon->property("icon_color")), c.hover) << c.theme << small;
    }
  }
  // A colour the button sets replaces the default.
  part->setProperty("icon_color", QColor("#FF102030"));
  EXPECT_EQ(argb(loaded(part, "small")->property("icon_color")), "#FF102030");
}

TEST_F(Widgets, PopupMenuItemIconWhileNamed) {
  const struct {
    const char *name;
    bool icon;
  } cases[] = {{"", false}, {"check", true}, {"no-such-icon", true}, {" ", true}};
  for (const auto &c : cases) {
    QQuickItem *part = load(QString("PopupMenuItemIcon { icon_name: \"%1\" }").arg(c.name));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width(), 16);
    QQuickItem *icon = loaded(part, "icon");
    ASSERT_EQ(icon != nullptr, c.icon) << '"' << c.name << '"';
    if (icon) {
      EXPECT_EQ(icon->property("name").toString(), c.name);
      EXPECT_EQ(icon->mapToItem(part, QPointF(0, 0)), QPointF(0, 5));
      EXPECT_EQ(argb(icon->property("icon_color")), "#FF1F6FEB");
    }
  }
  // Another name keeps the part and only changes the drawing.
  QQuickItem *part = load("PopupMenuItemIcon { icon_name: \"play\" }");
  QQuickItem *icon = loaded(part, "icon");
  part->setProperty("icon_name", "stop");
  EXPECT_EQ(loaded(part, "icon"), icon);
  EXPECT_EQ(icon->property("name").toString(), "stop");
  part->setProperty("icon_name", "");
  EXPECT_EQ(loaded(part, "icon"), nullptr);
}

} // namespace

namespace {

// The list's scroll bars: with the pointer over a bar its arrows show as white triangles over the
// darkened track, pointing up and down (left and right across); away from it they are hidden.
TEST_F(Widgets, ScrollBarArrowsAreWhiteWhileThePointerIsOnTheBar) {
  QQuickItem *root =
      load("Item { width: 300; height: 200\n"
           "  ListView { id: list; objectName: \"list\"; anchors.fill: parent; model: 50; clip: true\n"
           "    delegate: Rectangle { width: 300; height: 29; color: \"white\" } }\n"
           "  ListScrollBar { objectName: \"bar\"; view: list; orientation: Qt.Vertical;\n"
           "    x: 286; width: 14; height: 200 } }");
  ASSERT_TRUE(root);
  show();
  QQuickItem *bar = find(root, "bar");
  ASSERT_TRUE(bar);
  // The arrows are the bar's visual children (a repeater's, with no object parent).
  std::function<QQuickItem *(QQuickItem *, const char *)> visual = [&](QQuickItem *at, const char *name) {
    if (at->objectName() == QLatin1String(name))
      return at;
    for (QQuickItem *child : at->childItems())
      if (QQuickItem *found = visual(child, name))
        return found;
    return static_cast<QQuickItem *>(nullptr);
  };
  QQuickItem *up = visual(bar, "arrow_back");
  QQuickItem *down = visual(bar, "arrow_forward");
  ASSERT_TRUE(up && down);
  EXPECT_FALSE(up->isVisible());
  EXPECT_EQ(up->size(), QSizeF(8, 6));
  EXPECT_EQ(up->position(), QPointF(3, 4));
  EXPECT_EQ(down->position(), QPointF(3, 200 - 10));
  EXPECT_EQ(visual(up, "arrow")->property("points").toString(), "up");
  EXPECT_EQ(visual(down, "arrow")->property("points").toString(), "down");
  QTest::mouseMove(window_.get(), QPoint(293, 100));
  QTest::mouseMove(window_.get(), QPoint(292, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return up->isVisible(); }, 2000));
  EXPECT_NEAR(up->opacity(), 0.5442, 1e-6);
  QTest::qWait(50);
  const QImage shot = window_->grabWindow();
  // The arrow's middle is lighter than the track beside it: white over the dark track.
  const QColor arrow = shot.pixelColor(QPoint(286 + 7, 4 + 4));
  const QColor track = shot.pixelColor(QPoint(286 + 1, 4 + 4));
  EXPECT_GT(arrow.lightness(), track.lightness() + 40)
      << arrow.name().toStdString() << " " << track.name().toStdString();
}

} // namespace

// The drop-down shows the entry its window holds: after its entries are made again (another language, a
// longer list), after a pick the window did not take and after the program writes a value. A pick by keyboard
// is reported at once. An assistive tool's default action opens the list, only while the box is enabled.
TEST_F(Widgets, ChoiceBoxShowsTheValueItsWindowHolds) {
  show();
  QQuickItem *box = load(R"(ChoiceBox {
      property int held: 2
      property bool taken: true
      width: 200
      model: [AppLanguage.pick("One", "واحد"), AppLanguage.pick("Two", "اثنان"), AppLanguage.pick("Three", "ثلاثة")]
      chosen: held
      onChosen_edited: (index) => { if (taken) held = index }
  })");
  ASSERT_TRUE(box);
  const auto shown = [&] { return box->property("displayText").toString().toStdString(); };
  EXPECT_EQ(shown(), "Three");
  set_language(1);
  EXPECT_EQ(box->property("currentIndex").toInt(), 2);
  EXPECT_EQ(shown(), "ثلاثة");
  set_language(0);
  EXPECT_EQ(shown(), "Three");
  box->setProperty("model", QStringList{"A", "B", "C", "D"});
  EXPECT_EQ(shown(), "C");

  box->forceActiveFocus();
  QTest::keyClick(window_.get(), Qt::Key_Up);
  EXPECT_EQ(box->property("held").toInt(), 1);
  EXPECT_EQ(shown(), "B");
  box->setProperty("taken", false);
  QTest::keyClick(window_.get(), Qt::Key_Down);
  EXPECT_EQ(box->property("held").toInt(), 1);
  EXPECT_EQ(shown(), "B");
  box->setProperty("held", 3);
  EXPECT_EQ(shown(), "D");

  QObject *popup = box->property("popup").value<QObject *>();
  ASSERT_TRUE(popup);
  QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(box);
  ASSERT_TRUE(a11y && a11y->actionInterface());
  box->setProperty("enabled", false);
  a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(popup->property("visible").toBool());
  box->setProperty("enabled", true);
  a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));
  popup->setProperty("visible", false);
}

// Enter on a closed drop-down presses the dialog's default button, as it does in the dialog's other controls;
// on the open list it takes the highlighted entry and presses nothing.
TEST_F(Widgets, ChoiceBoxEnterIsTheDialogsEnter) {
  show();
  QQuickItem *root = load(R"(DialogRoot {
      property int held: 0
      property int pressed: 0
      width: 300
      height: 200
      default_button: ok
      ChoiceBox {
          objectName: "box"
          width: 200
          model: ["One", "Two", "Three"]
          chosen: parent.parent.held
          onChosen_edited: (index) => parent.parent.held = index
      }
      Button { id: ok; y: 100; text: "OK"; onClicked: parent.parent.pressed++ }
  })");
  ASSERT_TRUE(root);
  auto *box = root->findChild<QQuickItem *>("box");
  ASSERT_TRUE(box);
  box->forceActiveFocus();
  QTest::keyClick(window_.get(), Qt::Key_Down);
  EXPECT_EQ(root->property("held").toInt(), 1);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_EQ(root->property("pressed").toInt(), 1);

  QObject *popup = box->property("popup").value<QObject *>();
  ASSERT_TRUE(popup);
  QTest::keyClick(window_.get(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::keyClick(window_.get(), Qt::Key_Enter);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }));
  EXPECT_EQ(root->property("held").toInt(), 2);
  EXPECT_EQ(root->property("pressed").toInt(), 1);
  EXPECT_EQ(box->property("displayText").toString(), "Three");
}

// The open list is a popup window of its own, above another window over the box, below the box in screen
// coordinates and as wide, or above it near the screen's bottom. The box keeps the keyboard: Down and Enter
// take the highlighted entry, Esc closes the list and not the dialog; a click on an entry takes it; a press
// elsewhere or another window taking the keyboard closes the list and takes nothing.
TEST_F(Widgets, ChoiceBoxListIsAWindowOfItsOwn) {
  QQuickItem *root = load(R"(DialogRoot {
      property int held: 0
      property int cancelled: 0
      property int escapes: 0
      width: 800
      height: 600
      cancel_button: cancel
      Shortcut { sequence: "Esc"; onActivated: parent.parent.escapes++ }
      ChoiceBox {
          objectName: "top"
          x: 20
          y: 20
          width: 200
          model: ["One", "Two", "Three", "Four"]
          chosen: parent.parent.held
          onChosen_edited: (index) => parent.parent.held = index
      }
      ChoiceBox {
          objectName: "bottom"
          x: 20
          y: 560
          width: 200
          model: ["One", "Two", "Three", "Four"]
      }
      ChoiceBox {
          objectName: "next"
          x: 240
          y: 560
          width: 200
          model: ["One", "Two", "Three", "Four"]
      }
      Button { id: cancel; x: 400; y: 20; text: "Cancel"; onClicked: parent.parent.cancelled++ }
  })");
  ASSERT_TRUE(root);
  window_->setGeometry(0, 0, 800, 600);
  show();
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QQuickWindow other;
  other.setTransientParent(window_.get());
  other.setGeometry(0, 0, 400, 300);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  QQuickItem *box = find(root, "top");
  ASSERT_TRUE(box);
  auto *list = box->property("list_window").value<QQuickWindow *>();
  ASSERT_TRUE(list);
  QObject *popup = box->property("popup").value<QObject *>();
  // Open, shown and the keyboard in the box's window (the offscreen platform gives a shown popup the
  // keyboard, and the list hands it back).
  auto open = [&](QQuickItem *b) {
    QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                      b->mapToScene(QPointF(20, b->height() / 2)).toPoint());
    return QTest::qWaitFor(
        [&] {
          return list->isVisible() && popup->property("visible").toBool() &&
                 QGuiApplication::focusWindow() == window_.get() && b->hasActiveFocus();
        },
        2000);
  };
  auto closed = [&] {
    return QTest::qWaitFor([&] { return !list->isVisible() && !popup->property("visible").toBool(); }, 2000);
  };
  ASSERT_TRUE(open(box));
  EXPECT_EQ(list->type(), Qt::Popup);
  EXPECT_EQ(list->transientParent(), window_.get());
  EXPECT_EQ(list->position(), box->mapToGlobal(QPointF(0, box->height())).toPoint());
  EXPECT_EQ(list->width(), box->width());
  EXPECT_TRUE(list->geometry().intersects(other.geometry()));

  // By the keyboard: Down twice and Enter take "Three"; Esc closes only the list.
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_EQ(root->property("held").toInt(), 2);
  EXPECT_EQ(box->property("displayText").toString(), "Three");
  ASSERT_TRUE(open(box));
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  EXPECT_EQ(root->property("held").toInt(), 2);
  EXPECT_EQ(root->property("cancelled").toInt(), 0);
  EXPECT_EQ(root->property("escapes").toInt(), 0);
  EXPECT_TRUE(box->hasActiveFocus());

  // By the pointer: a click on "Two" in the list's window.
  ASSERT_TRUE(open(box));
  auto *view = box->property("list_view").value<QQuickItem *>();
  ASSERT_TRUE(view);
  QQuickItem *two = nullptr;
  for (QQuickItem *entry : view->property("contentItem").value<QQuickItem *>()->childItems())
    if (entry->property("text").toString() == "Two")
      two = entry;
  ASSERT_TRUE(two);
  EXPECT_EQ(two->window(), list);
  QTest::mouseClick(list, Qt::LeftButton, {}, two->mapToScene(QPointF(30, two->height() / 2)).toPoint());
  ASSERT_TRUE(closed());
  EXPECT_EQ(root->property("held").toInt(), 1);

  // A press elsewhere in the window, or another window taking the keyboard, closes it and takes nothing.
  ASSERT_TRUE(open(box));
  QTest::keyClick(window_.get(), Qt::Key_Down);
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(600, 300));
  ASSERT_TRUE(closed());
  ASSERT_TRUE(open(box));
  QTest::keyClick(window_.get(), Qt::Key_Down);
  other.requestActivate();
  ASSERT_TRUE(closed());
  EXPECT_EQ(root->property("held").toInt(), 1);
  EXPECT_EQ(root->property("cancelled").toInt(), 0);

  // Near its window's bottom the list goes on below the window where the screen has room; near the
  // screen's bottom it opens upwards, inside the free area.
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  box = find(root, "bottom");
  list = box->property("list_window").value<QQuickWindow *>();
  popup = box->property("popup").value<QObject *>();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(open(box));
  ASSERT_LE(box->mapToGlobal(QPointF(0, box->height())).y() + list->height(), area.bottom());
  EXPECT_EQ(list->position(), box->mapToGlobal(QPointF(0, box->height())).toPoint());
  EXPECT_GT(list->geometry().bottom(), window_->geometry().bottom());
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  // (Another box, whose list has not been shown yet.)
  window_->setPosition(area.x(), area.bottom() + 1 - window_->height());
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  box = find(root, "next");
  list = box->property("list_window").value<QQuickWindow *>();
  popup = box->property("popup").value<QObject *>();
  ASSERT_TRUE(open(box));
  const QPoint top = box->mapToGlobal(QPointF(0, 0)).toPoint();
  ASSERT_GT(top.y() + box->height() + list->height(), area.bottom());
  EXPECT_EQ(list->y() + list->height(), top.y());
  EXPECT_EQ(list->x(), top.x());
  EXPECT_TRUE(area.contains(list->geometry()));
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
}

// Tab or Shift+Tab into a text or number field selects its text, so what is typed next replaces it; a click
// places the caret, and typing then inserts there.
TEST_F(Widgets, TabIntoAFieldSelectsItsTextAndAClickPlacesTheCaret) {
  show();
  const struct {
    const char *field;
    const char *typed;
    const char *after_tab, *after_click;
  } cases[] = {
      {"MenuTextField { objectName: \"field\"; width: 200; text: \"2412\" }", "12", "12", "241212"},
      {"PasswordField { objectName: \"field\"; width: 200; text: \"2412\"; revealed: true; can_reveal: false "
       "}",
       "12", "12", "241212"},
      {"NumberBox { objectName: \"field\"; to: 1000000; number: 2412 }", "12", "12", "241212"},
      {"OptionsSpinBox { objectName: \"field\"; to: 1000000; number: 2412 }", "12", "12", "241212"},
      {"InputBox { objectName: \"field\"; width: 200; text: \"2412\" }", "12", "12", "241212"},
      {"MultiLineField { objectName: \"field\"; width: 200; height: 60; text: \"2412\" }", "12", "12",
       "241212"},
  };
  // The item that takes the keys: a spin box's text, a header box's input.
  const auto text_of = [&](QQuickItem *field) {
    if (field->inherits("QQuickSpinBox"))
      return field->property("contentItem").value<QQuickItem *>();
    QQuickItem *input = find(field, "input");
    return input ? input : field;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    for (const bool backwards : {false, true}) {
      QQuickItem *root = load(QString("FocusScope { width: 600; height: 300; focus: true\n"
                                      "  Column {\n"
                                      "    MenuTextField { objectName: \"before\"; width: 200 }\n"
                                      "    %1\n"
                                      "    MenuTextField { objectName: \"after\"; width: 200 } } }")
                                  .arg(c.field));
      ASSERT_TRUE(root);
      QQuickItem *field = find(root, "field");
      ASSERT_TRUE(field);
      QQuickItem *text = text_of(field);
      find(root, backwards ? "after" : "before")->forceActiveFocus(Qt::MouseFocusReason);
      if (backwards)
        QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
      else
        QTest::keyClick(window_.get(), Qt::Key_Tab);
      ASSERT_TRUE(text->hasActiveFocus()) << backwards;
      type(c.typed);
      EXPECT_EQ(text->property("text").toString().toStdString(), c.after_tab) << backwards;
      root->setVisible(false);
    }
    QQuickItem *root =
        load(QString("FocusScope { width: 600; height: 300; focus: true\n"
                     "  Column { MenuTextField { objectName: \"before\"; width: 200 }\n %1 } }")
                 .arg(c.field));
    ASSERT_TRUE(root);
    QQuickItem *text = text_of(find(root, "field"));
    // A click past the end of the text: the caret goes there.
    click(text->mapToScene(QPointF(text->width() - 30, text->height() / 2)));
    ASSERT_TRUE(text->hasActiveFocus());
    type(c.typed);
    EXPECT_EQ(text->property("text").toString().toStdString(), c.after_click);
    root->setVisible(false);
  }
}

// A number typed past the box's largest is shown as that largest at once, the number the box holds and Enter
// stores; with live typing off too. Digits within the range show as typed.
TEST_F(Widgets, ANumberBoxShowsTheNumberItHolds) {
  show();
  const struct {
    int to;
    bool live;
    const char *typed;
    const char *shown;
    int held;
  } cases[] = {
      {8, true, "834", "8", 8},        {32, true, "320", "32", 32}, {10, true, "1034", "10", 10},
      {720, true, "1500", "720", 720}, {8, false, "834", "8", 8},   {720, true, "719", "719", 719},
      {720, true, "72", "72", 72},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " to " + std::to_string(c.to));
    QQuickItem *box = load(QString("NumberBox { from: 1; to: %1; live_typing: %2; number: 2\n"
                                   "  onNumber_edited: (value) => number = value }")
                               .arg(c.to)
                               .arg(c.live ? "true" : "false"));
    ASSERT_TRUE(box);
    QQuickItem *input = box->property("contentItem").value<QQuickItem *>();
    click(input->mapToScene(QPointF(10, input->height() / 2)));
    QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
    type(c.typed);
    EXPECT_EQ(input->property("text").toString().toStdString(), c.shown);
    if (c.live) {
      EXPECT_EQ(box->property("number").toInt(), c.held);
    }
    QTest::keyClick(window_.get(), Qt::Key_Return);
    EXPECT_EQ(box->property("number").toInt(), c.held);
    EXPECT_EQ(input->property("text").toString().toStdString(), c.shown);
    // The box still follows its number.
    box->setProperty("number", 3);
    EXPECT_EQ(input->property("text").toString().toStdString(), "3");
    box->setVisible(false);
  }
}

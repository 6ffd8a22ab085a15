/*
 * Checks that the theme and language singletons drive everything bound to them: the theme's own
 * colours, icons, plain items, standard controls and their popups. The tests write an index to a
 * singleton, then read colours or texts back from items that were loaded earlier, so a binding
 * that failed to update would show. One table holds the expected colours of the four themes, and
 * two tests walk all of it for every index they try. The last test measures text to find out which
 * fonts are really used.
 */
#include "qml_test_support.h"

#include <QFontMetricsF>

using namespace yorv::ui::test;

namespace {

// One theme property with its expected value in each theme. The strings are upper-case #AARRGGBB
// because argb() produces that form and the comparison is by text.
struct ColourCase {
  const char *property;
  const char *light, *dark, *ocean, *midnight;
};

const ColourCase colour_cases[] = {
    {"accent", "#FF1F6FEB", "#FF3D7BFF", "#FF1565C0", "#FF7C5CFF"},
    {"accent_end", "#FF0E7490", "#FF22D3D3", "#FF0E7490", "#FF22D3D3"},
    {"track", "#FFE6E6E6", "#FF16203A", "#FFE6E6E6", "#FF16203A"},
    {"surface", "#FFFFFFFF", "#FF0D1730", "#FFFFFFFF", "#FF181230"},
    {"surface_alt", "#FFF7FAFF", "#FF101C3A", "#FFF7FAFF", "#FF201941"},
    {"surface_border", "#FFE2E8F3", "#FF1C2A4B", "#FFE2E8F3", "#FF2C2350"},
    {"danger", "#FFD23B32", "#FFFF6B62", "#FFD23B32", "#FFFF6B62"},
    {"group_background", "#FFEEF2F8", "#FF101A33", "#FFEAF2FC", "#FF1D1737"},
    {"gradient_top", "#FFFFFFFF", "#FF101B38", "#FFF7FBFF", "#FF1D1743"},
    {"gradient_bottom", "#FFEEF1F5", "#FF0C1428", "#FFE3EEFB", "#FF171232"},
    {"hover", "#FFEDF4FF", "#FF131F3B", "#FFE3EFFF", "#FF221A45"},
    {"field_background", "#FFFFFFFF", "#FF0A1226", "#FFFFFFFF", "#FF0A1226"},
    {"border", "#FFDFE4EC", "#FF1B2846", "#FFC6D8EF", "#FF2A2250"},
    {"text_muted", "#FF5F6B78", "#FF8697BB", "#FF557090", "#FFA59FC0"},
    {"success", "#FF1F9D55", "#FF22C98A", "#FF1F9D55", "#FF22C98A"},
    {"panel_background", "#FFFFFFFF", "#FF0A1124", "#FFFFFFFF", "#FF130F24"},
    {"selection", "#FFDBE8FF", "#FF16305F", "#FFCFE4FF", "#FF2B2260"},
    {"selection_border", "#FF6AA8FF", "#FF3D7BFF", "#FF8DBCF5", "#FF7C5CFF"},
    {"text", "#FF1B1F24", "#FFEAF0FF", "#FF13243A", "#FFECE9F6"},
    {"header_bottom", "#FFEEF2F8", "#FF070D1F", "#FF1B5FC4", "#FF120E2C"},
    {"button_hover", "#FFE5F1FB", "#FF15224A", "#FF4A92F0", "#FF261D52"},
    {"toolbar_text", "#FF1B1F24", "#FFEAF0FF", "#FFFFFFFF", "#FFECEAFE"},
    {"header_top", "#FFFDFDFD", "#FF0B1330", "#FF2F80ED", "#FF1A1440"},
    {"warning", "#FFE08A00", "#FFF7A93B", "#FFE08A00", "#FFF7A93B"},
    {"window_background", "#FFF4F6FB", "#FF050A18", "#FFE8F1FB", "#FF0A0718"},
};

// Each test gets a fresh engine from the fixture, and with it fresh singletons, so a theme or
// language set in one test does not reach the next. A QML warning during a test fails it at
// teardown.
class Theme : public QmlFixture {};

TEST_F(Theme, EveryColourFollowsTheIndex) {
  QObject *theme = singleton("AppTheme");
  ASSERT_TRUE(theme);
  // Index, expected column (0 Light .. 3 Midnight purple), expected dark flag.
  const struct {
    int index, column;
    bool dark;
  } indices[] = {{0, 0, false}, {1, 1, true},   {2, 2, false}, {3, 3, true},
                 {4, 0, false}, {-1, 0, false}, {99, 0, false}};
  for (const auto &ix : indices) {
    theme->setProperty("theme_index", ix.index);
    EXPECT_EQ(theme->property("dark").toBool(), ix.dark) << ix.index;
    // The theme property gives back the index as written, even where the colours fall back: 99
    // reads as 99 while the colours come from the Light column.
    EXPECT_EQ(theme->property("theme").toInt(), ix.index);
    for (const ColourCase &c : colour_cases) {
      // The order here must match the column numbers above. Index 3, for example, has column 3 and
      // so picks c.midnight, while index -1 has column 0 and picks c.light.
      const char *want[] = {c.light, c.dark, c.ocean, c.midnight};
      EXPECT_EQ(argb(theme->property(c.property)), want[ix.column]) << c.property << " theme " << ix.index;
    }
  }
}

// The index is a number: within 0.000001 of 1, 2 or 3 it picks that theme, anything else is Light.
TEST_F(Theme, IndexIsComparedAsARealNumber) {
  QObject *theme = singleton("AppTheme");
  ASSERT_TRUE(theme);
  // Loaded before the index changes, so its colour can only match below if its binding is
  // evaluated again for each case.
  QQuickItem *icon = load("NamedIcon { name: \"play\" }");
  ASSERT_TRUE(icon);
  // 2.0000001 is 0.0000001 away from 2 and 0.9999995 is 0.0000005 away from 1, so both still count
  // as whole. 1.5 is neither rounded nor cut to a neighbour: it gives Light.
  const struct {
    double index;
    int column;
    bool dark;
  } cases[] = {{2.0000001, 2, false}, {0.9999995, 1, true}, {1.5, 0, false},
               {2.9999999, 3, true},  {0.5, 0, false},      {-0.0000001, 0, false}};
  for (const auto &c : cases) {
    theme->setProperty("theme_index", c.index);
    EXPECT_EQ(theme->property("dark").toBool(), c.dark) << c.index;
    for (const ColourCase &cc : colour_cases) {
      const char *want[] = {cc.light, cc.dark, cc.ocean, cc.midnight};
      EXPECT_EQ(argb(theme->property(cc.property)), want[c.column]) << cc.property << " theme " << c.index;
    }
    // Components that read the index pick the same column as the theme's own colours.
    EXPECT_EQ(argb(icon->property("icon_color")), argb(theme->property("accent"))) << c.index;
  }
}

TEST_F(Theme, WritingThemeAliasRecolours) {
  QQuickItem *item = load("Rectangle { color: AppTheme.window_background }");
  ASSERT_TRUE(item);
  // Writing theme must also move theme_index, since the two are names for one value. The expected
  // colour is window_background from the midnight column.
  singleton("AppTheme")->setProperty("theme", 3);
  EXPECT_EQ(argb(item->property("color")), "#FF0A0718");
  EXPECT_EQ(singleton("AppTheme")->property("theme_index").toInt(), 3);
}

TEST_F(Theme, LanguagePicksArabicOnlyForOne) {
  QQuickItem *item = load("Text { text: AppLanguage.pick(\"Size\", \"الحجم\") }");
  ASSERT_TRUE(item);
  const struct {
    int language;
    const char *want;
  } cases[] = {{0, "Size"}, {1, "الحجم"}, {2, "Size"}, {-1, "Size"}};
  // The text is bound to a call of pick(), so changing the language has to run that call again on
  // the item already loaded. 2 and -1 give the English text, not an error or an empty one.
  for (const auto &c : cases) {
    set_language(c.language);
    EXPECT_EQ(item->property("text").toString(), QString::fromUtf8(c.want)) << c.language;
  }
}

// The standard controls take their palette from the theme through ThemedRoot.
TEST_F(Theme, StandardControlsFollowTheTheme) {
  QQuickItem *root = load("ThemedRoot { width: 200; height: 100\n"
                          "  Button { objectName: \"button\"; text: \"OK\" }\n"
                          "  TextField { objectName: \"field\"; y: 40 } }");
  ASSERT_TRUE(root);
  // The expected values repeat the colour table: base is field_background and text is text. Dark
  // and Midnight purple share one field background, so only the text tells 1 from 3 here.
  const struct {
    int theme;
    const char *base, *text;
  } cases[] = {{0, "#FFFFFFFF", "#FF1B1F24"}, {1, "#FF0A1226", "#FFEAF0FF"}, {3, "#FF0A1226", "#FFECE9F6"}};
  for (const auto &c : cases) {
    set_theme(c.theme);
    // Fetched again after each theme change, so the test reads the palette the control has now.
    QObject *palette = find(root, "field")->property("palette").value<QObject *>();
    ASSERT_TRUE(palette);
    EXPECT_EQ(argb(palette->property("base")), c.base) << c.theme;
    EXPECT_EQ(argb(palette->property("text")), c.text) << c.theme;
    QObject *bpal = find(root, "button")->property("palette").value<QObject *>();
    EXPECT_EQ(argb(bpal->property("buttonText")), c.text) << c.theme;
  }
}

// A disabled standard control shows its text muted, an enabled one in the text colour.
TEST_F(Theme, DisabledStandardControlsShowMutedTexts) {
  QQuickItem *root = load("ThemedRoot { width: 300; height: 200\n"
                          "  Button { objectName: \"on\"; text: \"OK\" }\n"
                          "  Button { objectName: \"off\"; x: 100; text: \"Cancel\"; enabled: false }\n"
                          "  CheckBox { objectName: \"check_off\"; y: 50; text: \"Start\"; enabled: false }\n"
                          "  TextField { objectName: \"field_off\"; y: 100; text: \"x\"; enabled: false } }");
  ASSERT_TRUE(root);
  // Both colours come from the colour table: the text row for enabled controls and the text_muted
  // row for disabled ones.
  const struct {
    int theme;
    const char *text, *muted;
  } cases[] = {{0, "#FF1B1F24", "#FF5F6B78"},
               {1, "#FFEAF0FF", "#FF8697BB"},
               {2, "#FF13243A", "#FF557090"},
               {3, "#FFECE9F6", "#FFA59FC0"}};
  // Button and CheckBox draw their label in a separate contentItem, so the colour is read there. A
  // TextField is itself the text item, which is why field_off is read directly below.
  auto text_colour = [&](const char *name) {
    return argb(find(root, name)->property("contentItem").value<QQuickItem *>()->property("color"));
  };
  for (const auto &c : cases) {
    set_theme(c.theme);
    EXPECT_EQ(text_colour("on"), c.text) << c.theme;
    EXPECT_EQ(text_colour("off"), c.muted) << c.theme;
    EXPECT_EQ(text_colour("check_off"), c.muted) << c.theme;
    EXPECT_EQ(argb(find(root, "field_off")->property("color")), c.muted) << c.theme;
  }
}

// Popups (a combo box's list) are shown above the window's content, yet take the same palette.
TEST_F(Theme, PopupsOfStandardControlsFollowTheTheme) {
  QQuickItem *root = load("ThemedRoot { width: 300; height: 300\n"
                          "  ComboBox { objectName: \"combo\"; model: [\"Light\", \"Dark\"] } }");
  ASSERT_TRUE(root);
  show();
  // The theme changes before the popup is first opened, and the popup must still come up in the
  // Dark colours: window_background for its window and text for its text.
  set_theme(1);
  QObject *combo = find(root, "combo");
  QObject *popup = combo->property("popup").value<QObject *>();
  ASSERT_TRUE(popup);
  QMetaObject::invokeMethod(popup, "open");
  QObject *palette = popup->property("palette").value<QObject *>();
  ASSERT_TRUE(palette);
  EXPECT_EQ(argb(palette->property("window")), "#FF050A18");
  EXPECT_EQ(argb(palette->property("text")), "#FFEAF0FF");
  QMetaObject::invokeMethod(popup, "close");
}

TEST_F(Theme, FontsAreTheNotoFamilies) {
  QQuickItem *item = load("Text { text: \"x\" }");
  ASSERT_TRUE(item);
  const QFont font = item->property("font").value<QFont>();
  EXPECT_EQ(font.families().value(0), "Noto Sans");
  EXPECT_EQ(font.families().value(1), "Noto Sans Arabic");
  // Latin text is measured in Noto Sans and Arabic text in Noto Sans Arabic, never in a fallback
  // font that depends on the machine.
  const QString latin = "Download status";
  const QString arabic = QString::fromUtf8("حالة التنزيل");
  // At one pixel size, the width of a text serves as a fingerprint of the font that drew it.
  // QFont's family name would not do, since it gives the font asked for, not the one found.
  auto advance = [](const QFont &f, const QString &text) { return QFontMetricsF(f).horizontalAdvance(text); };
  QFont noto("Noto Sans");
  noto.setPixelSize(12);
  QFont noto_arabic("Noto Sans Arabic");
  noto_arabic.setPixelSize(12);
  QFont dejavu("DejaVu Sans");
  dejavu.setPixelSize(12);
  // Keeps the whole family list and changes only the size, so that it can be compared with the 12
  // px reference fonts.
  QFont app_font = font;
  app_font.setPixelSize(12);
  EXPECT_DOUBLE_EQ(advance(app_font, latin), advance(noto, latin));
  EXPECT_DOUBLE_EQ(advance(app_font, arabic), advance(noto_arabic, arabic));
  // Guards the check above: if Noto Sans Arabic were not available, both sides there could fall
  // back to the same font and agree by accident. A width different from DejaVu Sans rules that
  // font out.
  EXPECT_NE(advance(app_font, arabic), advance(dejavu, arabic));
}

} // namespace

// The icon components offscreen: key choice, bound values, pixels of the painted glyphs, the path parser
// and the icon gallery.

#include <cmath>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "icon_glyphs.h"
#include "svg_path.h"

// The gallery is compiled into the gallery tool too; it is built into this test to check its output.
#include "gallery_icons.cpp"

// Checks the icon module from the path parser up to the painted pixels, all in one process on the
// offscreen platform with the software renderer. The parser tests call the C++ functions directly
// and need no application. The other tests use a fixture that creates components from QML text in
// a fresh engine, reads their properties or grabs them from a window, and fails if Qt logged a
// warning on the way. The application, its private home folder and the message list are shared by
// the whole run, while engine, objects and window belong to one test.
Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

using namespace yorv::ui;

namespace {

// A function-local static, so the list exists as soon as the message handler first needs it. The
// handler appends to it, and the fixture clears and checks it.
QStringList &qml_warnings() {
  static QStringList list;
  return list;
}

void record_message(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  if (qEnvironmentVariableIsSet("YORV_TEST_LOG"))
    std::fprintf(stderr, "%s\n", qPrintable(msg));
  // Debug and info messages are dropped; warnings and worse are kept and make the running fixture
  // test fail in TearDown.
  if (type != QtDebugMsg && type != QtInfoMsg)
    qml_warnings() << msg;
}

// Builds the application on the first call and returns the same one afterwards. The order inside
// matters: the environment has to be in place before the constructor runs, since Qt picks the
// platform plugin there. The object is deliberately held by a plain pointer and lives until the
// process ends.
QGuiApplication &app() {
  // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "icons_test";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Font and QML caches and runtime files go to a folder of the test's own, never the real home.
    static QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      qputenv(name, root);
    QDir().mkpath(home.path() + "/runtime");
    // Qt expects the runtime directory to be accessible to its owner alone and warns otherwise;
    // such a warning would end up in the recorded list.
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    // The graphics API must be chosen before the first QQuickWindow is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qInstallMessageHandler(record_message);
    return new QGuiApplication(argc, argv);
  }();
  return *instance;
}

// Fixture for the tests that need QML. It gives each test a new engine at theme 0, helpers to
// create, recolour and render components, and a final check that nothing was logged as a warning.
class Icons : public ::testing::Test {
protected:
  void SetUp() override {
    app();
    // Drops messages left from before this test, so that a failure in TearDown points at the right
    // one.
    qml_warnings().clear();
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral(":/")); // the module's qmldir lives at :/Yorv/Ui
    set_theme(0);
  }
  // Tears down from the users to what they use: items first, then the window that shows them, then
  // the engine they were created in. The message check comes last, so warnings raised during
  // destruction count too.
  void TearDown() override {
    objects_.clear();
    window_.reset();
    engine_.reset();
    EXPECT_TRUE(qml_warnings().isEmpty()) << qml_warnings().join('\n').toStdString();
  }

  // Creates a component of the module from a QML snippet; the object lives until the test ends.
  QObject *make(const QString &body) {
    QQmlComponent c(engine_.get());
    c.setData(("import QtQuick\nimport Yorv.Ui\n" + body).toUtf8(), QUrl());
    QObject *o = c.create();
    // A snippet that does not compile is reported here without stopping the test; the caller gets
    // null and has to stop by itself before using it.
    EXPECT_TRUE(o) << c.errorString().toStdString();
    if (o)
      objects_.emplace_back(o);
    return o;
  }

  // Takes a double so that tests can hand over the index as a QML number. The ASSERT inside leaves
  // only this function, not the calling test.
  void set_theme(double index) {
    QQmlComponent c(engine_.get());
    c.setData("import QtQuick\nimport Yorv.Ui\nQtObject { function set(i) { AppTheme.theme_index = i } }",
              QUrl());
    std::unique_ptr<QObject> o(c.create());
    ASSERT_TRUE(o) << c.errorString().toStdString();
    QMetaObject::invokeMethod(o.get(), "set", Q_ARG(QVariant, index));
  }

  // Renders an item in a window of its size on black and returns the picture.
  QImage render(QQuickItem *item, int w, int h) {
    // The window is created at the first render and then reused. Items stay attached to it until
    // they are destroyed, so a test that renders several items must remove the earlier ones.
    if (!window_) {
      window_ = std::make_unique<QQuickWindow>();
      window_->setColor(Qt::black);
    }
    window_->resize(w, h);
    item->setParentItem(window_->contentItem());
    window_->show();
    QImage img = window_->grabWindow();
    // A fixed pixel format keeps the colour reads independent of the format that the grab
    // delivers.
    return img.convertToFormat(QImage::Format_ARGB32);
  }

  std::unique_ptr<QQmlEngine> engine_;
  // Owns what make() created. A test may pop the last entry to get rid of an item early.
  std::vector<std::unique_ptr<QObject>> objects_;
  std::unique_ptr<QQuickWindow> window_;
};

// The largest difference over the four channels, alpha included. For (10, 20, 30) and (12, 15, 30)
// with equal alpha it is 5, so one channel that is far off cannot be averaged away by the others.
int channel_distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

::testing::AssertionResult near_colour(QColor actual, QColor expected, int tolerance) {
  if (channel_distance(actual, expected) <= tolerance)
    return ::testing::AssertionSuccess();
  // Returning an AssertionResult rather than a bool puts both colours and the tolerance into the
  // failure message.
  return ::testing::AssertionFailure()
         << actual.name(QColor::HexArgb).toStdString() << " is not "
         << expected.name(QColor::HexArgb).toStdString() << " (tolerance " << tolerance << ")";
}

// Reads a colour property by name; a name the object does not have gives an invalid QColor.
QColor colour_of(const QObject *o, const char *property) {
  return o->property(property).value<QColor>();
}

// ---------------------------------------------------------------------------------------------------------
// Path data

struct PathCase {
  const char *data;
  bool ok;
  // A value of -1 means that the count is not checked.
  int elements;     // QPainterPath elements: a move or line is 1, a curve 3, a close adds a line when needed
  QRectF bounds;    // tight bounding box
  const char *same; // another spelling that must give the same geometry, or nullptr
};

// Each row is judged by its success, element count and bounds, and optionally by a second
// spelling. In "m 1 1 l 2 0 0 2 z" the relative steps lead to (1, 1), (3, 1) and (3, 3), and
// closing adds a line back: four elements in a 2 by 2 box. In the S row the control point (10, 10)
// is mirrored at (10, 0) to (10, -10), as its second spelling shows. In "105 5" the two arc flags
// stand without separators, so it reads as 1, 0, 5, 5.
TEST(SvgPath, ParsesTableOfPathStrings) {
  const PathCase cases[] = {
      {"", true, -1, QRectF(), nullptr},
      {"M 4 2.5 L 13 8 L 4 13.5 Z", true, 4, QRectF(4, 2.5, 9, 11), nullptr},
      {"m 1 1 l 2 0 0 2 z", true, 4, QRectF(1, 1, 2, 2), "M1 1 L3 1 L3 3 Z"},
      {"M 0 0 H 10 V 5 h -5 v 5", true, 5, QRectF(0, 0, 10, 10), "M0 0 L10 0 L10 5 L5 5 L5 10"},
      {"M 1 1 2 2 3 1", true, 3, QRectF(1, 1, 2, 1), "M1 1 L2 2 L3 1"},
      {"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0", true, 7, QRectF(0, -7.5, 20, 15),
       "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0"},
      {"M0 0 Q 5 10 10 0 T 20 0", true, 7, QRectF(0, -5, 20, 10), "M0 0 Q5 10 10 0 Q15 -10 20 0"},
      {"M1.5.5L-1-2", true, 2, QRectF(-1, -2, 2.5, 2.5), "M 1.5 0.5 L -1 -2"},
      {"M1e1,0 L 2E+1,0", true, 2, QRectF(10, 0, 10, 0), nullptr},
      {"M 0 0 L 4 0 L 4 4 Z L 0 4", true, 6, QRectF(0, 0, 4, 4), "M0 0 L4 0 L4 4 Z M0 0 L0 4"},
      // A near-full circle: four quarter cubics and the short closing line.
      {"M 8 3 A5 5 0 1 1 7.99 3 Z", true, 14, QRectF(2.995, 3, 10, 10), nullptr},
      // Two half circles of two quarters each; their centres lie 0.005 apart.
      {"M 12 3.6 A 8.4 8.4 0 0 1 11.995 20.4 A 8.4 8.4 0 0 1 11.99 3.6 Z", true, 14,
       QRectF(3.5925, 3.6, 16.805, 16.8), nullptr},
      // An open 205-degree arc over the top, centre (12, 14.578).
      {"M3.8 16.4 A8.4 8.4 0 1 1 20.2 16.4", true, 10, QRectF(3.6, 6.178, 16.8, 10.222), nullptr},
      {"M0 0 a5 5 0 105 5", true, -1, QRectF(), "M0 0 A 5 5 0 1 0 5 5"},
      {"M0 0 A 0 5 0 0 1 5 5", true, 2, QRectF(0, 0, 5, 5), "M0 0 L5 5"},
      {"L 1 2", false, 0, QRectF(), nullptr},
      {"M 1", false, 0, QRectF(), nullptr},
      {"M 1 2 X 3 4", false, 0, QRectF(), nullptr},
      {"M 0 0 A 1 1 0 2 0 3 3", false, 0, QRectF(), nullptr},
      {"M 0 0 L 1 ,", false, 0, QRectF(), nullptr},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.data);
    auto parsed = parse_svg_path(c.data);
    ASSERT_EQ(parsed.has_value(), c.ok) << (parsed ? "" : parsed.error().toStdString());
    if (!c.ok) {
      // A rejected string has to come with a message, whatever its wording.
      EXPECT_FALSE(parsed.error().isEmpty());
      continue;
    }
    const QPainterPath &p = *parsed;
    // Empty path data counts as success and yields an empty path, so the geometry checks do not
    // apply.
    if (!*c.data) {
      EXPECT_TRUE(p.isEmpty());
      continue;
    }
    // QPainterPath starts out with the odd-even rule, so the parser has to set this one itself.
    EXPECT_EQ(p.fillRule(), Qt::WindingFill);
    if (c.elements >= 0) {
      EXPECT_EQ(p.elementCount(), c.elements);
    }
    // A row with an empty rectangle and no element count relies wholly on its second spelling.
    if (!c.bounds.isNull() || c.elements > 0) {
      const QRectF b = p.boundingRect();
      // The expected bounds are rounded decimals and arcs become cubics, hence a tolerance far
      // wider than the 1e-9 used between two spellings.
      EXPECT_NEAR(b.x(), c.bounds.x(), 0.005);
      EXPECT_NEAR(b.y(), c.bounds.y(), 0.005);
      EXPECT_NEAR(b.width(), c.bounds.width(), 0.005);
      EXPECT_NEAR(b.height(), c.bounds.height(), 0.005);
    }
    if (c.same) {
      auto other = parse_svg_path(c.same);
      ASSERT_TRUE(other.has_value());
      // Fatal, because the loop reads both paths with the same index.
      ASSERT_EQ(p.elementCount(), other->elementCount());
      for (int i = 0; i < p.elementCount(); ++i) {
        EXPECT_NEAR(p.elementAt(i).x, other->elementAt(i).x, 1e-9) << "element " << i;
        EXPECT_NEAR(p.elementAt(i).y, other->elementAt(i).y, 1e-9) << "element " << i;
        EXPECT_EQ(p.elementAt(i).type, other->elementAt(i).type) << "element " << i;
      }
    }
  }
}

// Walks along each path in 101 equal steps and measures the distance to the given centre. In the
// first row the two half circles have their centres at x = 11.9975 and 11.9925; the centre in the
// table, 11.995, lies midway, so each half is only 0.0025 off and stays within the 0.01 allowed.
TEST(SvgPath, ArcPointsLieOnTheCircle) {
  // Every on-curve point of the converted arcs lies on the circle, and the curve midpoints stay within 0.01.
  struct Circle {
    const char *data;
    QPointF centre;
    double radius;
  };
  const Circle circles[] = {
      {"M 12 3.6 A 8.4 8.4 0 0 1 11.995 20.4 A 8.4 8.4 0 0 1 11.99 3.6", QPointF(11.995, 12), 8.4},
      {"M10.6 3.6 A7 7 0 0 1 10.595 17.6 A7 7 0 0 1 10.59 3.6", QPointF(10.595, 10.6), 7},
      {"M3.8 16.4 A8.4 8.4 0 1 1 20.2 16.4", QPointF(12, 14.578), 8.4},
  };
  for (const Circle &c : circles) {
    SCOPED_TRACE(c.data);
    auto p = parse_svg_path(c.data);
    ASSERT_TRUE(p.has_value());
    for (int i = 0; i <= 100; ++i) {
      const QPointF pt = p->pointAtPercent(i / 100.0);
      EXPECT_NEAR(std::hypot(pt.x() - c.centre.x(), pt.y() - c.centre.y()), c.radius, 0.01);
    }
  }
}

// Distance from a point to the nearest sampled point of the path's segments.
double distance_to_path(const QPainterPath &path, QPointF p) {
  // Start value larger than a distance inside the small view boxes; a path without elements
  // returns it unchanged and so fails the caller's limit.
  double best = 1e9;
  auto consider = [&](QPointF q) { best = std::min(best, std::hypot(q.x() - p.x(), q.y() - p.y())); };
  // The current point, where the next line or curve starts.
  QPointF last;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isCurveTo()) {
      // Qt stores a cubic as three consecutive elements: the first control point, the second one
      // and the end point.
      const QPointF c1 = path.elementAt(i), c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      // The 2001 samples lie close enough for the caller's limit of 0.01: a quarter circle of
      // radius 8.4 is about 13.2 long, so neighbours are about 0.0066 apart and the nearest one is
      // about half that away at worst.
      for (int k = 0; k <= 2000; ++k) {
        const double t = k / 2000.0, u = 1 - t;
        consider(u * u * u * last + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end);
      }
      last = end;
      // Skips the two data elements of the curve; the loop itself steps over the first.
      i += 2;
    } else {
      // Only lines are sampled. A move has no ink between the old and the new point, so just its
      // target is considered.
      if (e.isLineTo())
        for (int k = 0; k <= 2000; ++k)
          consider(last + (QPointF(e) - last) * (k / 2000.0));
      last = e;
      consider(last);
    }
  }
  return best;
}

TEST(SvgPath, ToolbarArcsPassThroughTheirStoredPoints) {
  // The end points of the 45- and 41-degree segments the artwork stores for its circles and the gauge.
  struct Arc {
    GlyphSet set;
    int glyph;
    int path;
    // Coordinates in view-box units that the parsed outline has to touch, even where its own
    // segments begin and end elsewhere.
    std::vector<QPointF> points;
  };
  const Arc arcs[] = {
      {GlyphSet::Toolbar,
       0,
       0,
       {{12, 3.6},
        {17.937, 6.063},
        {20.395, 12.002},
        {17.934, 17.941},
        {11.995, 20.4},
        {6.056, 17.941},
        {3.595, 12.002},
        {6.053, 6.063},
        {11.99, 3.6}}},
      {GlyphSet::Toolbar,
       9,
       0,
       {{17.937, 6.063},
        {20.395, 12.002},
        {17.934, 17.941},
        {11.995, 20.4},
        {6.056, 17.941},
        {3.595, 12.002}}},
      {GlyphSet::Toolbar,
       10,
       0,
       {{3.8, 16.4}, {4.617, 10.572}, {9.057, 6.71}, {14.943, 6.71}, {19.383, 10.572}, {20.2, 16.4}}},
      {GlyphSet::Toolbar,
       17,
       0,
       {{15.547, 5.653},
        {17.595, 10.602},
        {15.544, 15.551},
        {10.595, 17.6},
        {5.646, 15.551},
        {3.595, 10.602},
        {5.643, 5.653},
        {10.59, 3.6}}},
  };
  for (const Arc &a : arcs) {
    const Glyph *g = glyph_at(a.set, a.glyph);
    // Has to be fatal, since the next lines read through the pointer.
    ASSERT_TRUE(g);
    // The limit of 0.01 leaves room for coordinates rounded to three decimals, for the cubic
    // approximation and for the sampling distance.
    for (const QPointF &p : a.points)
      EXPECT_LT(distance_to_path(g->paths[static_cast<size_t>(a.path)].path, p), 0.01)
          << a.glyph << " (" << p.x() << ", " << p.y() << ")";
  }
}

TEST(SvgPath, EveryGlyphParsesWithTheNonZeroRule) {
  const GlyphSet sets[] = {GlyphSet::FileType, GlyphSet::Named, GlyphSet::Toolbar};
  // The number of drawings in each set, in the order of the array above. Adding or removing a
  // drawing means changing these numbers and the index tests further down.
  const int counts[] = {11, 26, 18};
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(glyph_count(sets[s]), counts[s]);
    for (int i = 0; i < counts[s]; ++i) {
      const Glyph *g = glyph_at(sets[s], i);
      ASSERT_TRUE(g);
      ASSERT_FALSE(g->paths.empty());
      for (const GlyphPath &p : g->paths) {
        EXPECT_EQ(p.path.fillRule(), Qt::WindingFill);
        const QRectF b = p.path.boundingRect();
        const qreal vb = glyph_view_box(sets[s]);
        // The bounds are those of the bare path, without stroke width; they must lie inside the
        // square view box of the set.
        EXPECT_TRUE(b.left() >= 0 && b.top() >= 0 && b.right() <= vb && b.bottom() <= vb) << s << "/" << i;
      }
    }
  }
  // Indexes run from 0 to the count minus one; one past the end and a negative index both give
  // null instead of a neighbour.
  EXPECT_EQ(glyph_at(GlyphSet::Named, 26), nullptr);
  EXPECT_EQ(glyph_at(GlyphSet::FileType, -1), nullptr);
  // The gear: 40 commands in the outer sub-path and a hole of four cubics.
  const Glyph *gear = glyph_at(GlyphSet::Toolbar, 8);
  ASSERT_EQ(gear->paths.size(), 1u);
  // The gear is one filled path without a stroke. Under the non-zero rule its hole stays open only
  // if the inner sub-path winds against the outer one, which the pixel test checks at the centre.
  EXPECT_EQ(gear->paths[0].fill.source, GlyphBrush::IconColor);
  EXPECT_EQ(gear->paths[0].stroke.source, GlyphBrush::None);
}

// ---------------------------------------------------------------------------------------------------------
// Icon choice by key

struct KeyCase {
  // Component, property and key are pasted into a QML snippet, so they must be spelled as in the
  // module.
  const char *component;
  const char *property;
  const char *key; // nullptr: left unset
  int glyph;       // -1: nothing drawn
  // The number of separately painted paths of the chosen drawing; 0 goes together with index -1.
  int paths;
};

// Guards the redirection done in app(). QTemporaryDir creates its folder below the system's
// temporary path, so the variables have to start with that path.
TEST_F(Icons, RunsInAHomeOfItsOwn) {
  const QString temp = QDir::tempPath();
  for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    EXPECT_TRUE(qEnvironmentVariable(name).startsWith(temp)) << name;
}

// Keys match only character by character: another case, an added space or a shortened name gives
// -1 and no paths. An unset key differs from an empty one for FileTypeIcon: unset it draws glyph
// 10, the same as "general", while an empty string draws nothing. The other two components draw
// nothing when unset.
TEST_F(Icons, ChoosesTheGlyphByExactKey) {
  const KeyCase cases[] = {
      {"FileTypeIcon", "kind", nullptr, 10, 1},    {"FileTypeIcon", "kind", "general", 10, 1},
      {"FileTypeIcon", "kind", "video", 0, 1},     {"FileTypeIcon", "kind", "audio", 1, 1},
      {"FileTypeIcon", "kind", "archive", 2, 1},   {"FileTypeIcon", "kind", "pdf", 3, 1},
      {"FileTypeIcon", "kind", "doc", 3, 1},       {"FileTypeIcon", "kind", "text", 3, 1},
      {"FileTypeIcon", "kind", "sheet", 4, 1},     {"FileTypeIcon", "kind", "slides", 5, 1},
      {"FileTypeIcon", "kind", "exe", 6, 2},       {"FileTypeIcon", "kind", "apk", 7, 1},
      {"FileTypeIcon", "kind", "disc", 8, 2},      {"FileTypeIcon", "kind", "image", 9, 2},
      {"FileTypeIcon", "kind", "", -1, 0},         {"FileTypeIcon", "kind", "zip", -1, 0},
      {"FileTypeIcon", "kind", "music", -1, 0},    {"FileTypeIcon", "kind", "VIDEO", -1, 0},
      {"FileTypeIcon", "kind", "Video", -1, 0},    {"FileTypeIcon", "kind", "video ", -1, 0},
      {"FileTypeIcon", "kind", "PDF", -1, 0},      {"FileTypeIcon", "kind", "Image", -1, 0},
      {"NamedIcon", "name", nullptr, -1, 0},       {"NamedIcon", "name", "play", 0, 1},
      {"NamedIcon", "name", "folder", 3, 1},       {"NamedIcon", "name", "caret-down", 20, 1},
      {"NamedIcon", "name", "caret-up", 21, 1},    {"NamedIcon", "name", "moon", 25, 1},
      {"NamedIcon", "name", "Play", -1, 0},        {"NamedIcon", "name", "PLAY", -1, 0},
      {"NamedIcon", "name", "caret", -1, 0},       {"ToolbarIcon", "icon_id", nullptr, -1, 0},
      {"ToolbarIcon", "icon_id", "add", 0, 2},     {"ToolbarIcon", "icon_id", "torrent", 1, 3},
      {"ToolbarIcon", "icon_id", "options", 8, 1}, {"ToolbarIcon", "icon_id", "grabber", 13, 3},
      {"ToolbarIcon", "icon_id", "folder", 15, 1}, {"ToolbarIcon", "icon_id", "search", 17, 2},
      {"ToolbarIcon", "icon_id", "Add", -1, 0},    {"ToolbarIcon", "icon_id", "add ", -1, 0},
      {"ToolbarIcon", "icon_id", " add", -1, 0},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + (c.key ? c.key : "(unset)"));
    QString body = QString::fromLatin1(c.component) + " {";
    // Leaves the property out altogether for a null key, so that the component's own default is
    // tested. With a key the snippet becomes, for example, FileTypeIcon { kind: "video" }.
    if (c.key)
      body += QStringLiteral(" %1: \"%2\"").arg(QLatin1String(c.property), QLatin1String(c.key));
    body += " }";
    QObject *o = make(body);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->property("glyph_index").toInt(), c.glyph);
    EXPECT_EQ(o->property("path_count").toInt(), c.paths);
  }
}

TEST_F(Icons, EveryKeyOfEverySetSelectsItsOwnGlyph) {
  // Keys in the order of their drawings; a list entry of several keys shares one drawing.
  struct Set {
    const char *component;
    const char *property;
    // The position in the outer list is the expected glyph index: "sheet" stands fifth and must
    // give 4, and "pdf", "doc" and "text" must all give 3.
    std::vector<std::vector<const char *>> keys;
  };
  const Set sets[] = {
      {"FileTypeIcon",
       "kind",
       {{"video"},
        {"audio"},
        {"archive"},
        {"pdf", "doc", "text"},
        {"sheet"},
        {"slides"},
        {"exe"},
        {"apk"},
        {"disc"},
        {"image"},
        {"general"}}},
      {"NamedIcon", "name", {{"play"}, {"progress"}, {"openwith"},   {"folder"},   {"pause"}, {"stop"},
                             {"redo"}, {"refresh"},  {"edit"},       {"check"},    {"copy"},  {"hash"},
                             {"info"}, {"close"},    {"clock"},      {"plus"},     {"minus"}, {"warn"},
                             {"down"}, {"up"},       {"caret-down"}, {"caret-up"}, {"bulb"},  {"queue"},
                             {"sun"},  {"moon"}}},
      {"ToolbarIcon",
       "icon_id",
       {{"add"},
        {"torrent"},
        {"batch"},
        {"resume"},
        {"stop"},
        {"stopall"},
        {"delete"},
        {"deletedone"},
        {"options"},
        {"scheduler"},
        {"limiter"},
        {"startqueue"},
        {"stopqueue"},
        {"grabber"},
        {"playlist"},
        {"folder"},
        {"queue"},
        {"search"}}},
  };
  for (const Set &s : sets) {
    // One object takes all keys of its set in turn, so a selection left over from the previous key
    // would show up as well.
    QObject *o = make(QString::fromLatin1(s.component) + " {}");
    ASSERT_TRUE(o);
    for (size_t index = 0; index < s.keys.size(); ++index) {
      for (const char *k : s.keys[index]) {
        o->setProperty(s.property, QString::fromLatin1(k));
        EXPECT_EQ(o->property("glyph_index").toInt(), static_cast<int>(index)) << s.component << " " << k;
        EXPECT_GT(o->property("path_count").toInt(), 0) << s.component << " " << k;
      }
    }
  }
}

// Changes the key of living objects and checks that the index and path count follow. The sequences
// cover drawings with one and two paths, two keys that share a drawing, a return to an earlier
// key, and clearing the key.
TEST_F(Icons, KeyChangesReplaceTheGlyph) {
  QObject *f = make("FileTypeIcon { kind: \"video\" }");
  f->setProperty("kind", "audio");
  EXPECT_EQ(f->property("glyph_index").toInt(), 1);
  f->setProperty("kind", "exe");
  EXPECT_EQ(f->property("path_count").toInt(), 2);
  f->setProperty("kind", "image");
  EXPECT_EQ(f->property("glyph_index").toInt(), 9);
  EXPECT_EQ(f->property("path_count").toInt(), 2);
  f->setProperty("kind", "pdf");
  // Both keys map to drawing 3, so the index must survive a change of key that does not change the
  // glyph.
  f->setProperty("kind", "text");
  EXPECT_EQ(f->property("glyph_index").toInt(), 3);

  QObject *n = make("NamedIcon { name: \"pause\" }");
  n->setProperty("name", "play");
  n->setProperty("name", "pause");
  EXPECT_EQ(n->property("glyph_index").toInt(), 4);
  n->setProperty("name", "caret-down");
  n->setProperty("name", "caret-up");
  EXPECT_EQ(n->property("glyph_index").toInt(), 21);

  QObject *t = make("ToolbarIcon { icon_id: \"add\" }");
  t->setProperty("icon_id", "torrent");
  EXPECT_EQ(t->property("glyph_index").toInt(), 1);
  // An empty key must take the drawing away, not keep the last one.
  t->setProperty("icon_id", "");
  EXPECT_EQ(t->property("glyph_index").toInt(), -1);
}

// ---------------------------------------------------------------------------------------------------------
// Bound values

QColor brighter_by_quarter(QColor c) {
  // Scales by 1.25, rounds and caps at 255; alpha stays as it is. For #E5484D the red 229 would
  // become 286 and is capped to 255, 72 becomes 90 and 77 becomes 96, which gives #FF5A60.
  auto ch = [](int v) { return std::min(255, static_cast<int>(std::lround(v * 1.25))); };
  return QColor(ch(c.red()), ch(c.green()), ch(c.blue()), c.alpha());
}

// Compares the accent and the lighter top colour for each kind. Kinds that are not known, the
// empty one and "Video" included, share the grey of "general", although they draw no glyph.
TEST_F(Icons, FileTypeTileColoursFollowTheKind) {
  const struct {
    const char *kind;
    const char *colour;
  } cases[] = {
      {"video", "#E5484D"},   {"audio", "#8E4EC6"}, {"archive", "#C27C0E"}, {"pdf", "#D93025"},
      {"doc", "#2B6CDE"},     {"sheet", "#1E8E3E"}, {"slides", "#E8710A"},  {"text", "#6B7785"},
      {"exe", "#4A5568"},     {"apk", "#2E9E5B"},   {"disc", "#5B7083"},    {"image", "#12A594"},
      {"general", "#8A94A0"}, {"", "#8A94A0"},      {"Video", "#8A94A0"},   {"zip", "#8A94A0"},
  };
  QObject *o = make("FileTypeIcon {}");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    o->setProperty("kind", QString::fromLatin1(c.kind));
    const QColor accent(QString::fromLatin1(c.colour));
    EXPECT_TRUE(near_colour(colour_of(o, "kind_color"), accent, 0));
    // One step of tolerance, because the component may round the scaled channels differently from
    // the helper above.
    EXPECT_TRUE(near_colour(colour_of(o, "top_color"), brighter_by_quarter(accent), 1));
    // The colours never depend on the theme.
    set_theme(1);
    EXPECT_TRUE(near_colour(colour_of(o, "kind_color"), accent, 0));
    // Back to theme 0, so that the next kind is again read first in the light theme and then in
    // the dark one.
    set_theme(0);
  }
}

// The corner radius is 0.22 of the side: 18 * 0.22 = 3.96 and 48 * 0.22 = 10.56. The second pair
// of values shows that it is bound to the size and not computed once.
TEST_F(Icons, FileTypeTileGeometry) {
  QObject *o = make("FileTypeIcon {}");
  EXPECT_DOUBLE_EQ(o->property("width").toDouble(), 18);
  EXPECT_DOUBLE_EQ(o->property("height").toDouble(), 18);
  EXPECT_NEAR(o->property("radius").toDouble(), 3.96, 1e-9);
  EXPECT_DOUBLE_EQ(o->property("border_radius").toDouble(), o->property("radius").toDouble());
  o->setProperty("width", 48);
  o->setProperty("height", 48);
  EXPECT_NEAR(o->property("radius").toDouble(), 10.56, 1e-9);
  // The tile's child item that paints the glyph; it has to grow along with the tile.
  auto *glyph = o->findChild<QQuickItem *>();
  ASSERT_TRUE(glyph);
  EXPECT_DOUBLE_EQ(glyph->width(), 48);
  EXPECT_DOUBLE_EQ(glyph->height(), 48);
}

// Switches the theme under living objects and reads their colours again. Index 7 belongs to no
// theme and gives the colours of theme 0, and the last row checks a return from there.
TEST_F(Icons, DefaultIconColoursFollowTheTheme) {
  const struct {
    double theme;
    const char *named;
    const char *toolbar;
    const char *caption;
  } cases[] = {
      {0, "#1F6FEB", "#1B1F24", "#5F6B78"}, {1, "#3D7BFF", "#EAF0FF", "#8697BB"},
      {2, "#1565C0", "#13243A", "#557090"}, {3, "#7C5CFF", "#ECE9F6", "#A59FC0"},
      {7, "#1F6FEB", "#1B1F24", "#5F6B78"}, {0, "#1F6FEB", "#1B1F24", "#5F6B78"},
  };
  QObject *named = make("NamedIcon { name: \"play\" }");
  QObject *toolbar = make("ToolbarIcon { icon_id: \"add\" }");
  QObject *header = make("FileIconHeader { kind: \"video\"; text: \"clip.mp4\" }");
  // Has a colour of its own, which has to outlast each theme change.
  QObject *fixed = make("NamedIcon { name: \"close\"; icon_color: \"#123456\" }");
  // Found by its object name, so renaming it in the QML breaks this test.
  QObject *caption = header->findChild<QObject *>("caption");
  ASSERT_TRUE(caption);
  EXPECT_DOUBLE_EQ(named->property("width").toDouble(), 16);
  EXPECT_DOUBLE_EQ(named->property("height").toDouble(), 16);
  EXPECT_DOUBLE_EQ(toolbar->property("width").toDouble(), 32);
  EXPECT_DOUBLE_EQ(toolbar->property("height").toDouble(), 32);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.theme);
    set_theme(c.theme);
    EXPECT_TRUE(near_colour(colour_of(named, "icon_color"), QColor(c.named), 0));
    EXPECT_TRUE(near_colour(colour_of(toolbar, "icon_color"), QColor(c.toolbar), 0));
    EXPECT_TRUE(near_colour(colour_of(caption, "color"), QColor(c.caption), 0));
    EXPECT_TRUE(near_colour(colour_of(fixed, "icon_color"), QColor("#123456"), 0));
    // The glyph is kept; only its colour changes.
    EXPECT_EQ(named->property("glyph_index").toInt(), 0);
  }
}

// Covers indexes that are not whole numbers. 2.0000001 and 0.9999995 still count as 2 and 1, while
// 1.5 and -1 give the colour of theme 0. Cutting off the fraction would turn 0.9999995 into 0, and
// rounding would turn 1.5 into 2, so neither passes.
TEST_F(Icons, ThemeIndexIsComparedAsARealNumber) {
  QObject *named = make("NamedIcon {}");
  const struct {
    double index;
    const char *colour;
  } cases[] = {
      {2.0000001, "#1565C0"}, {0.9999995, "#3D7BFF"}, {1.5, "#1F6FEB"}, {-1, "#1F6FEB"}, {3, "#7C5CFF"}};
  for (const auto &c : cases) {
    QVariant v;
    // Calls the QML function directly and leaves the global theme alone; its untyped result comes
    // back as a QVariant.
    QMetaObject::invokeMethod(named, "theme_color", Q_RETURN_ARG(QVariant, v), Q_ARG(QVariant, c.index));
    EXPECT_TRUE(near_colour(v.value<QColor>(), QColor(c.colour), 0)) << c.index;
  }
}

TEST_F(Icons, HeaderCentresTheIconOverTheCaption) {
  QObject *o = make("FileIconHeader { kind: \"pdf\"; text: \"report.pdf\" }");
  auto *header = qobject_cast<QQuickItem *>(o);
  ASSERT_TRUE(header);
  auto *icon = header->findChild<QQuickItem *>("file_icon");
  auto *caption = header->findChild<QQuickItem *>("caption");
  // Both lookups go by object name and are read through from here on.
  ASSERT_TRUE(icon && caption);
  EXPECT_EQ(icon->property("kind").toString(), "pdf");
  EXPECT_EQ(icon->property("glyph_index").toInt(), 3);
  EXPECT_DOUBLE_EQ(icon->width(), 48);
  EXPECT_DOUBLE_EQ(icon->height(), 48);
  EXPECT_NEAR(icon->property("radius").toDouble(), 10.56, 1e-9);
  EXPECT_EQ(caption->property("text").toString(), "report.pdf");
  EXPECT_EQ(caption->property("font").value<QFont>().pixelSize(), 11);
  EXPECT_EQ(caption->property("font").value<QFont>().weight(), QFont::Bold);
  EXPECT_EQ(caption->property("horizontalAlignment").toInt(), Qt::AlignHCenter);

  // The icon sits at half of the space left beside its 48 px: (200 - 48) / 2 = 76 and (101 - 48) /
  // 2 = 26.5. At 48 px or less no space is left and x stays 0.
  const struct {
    double width;
    double icon_x;
  } widths[] = {{200, 76}, {48, 0}, {30, 0}, {101, 26.5}};
  for (const auto &w : widths) {
    header->setWidth(w.width);
    header->setHeight(100);
    // Quick items postpone their layout to the polish step. The header is in no window here, so
    // the test requests the step and runs it at once; otherwise the positions could be those of
    // the previous width.
    header->polish();
    header->ensurePolished();
    EXPECT_DOUBLE_EQ(icon->x(), w.icon_x) << w.width;
    EXPECT_DOUBLE_EQ(icon->y(), 0);
    EXPECT_DOUBLE_EQ(caption->y(), 52) << "48 px icon row and 4 px spacing";
    // The caption never gets narrower than the icon: a header 30 px wide still gives it 48.
    EXPECT_DOUBLE_EQ(caption->width(), std::max(w.width, 48.0));
  }
  EXPECT_GE(header->implicitWidth(), 48);
  // Without text the icon row and the spacing still have to count: at least 48 wide and 48 + 4 =
  // 52 high.
  header->setProperty("text", "");
  EXPECT_GE(header->implicitWidth(), 48);
  EXPECT_GE(header->implicitHeight(), 52);
  header->setProperty("kind", "image");
  // The header passes a later change of kind on to its icon.
  EXPECT_EQ(icon->property("glyph_index").toInt(), 9);
}

// ---------------------------------------------------------------------------------------------------------
// Pixels

QColor pixel(const QImage &img, double x, double y) {
  // Cuts the coordinates down to whole pixels, so 21.6 reads column or row 21.
  return img.pixelColor(int(x), int(y));
}

// Reads four spots of a 48 px tile: both ends of the gradient, the glyph and a corner.
TEST_F(Icons, FileTypeTilePaintsGradientAndWhiteGlyph) {
  QObject *o = make("FileTypeIcon { width: 48; height: 48; kind: \"video\" }");
  const QImage img = render(qobject_cast<QQuickItem *>(o), 48, 48);
  const QColor accent("#E5484D");
  // Gradient ends along the middle column: brighter accent on top, accent at the bottom.
  EXPECT_TRUE(near_colour(pixel(img, 24, 0), brighter_by_quarter(accent), 4));
  // A pixel is coloured for its middle, not for the very edge of the gradient, so both ends get a
  // small tolerance.
  EXPECT_TRUE(near_colour(pixel(img, 24, 47), accent, 4));
  // Inside the play triangle (view box 8, 8) the glyph is white.
  EXPECT_TRUE(near_colour(pixel(img, 24, 24), Qt::white, 0));
  // The rounded corner leaves the background.
  EXPECT_TRUE(near_colour(pixel(img, 0, 0), Qt::black, 0));
}

TEST_F(Icons, UnknownKindPaintsTheGreyTileWithoutGlyph) {
  QObject *o = make("FileTypeIcon { width: 48; height: 48; kind: \"zip\" }");
  const QImage img = render(qobject_cast<QQuickItem *>(o), 48, 48);
  const QColor grey("#8A94A0");
  const QColor top = brighter_by_quarter(grey);
  EXPECT_TRUE(near_colour(pixel(img, 24, 0), top, 4));
  EXPECT_TRUE(near_colour(pixel(img, 24, 47), grey, 4));
  // Nothing white anywhere: no glyph.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const QColor c = img.pixelColor(x, y);
      // The lightest tile colour is the top one, (173, 185, 200), whose smallest channel is 173.
      // White has 255 in all three, so the limit of 200 tells glyph from tile.
      ASSERT_LT(std::min({c.red(), c.green(), c.blue()}), 200) << x << "," << y;
    }
}

TEST_F(Icons, FileTypeOutlinesStayHollow) {
  // The disc rim is an outline with a filled hole: between the two the tile shows.
  QObject *o = make("FileTypeIcon { width: 64; height: 64; kind: \"disc\" }");
  const QImage img = render(qobject_cast<QQuickItem *>(o), 64, 64);
  // 64 px over the 16 units of the view box. The three probes down the middle column land on rows
  // 32, 12 and 21.
  const double s = 4;                                                // pixels per view-box unit
  EXPECT_TRUE(near_colour(pixel(img, 8 * s, 8 * s), Qt::white, 0));  // hole
  EXPECT_TRUE(near_colour(pixel(img, 8 * s, 3 * s), Qt::white, 10)); // rim at the top
  const QColor between = pixel(img, 8 * s, 5.4 * s);
  // The tile's green is 112 at the bottom and 140 at the top, while white has 255; a value below
  // 160 therefore means that no glyph covers the spot.
  EXPECT_LT(between.green(), 160) << "the tile shows between rim and hole";
}

// One probe: a snippet, the side length it is rendered at, and the colour expected at a point
// given in view-box units, so that the point does not depend on the size.
struct PixelCase {
  const char *qml;
  int size;
  double vx, vy;        // a point in view-box units
  const char *expected; // colour there, or "bg" for the black background
  int tolerance;
};

// Probes spots well inside a shape or well outside it, where edge smoothing plays no part and
// mostly no tolerance is needed. Some drawings carry fixed colours: the warning sign and the
// folder keep theirs although icon_color is set to green. Others are hollow, and the background
// has to show through.
TEST_F(Icons, GlyphPixelsWhereColoursAreFixed) {
  const PixelCase cases[] = {
      {"NamedIcon { name: \"play\" }", 32, 7, 8, "#1F6FEB", 0},
      {"NamedIcon { name: \"play\"; icon_color: \"#00FF00\" }", 32, 7, 8, "#00FF00", 0},
      {"NamedIcon { name: \"stop\" }", 32, 8, 8, "#1F6FEB", 0},
      {"NamedIcon { name: \"stop\" }", 32, 3.2, 8, "bg", 0},
      // Non-zero fill: the bar and dot of the warning sign add no holes.
      {"NamedIcon { name: \"warn\" }", 32, 8, 7.5, "#E08A00", 0},
      {"NamedIcon { name: \"warn\" }", 32, 8, 11.9, "#E08A00", 0},
      {"NamedIcon { name: \"warn\"; icon_color: \"#00FF00\" }", 32, 5, 12, "#E08A00", 0},
      {"NamedIcon { name: \"folder\"; icon_color: \"#00FF00\" }", 32, 8, 9, "#F2B531", 0},
      {"NamedIcon { name: \"folder\" }", 32, 8, 13, "#C98A10", 30},
      {"NamedIcon { name: \"bulb\" }", 32, 8, 6, "#FFD54A", 0},
      {"NamedIcon { name: \"check\" }", 32, 6.3, 11.6, "#1F6FEB", 10},
      {"NamedIcon { name: \"check\" }", 32, 10, 11, "bg", 0},
      {"NamedIcon { name: \"Play\" }", 32, 7, 8, "bg", 0},
      // Toolbar: a filled gear with an empty hole, hollow outlines.
      {"ToolbarIcon { icon_id: \"options\"; width: 48; height: 48 }", 48, 12, 6.5, "#1B1F24", 0},
      {"ToolbarIcon { icon_id: \"options\"; width: 48; height: 48 }", 48, 12, 12, "bg", 0},
      {"ToolbarIcon { icon_id: \"stopall\"; width: 48; height: 48 }", 48, 5.5, 12, "#1B1F24", 0},
      {"ToolbarIcon { icon_id: \"stopall\"; width: 48; height: 48 }", 48, 12, 12, "bg", 0},
      {"ToolbarIcon { icon_id: \"resume\"; width: 48; height: 48; icon_color: \"#FF0000\" }", 48, 12, 12,
       "bg", 0},
      {"ToolbarIcon { icon_id: \"resume\"; width: 48; height: 48; icon_color: \"#FF0000\" }", 48, 8.5, 12,
       "#FF0000", 0},
      {"ToolbarIcon { icon_id: \"add\"; width: 24; height: 24; icon_color: \"#FFFFFF\" }", 24, 12.5, 6, "bg",
       0},
  };
  for (const PixelCase &c : cases) {
    SCOPED_TRACE(std::string(c.qml) + " at " + std::to_string(c.vx) + "," + std::to_string(c.vy));
    QString qml = QString::fromLatin1(c.qml);
    // Adds the size to snippets that name none: NamedIcon { name: "stop" } gets width and height
    // 32. The text match also means that a snippet with a width has to give its height itself.
    if (!qml.contains("width"))
      qml.replace(" }", QStringLiteral("; width: %1; height: %1 }").arg(c.size));
    QObject *o = make(qml);
    ASSERT_TRUE(o);
    // Toolbar drawings use a 24-unit view box, the named ones 16.
    const double vb = QString::fromLatin1(c.qml).startsWith("Toolbar") ? 24 : 16;
    const QImage img = render(qobject_cast<QQuickItem *>(o), c.size, c.size);
    const QColor expected = QString(c.expected) == "bg" ? QColor(Qt::black) : QColor(c.expected);
    // Turns units into pixels: (7, 8) in a 16-unit box drawn at 32 px is pixel (14, 16).
    EXPECT_TRUE(near_colour(pixel(img, c.vx * c.size / vb, c.vy * c.size / vb), expected, c.tolerance));
    // Destroys the item and so removes it from the shared window. Left there, it would be painted
    // beneath the next icon and spoil the probes that expect background.
    objects_.pop_back();
  }
}

// Grabs the same item before and after the theme change. Reading the property would not be enough
// here, as an item can hold the new colour and still show its old picture.
TEST_F(Icons, ThemeChangeRepaintsTheDefaultColour) {
  QObject *o = make("NamedIcon { name: \"play\"; width: 32; height: 32 }");
  auto *item = qobject_cast<QQuickItem *>(o);
  EXPECT_TRUE(near_colour(pixel(render(item, 32, 32), 14, 16), QColor("#1F6FEB"), 0));
  set_theme(1);
  EXPECT_TRUE(near_colour(pixel(render(item, 32, 32), 14, 16), QColor("#3D7BFF"), 0));
}

TEST_F(Icons, ArtworkScalesWithTheIcon) {
  // A 12 px close cross runs from (2.625, 2.625) to (9.375, 9.375); resized to 24 px it is 1.5 times larger
  // than at 16 px and repaints at the new size.
  QObject *o = make("NamedIcon { name: \"close\"; width: 12; height: 12; icon_color: \"#FFFFFF\" }");
  auto *item = qobject_cast<QQuickItem *>(o);
  const QImage a = render(item, 12, 12);
  // Half brightness is enough, since the thin diagonal strokes are smoothed and need not fill a
  // whole pixel.
  EXPECT_GT(a.pixelColor(3, 3).red(), 128);
  EXPECT_GT(a.pixelColor(8, 8).red(), 128);
  EXPECT_EQ(a.pixelColor(6, 0).red(), 0);
  EXPECT_EQ(a.pixelColor(1, 1).red(), 0);
  item->setSize(QSizeF(24, 24));
  const QImage b = render(item, 24, 24);
  EXPECT_GT(b.pixelColor(6, 6).red(), 128);
  EXPECT_GT(b.pixelColor(17, 17).red(), 128);
  EXPECT_EQ(b.pixelColor(12, 1).red(), 0);
  // Pixel (3, 3) was on the cross at 12 px. At 24 px the cross begins at 2 * 2.625 = 5.25, so the
  // same pixel has to be empty; a picture kept from the old size would fail here.
  EXPECT_EQ(b.pixelColor(3, 3).red(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Gallery

TEST_F(Icons, GalleryWritesEveryIcon) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  render_icon_gallery(dir.path());
  const QStringList files = QDir(dir.path()).entryList({"*.png"}, QDir::Files);
  auto count = [&](const QString &prefix) {
    // The prefixes include the dash that follows the set name. The large preview files begin with
    // "sheet-" and are therefore not counted.
    return std::count_if(files.begin(), files.end(), [&](const QString &f) { return f.startsWith(prefix); });
  };
  // Thirteen kinds and one unknown key at three sizes; 26 names at two sizes and 18 ids at two sizes in four
  // themes.
  EXPECT_EQ(count("file_type_icon-"), 14 * 3);
  // 26 names, two sizes and four themes make 208 files; the 18 toolbar ids make 144 in the same
  // way.
  EXPECT_EQ(count("named_icon-"), 26 * 2 * 4);
  EXPECT_EQ(count("toolbar_icon-"), 18 * 2 * 4);
  EXPECT_GE(count("file_icon_header-"), 4);
  for (const QString &f : files) {
    SCOPED_TRACE(f.toStdString());
    QImage img(dir.filePath(f));
    ASSERT_FALSE(img.isNull());
    // Not blank: at least two different colours.
    const QRgb first = img.pixel(0, 0);
    // Both loops stop at the first pixel that differs from the top left one.
    bool varied = false;
    for (int y = 0; y < img.height() && !varied; ++y)
      for (int x = 0; x < img.width() && !varied; ++x)
        varied = img.pixel(x, y) != first;
    EXPECT_TRUE(varied);
  }
  // With this variable set the folder outlives the test and its path is printed, so that the
  // pictures can be looked at; otherwise it is deleted together with dir.
  if (qEnvironmentVariableIsSet("YORV_ICON_GALLERY_KEEP")) {
    dir.setAutoRemove(false);
    std::printf("gallery kept in %s\n", qPrintable(dir.path()));
  }
}

} // namespace

// Renders every icon of the three icon components, and the file-icon header, into PNG files.
// Needs a QGuiApplication and the Yorv.Ui plugin imported by the program that compiles it in.

#include <memory>
#include <vector>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include "icon_glyphs.h"

namespace {

// Draws the icon components in a real window and cuts the grabbed picture into one PNG per key,
// size and theme. For each set, the keys come from the glyph tables, the icons are created from
// small QML snippets and laid out in one row, and a single grab serves the whole row. The theme is
// switched through QML before the icons are created. A larger preview row is saved uncut, and a
// second pass draws the file-icon header by itself.
struct GalleryTheme {
  int index;
  const char *name;
  const char *background; // the theme's window background
};

const GalleryTheme gallery_themes[] = {
    {0, "light", "#F4F6FB"}, {1, "dark", "#050A18"}, {2, "ocean", "#E8F1FB"}, {3, "midnight", "#0A0718"}};

struct GallerySet {
  yorv::ui::GlyphSet set;
  const char *component;
  const char *key_property;
  const char *file_prefix;
  std::vector<int> sizes; // the sizes the windows use
  bool themed;            // the default colour follows the theme
};

// Puts the two imports in front of the snippet and creates its root object, which the caller then
// owns. A snippet that fails to compile gives null and a warning, so callers test the result.
std::unique_ptr<QObject> gallery_create(QQmlEngine &engine, const QString &body) {
  QQmlComponent c(&engine);
  c.setData(("import QtQuick\nimport Yorv.Ui\n" + body).toUtf8(), QUrl());
  std::unique_ptr<QObject> o(c.create());
  if (!o)
    qWarning("icon gallery: %s", qPrintable(c.errorString()));
  return o;
}

// Assigns the theme from inside QML, through a throwaway object with a setter function. The
// argument goes in as a QVariant because untyped QML function parameters have that type.
void gallery_set_theme(QQmlEngine &engine, int index) {
  auto setter = gallery_create(engine, "QtObject { function set(i) { AppTheme.theme_index = i } }");
  if (setter)
    QMetaObject::invokeMethod(setter.get(), "set", Q_ARG(QVariant, index));
}

// Sizes the window to exactly w by h before the grab, so that the picture's pixel positions match
// the item positions.
QImage gallery_grab(QQuickWindow &window, int w, int h, const char *background) {
  window.setColor(QColor(QString::fromLatin1(background)));
  window.resize(w, h);
  window.show();
  return window.grabWindow().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void render_icon_gallery(const QString &out_dir) {
  using yorv::ui::GlyphSet;
  QDir dir(out_dir);
  dir.mkpath(QStringLiteral("."));
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(":/")); // the module's qmldir lives at :/Yorv/Ui
  QQuickWindow window;
  const GallerySet sets[] = {
      {GlyphSet::FileType, "FileTypeIcon", "kind", "file_type_icon", {16, 18, 48}, false},
      {GlyphSet::Named, "NamedIcon", "name", "named_icon", {16, 24}, true},
      {GlyphSet::Toolbar, "ToolbarIcon", "icon_id", "toolbar_icon", {24, 32}, true},
  };
  constexpr int preview = 64; // a large sheet per set and theme, for looking at the shapes

  for (const GallerySet &s : sets) {
    QStringList keys = yorv::ui::glyph_keys(s.set);
    if (s.set == GlyphSet::FileType)
      keys << QStringLiteral("unknown"); // the grey tile without a glyph
    for (const GalleryTheme &theme : gallery_themes) {
      // A set whose colours ignore the theme is drawn once, on the light background, and its file
      // names carry no theme suffix.
      if (!s.themed && theme.index != 0)
        continue;
      gallery_set_theme(engine, theme.index);
      std::vector<int> sizes = s.sizes;
      sizes.push_back(preview);
      for (int size : sizes) {
        // Owns the icons of one row. They are destroyed at the end of each size, which also takes
        // them out of the window before the next row is built.
        std::vector<std::unique_ptr<QObject>> icons;
        for (int i = 0; i < keys.size(); ++i) {
          auto o = gallery_create(engine, QString::fromLatin1(s.component) + " {}");
          auto *item = qobject_cast<QQuickItem *>(o.get());
          if (!item)
            return;
          o->setProperty(s.key_property, keys[i]);
          item->setSize(QSizeF(size, size));
          // Key i covers the columns from i * size up to (i + 1) * size; at 48 px the third key
          // starts at x = 96. The cutting below relies on this.
          item->setPosition(QPointF(i * size, 0));
          // This sets only the visual parent; the unique_ptr remains the owner.
          item->setParentItem(window.contentItem());
          icons.push_back(std::move(o));
        }
        const QImage sheet = gallery_grab(window, size * int(keys.size()), size, theme.background);
        const QString suffix = s.themed ? QStringLiteral("-%1").arg(QLatin1String(theme.name)) : QString();
        if (size == preview) {
          sheet.save(dir.filePath(
              QStringLiteral("sheet-%1-%2%3.png").arg(QLatin1String(s.file_prefix)).arg(size).arg(suffix)));
          continue;
        }
        for (int i = 0; i < keys.size(); ++i)
          sheet.copy(i * size, 0, size, size)
              .save(dir.filePath(QStringLiteral("%1-%2-%3%4.png")
                                     .arg(QLatin1String(s.file_prefix), keys[i])
                                     .arg(size)
                                     .arg(suffix)));
      }
    }
  }

  // The file-icon header of the file dialogs, 200 px wide, in every theme.
  const char *header_kinds[] = {"video", "pdf", "general", "unknown"};
  for (const GalleryTheme &theme : gallery_themes) {
    gallery_set_theme(engine, theme.index);
    for (const char *kind : header_kinds) {
      auto o = gallery_create(
          engine,
          QStringLiteral("FileIconHeader { kind: \"%1\"; text: \"%1 file\" }").arg(QLatin1String(kind)));
      auto *item = qobject_cast<QQuickItem *>(o.get());
      if (!item)
        return;
      item->setParentItem(window.contentItem());
      // The width is fixed at 200 and the height follows the content, rounded up for the grab so
      // that a fractional last row is not cut off.
      item->setSize(QSizeF(200, item->implicitHeight()));
      const QImage img = gallery_grab(window, 200, int(std::ceil(item->implicitHeight())), theme.background);
      img.save(dir.filePath(
          QStringLiteral("file_icon_header-%1-%2.png").arg(QLatin1String(kind), QLatin1String(theme.name))));
    }
  }
}

#pragma once
// A painted item that draws one glyph of the icon artwork, scaled from its view box to the item's size.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "icon_glyphs.h"

namespace yorv::ui {

class VectorGlyph : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Set glyph_set READ glyph_set WRITE set_glyph_set NOTIFY glyph_set_changed)
  Q_PROPERTY(QString key READ key WRITE set_key NOTIFY key_changed)
  Q_PROPERTY(QColor icon_color READ icon_color WRITE set_icon_color NOTIFY icon_color_changed)
  // The glyph the key selects (-1: none, nothing is drawn) and its number of paths.
  Q_PROPERTY(int glyph_index READ glyph_index NOTIFY glyph_index_changed)
  Q_PROPERTY(int path_count READ path_count NOTIFY glyph_index_changed)

public:
  enum Set { FileType, Named, Toolbar };
  Q_ENUM(Set)

  explicit VectorGlyph(QQuickItem *parent = nullptr);

  Set glyph_set() const { return set_; }
  void set_glyph_set(Set s);
  QString key() const { return key_; }
  void set_key(const QString &k);
  QColor icon_color() const { return icon_color_; }
  void set_icon_color(const QColor &c);
  int glyph_index() const { return index_; }
  int path_count() const;

  void paint(QPainter *painter) override;

signals:
  void glyph_set_changed();
  void key_changed();
  void icon_color_changed();
  void glyph_index_changed();

private:
  void reselect();

  Set set_ = FileType;
  QString key_;
  QColor icon_color_ = Qt::black;
  int index_ = -1;
};

// Draws a glyph's paths into a box of the given size (the painter's origin is the box's top left).
void paint_glyph(QPainter *painter, GlyphSet set, const Glyph &glyph, QSizeF size, const QColor &icon_color);

} // namespace yorv::ui

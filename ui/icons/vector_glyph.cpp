/*
 * Draws one icon from the glyph tables as a Qt Quick item. The setters store a property, signal
 * the change and, for the set and the key, look the index up again through reselect; paint then
 * fetches the glyph and leaves the drawing to paint_glyph, which works on any painter.
 */
#include "vector_glyph.h"

#include <QPainter>
#include <QPen>

namespace yorv::ui {
namespace {

// Maps by name, so the two enumerations need not be numbered alike.
GlyphSet to_glyph_set(VectorGlyph::Set s) {
  switch (s) {
  case VectorGlyph::Named:
    return GlyphSet::Named;
  case VectorGlyph::Toolbar:
    return GlyphSet::Toolbar;
  case VectorGlyph::FileType:
    break;
  }
  return GlyphSet::FileType;
}

QColor brush_colour(const GlyphBrush &b, const QColor &icon_color) {
  switch (b.source) {
  case GlyphBrush::IconColor:
    return icon_color;
  case GlyphBrush::Fixed:
    return QColor::fromRgba(b.fixed);
  case GlyphBrush::None:
    break;
  }
  return Qt::transparent;
}

} // namespace

VectorGlyph::VectorGlyph(QQuickItem *parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFlag(ItemHasContents, true);
}

void VectorGlyph::set_glyph_set(Set s) {
  if (s == set_)
    return;
  set_ = s;
  emit glyph_set_changed();
  // An index means something only within its set: "folder" is 3 in Named and 15 in Toolbar.
  reselect();
}

void VectorGlyph::set_key(const QString &k) {
  if (k == key_)
    return;
  key_ = k;
  emit key_changed();
  reselect();
}

void VectorGlyph::set_icon_color(const QColor &c) {
  if (c == icon_color_)
    return;
  icon_color_ = c;
  emit icon_color_changed();
  update();
}

int VectorGlyph::path_count() const {
  const Glyph *g = glyph_at(to_glyph_set(set_), index_);
  return g ? static_cast<int>(g->paths.size()) : 0;
}

void VectorGlyph::reselect() {
  const int i = glyph_index_for_key(to_glyph_set(set_), key_);
  // Going from "pdf" to "doc" keeps index 3 and signals nothing.
  if (i != index_) {
    index_ = i;
    emit glyph_index_changed();
  }
  update();
}

void VectorGlyph::paint(QPainter *painter) {
  const Glyph *g = glyph_at(to_glyph_set(set_), index_);
  if (!g)
    return;
  paint_glyph(painter, to_glyph_set(set_), *g, QSizeF(width(), height()), icon_color_);
}

void paint_glyph(QPainter *painter, GlyphSet set, const Glyph &glyph, QSizeF size, const QColor &icon_color) {
  // True when either side is zero or negative.
  if (size.isEmpty())
    return;
  const qreal vb = glyph_view_box(set);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Strokes scale with the view box, as in SVG.
  painter->scale(size.width() / vb, size.height() / vb);
  for (const GlyphPath &p : glyph.paths) {
    const QColor fill = brush_colour(p.fill, icon_color);
    const QColor stroke = brush_colour(p.stroke, icon_color);
    QPen pen(Qt::NoPen);
    // An alpha of 0 stands for no stroke, whether the brush is None or the icon colour is
    // transparent.
    if (stroke.alpha() > 0 && p.stroke_width > 0) {
      pen = QPen(stroke, p.stroke_width);
      // Qt measures the miter limit from the join point in stroke widths, SVG across the join:
      // this is SVG's limit of 4.
      pen.setMiterLimit(2);
      pen.setJoinStyle(Qt::MiterJoin);
      pen.setCapStyle(set == GlyphSet::Named ? Qt::RoundCap : Qt::FlatCap);
    }
    painter->setPen(pen);
    painter->setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter->drawPath(p.path);
  }
  // Undoes the scale, pen and brush for whatever the caller paints next.
  painter->restore();
}

} // namespace yorv::ui

#pragma once

// One line of a text laid out as a right-to-left paragraph in the application's font: where its characters
// are drawn, for the tests of texts that keep a left-to-right part (a date, an address) in order.

#include <QGuiApplication>
#include <QTextLayout>

namespace yorv::app::test {

class RightToLeftLine {
public:
  explicit RightToLeftLine(const QString &text) : layout_(text, QGuiApplication::font()) {
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout_.setTextOption(option);
    layout_.beginLayout();
    line_ = layout_.createLine();
    line_.setLineWidth(4000);
    layout_.endLayout();
  }
  RightToLeftLine(const RightToLeftLine &) = delete;
  RightToLeftLine &operator=(const RightToLeftLine &) = delete;

  // The x of the cursor before character `at`.
  qreal cursor_x(qsizetype at) const { return line_.cursorToX(static_cast<int>(at)); }

private:
  QTextLayout layout_;
  QTextLine line_;
};

} // namespace yorv::app::test

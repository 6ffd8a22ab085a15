#pragma once
// What every dialog's view object has: whether it is on screen, whether it stays above other windows, and
// the close request of its title bar; and the property form of the view objects (notify only on change).

#include <functional>
#include <utility>

#include <QObject>

namespace yorv::app {

#define YORV_DIALOG_VIEW_PROPERTY(Type, name)                                                                \
public:                                                                                                      \
  Type name() const {                                                                                        \
    return name##_;                                                                                          \
  }                                                                                                          \
  void write_##name(const Type &value) {                                                                     \
    if (name##_ == value)                                                                                    \
      return;                                                                                                \
    name##_ = value;                                                                                         \
    emit name##_changed();                                                                                   \
  }                                                                                                          \
                                                                                                             \
private:                                                                                                     \
  Type name##_

// What every small window has: whether it is on screen, whether it stays above other windows, and the
// close request of its title bar (the window stays until its controller hides it).
class DialogView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown WRITE write_shown NOTIFY shown_changed)
  Q_PROPERTY(bool keep_on_top READ keep_on_top WRITE write_keep_on_top NOTIFY keep_on_top_changed)
  YORV_DIALOG_VIEW_PROPERTY(bool, keep_on_top) = false;

public:
  using QObject::QObject;
  bool shown() const { return shown_; }
  void write_shown(const bool &value) {
    if (shown_ == value)
      return;
    // Still hidden here: what runs first sees the view as every later showing does.
    if (value && before_first_shown_)
      std::exchange(before_first_shown_, nullptr)();
    shown_ = value;
    emit shown_changed();
  }
  // Runs `fn` once, just before the view is first shown (its window is made there); null clears it.
  void before_first_shown(std::function<void()> fn) { before_first_shown_ = std::move(fn); }
  // Asks the host to bring the window to the front.
  void request_raise() { emit raise_requested(); }

signals:
  void shown_changed();
  void keep_on_top_changed();
  void raise_requested();
  void close_requested();

private:
  bool shown_ = false;
  std::function<void()> before_first_shown_;
};

} // namespace yorv::app

#pragma once
// The program's modal boxes, titled "Yorv Download". While one is on screen a per-thread flag
// is set, so that the timers that fire inside its event loop leave the window alone.

#include <string>

namespace yorv::app {

void show_message_box(const std::string &text);
// Yes and No; true only for Yes.
bool ask_yes_no(const std::string &text);
// Yes and No under a title of its own; true only for Yes.
bool ask_yes_no_titled(const std::string &title, const std::string &text);
// OK and Cancel under a title of its own; true only for OK.
bool ask_ok_cancel(const std::string &title, const std::string &text);

bool message_box_open();

// Sets the flag for its lifetime and puts the earlier value back (for other native dialogs).
class ModalScope {
public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope &) = delete;
  ModalScope &operator=(const ModalScope &) = delete;

private:
  bool before_;
};

} // namespace yorv::app

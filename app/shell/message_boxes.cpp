/*
 * Runs the program's modal boxes and turns the button pressed into a plain result. The public
 * functions differ only in title, icon and buttons; run_box does the rest: it raises the
 * per-thread flag, translates the captions, fixes the layout and blocks in the box's own event
 * loop until an answer comes.
 */
#include "message_boxes.h"

#include <utility>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "i18n.h"

namespace yorv::app {

namespace {
thread_local bool modal_open = false;

// The buttons' captions in the program's language, not the toolkit's.
void name_buttons(QMessageBox &box) {
  const std::pair<QMessageBox::StandardButton, const char *> names[] = {{QMessageBox::Ok, "OK"},
                                                                        {QMessageBox::Cancel, "Cancel"},
                                                                        {QMessageBox::Yes, "Yes"},
                                                                        {QMessageBox::No, "No"}};
  // A box returns null for a standard button it was not given, so one table serves every set of
  // buttons.
  for (const auto &[which, name] : names)
    if (QAbstractButton *b = box.button(which))
      b->setText(QString::fromStdString(tr(name)));
}

int run_box(QMessageBox::Icon icon, const QString &title, const std::string &text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  // Declared before the box, so it is destroyed after it: the flag stays set until the box is
  // gone.
  ModalScope scope;
  QMessageBox box(icon, title, QString::fromStdString(text), buttons);
  box.setDefaultButton(default_button);
  name_buttons(box);
  // As the windows do in Arabic: nothing mirrors, and the text keeps to the left edge while its lines
  // read right to left.
  box.setLayoutDirection(Qt::LeftToRight);
  if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
    label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  return box.exec();
}
} // namespace

// Keeping the earlier value lets scopes nest: an inner one ends by restoring true, and only the
// outermost puts back false.
ModalScope::ModalScope() : before_(modal_open) {
  modal_open = true;
}

ModalScope::~ModalScope() {
  modal_open = before_;
}

bool message_box_open() {
  return modal_open;
}

void show_message_box(const std::string &text) {
  run_box(QMessageBox::Information, QStringLiteral("Yorv Download"), text, QMessageBox::Ok, QMessageBox::Ok);
}

// No is the default button, so pressing Enter straight away gives false.
bool ask_yes_no(const std::string &text) {
  return run_box(QMessageBox::Information, QStringLiteral("Yorv Download"), text,
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool ask_yes_no_titled(const std::string &title, const std::string &text) {
  return run_box(QMessageBox::Question, QString::fromStdString(title), text,
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool ask_ok_cancel(const std::string &title, const std::string &text) {
  return run_box(QMessageBox::Information, QString::fromStdString(title), text,
                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace yorv::app

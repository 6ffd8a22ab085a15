#include "message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "i18n.h"

namespace yorv::app {

namespace {
thread_local bool modal_open = false;

int run_box(const QString &title, const std::string &text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton default_button) {
  ModalScope scope;
  QMessageBox box(QMessageBox::Information, title, QString::fromStdString(text), buttons);
  box.setDefaultButton(default_button);
  return box.exec();
}
} // namespace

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
  run_box(QStringLiteral("Yorv Download"), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool ask_yes_no(const std::string &text) {
  return run_box(QStringLiteral("Yorv Download"), text, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No) == QMessageBox::Yes;
}

bool ask_yes_no_titled(const std::string &title, const std::string &text) {
  ModalScope scope;
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.button(QMessageBox::Yes)->setText(QString::fromStdString(tr("Yes")));
  box.button(QMessageBox::No)->setText(QString::fromStdString(tr("No")));
  return box.exec() == QMessageBox::Yes;
}

bool ask_ok_cancel(const std::string &title, const std::string &text) {
  return run_box(QString::fromStdString(title), text, QMessageBox::Ok | QMessageBox::Cancel,
                 QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace yorv::app

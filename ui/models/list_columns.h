#pragma once

// The download list's optional columns and its sort keys. The Last Try Date column is `last`
// for visibility and `date` as a sort key.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace yorv::ui {

class VisibleColumns {
  Q_GADGET
  QML_VALUE_TYPE(visible_columns)
  Q_PROPERTY(bool added MEMBER added)
  Q_PROPERTY(bool desc MEMBER desc)
  Q_PROPERTY(bool eta MEMBER eta)
  Q_PROPERTY(bool last MEMBER last)
  Q_PROPERTY(bool parent_page MEMBER parent)
  Q_PROPERTY(bool q MEMBER q)
  Q_PROPERTY(bool referer MEMBER referer)
  Q_PROPERTY(bool saveto MEMBER saveto)
  Q_PROPERTY(bool size MEMBER size)
  Q_PROPERTY(bool speed MEMBER speed)
  Q_PROPERTY(bool status MEMBER status)

public:
  bool added = false;
  bool desc = false;
  bool eta = false;
  bool last = false;
  bool parent = false;
  bool q = false;
  bool referer = false;
  bool saveto = false;
  bool size = false;
  bool speed = false;
  bool status = false;

  friend bool operator==(const VisibleColumns &, const VisibleColumns &) = default;
};

struct SortChoice {
  QString key;
  QString label;
};

// A flag is set exactly when its key occurs in `keys` (exact, case-sensitive).
VisibleColumns visible_columns_from_keys(const QStringList &keys);

// The eleven entries of the "Arrange files" menu in their fixed order, labels in the language
// (0 English, 1 Arabic, any other English).
std::vector<SortChoice> sort_choices(int language);

// The same for the markup.
class ListColumns : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;
  Q_INVOKABLE yorv::ui::VisibleColumns visible_columns_from_keys(const QStringList &keys) const;
  // Each entry is a map with `key` and `label`.
  Q_INVOKABLE QVariantList sort_choices(int language) const;
};

} // namespace yorv::ui

#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;

namespace kivo {

// A header row that shows or hides its body.
class CollapsibleSection final : public QWidget {
  Q_OBJECT

 public:
  CollapsibleSection(const QString& title, QWidget* body, bool expanded = false,
                     QWidget* parent = nullptr);
  bool isExpanded() const;
  void setExpanded(bool expanded);
  QAbstractButton* header() const { return _header; }

 signals:
  void expandedChanged(bool expanded);

 private:
  QAbstractButton* _header;
  QWidget* _body;
};

}  // namespace kivo

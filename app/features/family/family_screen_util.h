#pragma once

// Small helpers the family page's files share.

#include <QCoro/QCoroTask>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace kivo {

class Container;

// The page's scrolling column inside `content`: page padding and 14 px gaps.
QVBoxLayout* pageColumn(QWidget* content);

// The tag of the family pages' log lines.
inline constexpr const char* kFamilyLogTag = "FAMILY";

// Invalidates familyProvider, then subscriptionProvider.
void refreshFamily(Container& container);

}  // namespace kivo

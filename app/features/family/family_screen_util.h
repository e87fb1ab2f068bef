#pragma once

// Small helpers the family page's files share.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

class QVBoxLayout;
class QWidget;

namespace kivo {

class Container;

// The page's scrolling column inside `content`: page padding and 14 px gaps.
QVBoxLayout* pageColumn(QWidget* content);

// The failure's text as the user sees it (an ApiException's message, the HTTP client's error),
// also written to the log.
QString describeFailure(const std::exception_ptr& error, const char* step);

// Invalidates familyProvider, then subscriptionProvider.
void refreshFamily(Container& container);

}  // namespace kivo

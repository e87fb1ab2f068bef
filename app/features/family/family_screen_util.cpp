#include "app/features/family/family_screen_util.h"

#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "app/core/diagnostics/log_store.h"
#include "app/core/providers.h"
#include "app/core/theme/app_theme.h"

namespace kivo {

namespace {

constexpr const char* kLogTag = "FAMILY";

}  // namespace

QVBoxLayout* pageColumn(QWidget* content) {
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  column->setSpacing(14);
  return column;
}

QString describeFailure(const std::exception_ptr& error, const char* step) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = QStringLiteral("Неизвестная ошибка");
  }
  LogStore::i().add(std::string(step) + " failed: " + text.toStdString(), kLogTag);
  return text;
}

void refreshFamily(Container& container) {
  container.invalidate(familyProvider);
  container.invalidate(subscriptionProvider);
}

}  // namespace kivo

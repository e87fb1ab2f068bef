/*
 * Places the default protected storage in a file named session.bin, in the same folder as the
 * preferences file.
 */
#include "app/core/auth/protected_storage.h"

#include <QFileInfo>

#include "app/core/state/preferences_store.h"

namespace kivo {

std::shared_ptr<ProtectedStorage> ProtectedStorage::createDefault() {
  return createAt(QFileInfo(PreferencesStore::defaultFilePath()).absolutePath() +
                  QStringLiteral("/session.bin"));
}

}  // namespace kivo

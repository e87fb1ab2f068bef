/*
 * Builds one time-stamped line and appends it to diag.log. The line is dropped when the data
 * folder or the file could not be made private.
 */
#include "host/diag/diag_log.h"

#include <cstdio>
#include <string>

#include "host/diag/data_directory.h"
#include "host/os/file_io.h"
#include "host/os/local_time.h"

namespace kivo {

void WriteDiagLog(std::string_view message) {
  const std::optional<std::wstring> path = WritableDataFilePath(L"diag.log");
  if (!path) return;
  os::LocalTime now = os::CurrentClock().Now();
  char prefix[32];
  // Each field is zero-padded, so 9:05:03 and 7 ms print as "09:05:03.007 ".
  std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d ", now.hour, now.minute, now.second,
                now.millisecond);
  std::string line = prefix;
  line.append(message);
  line += "\r\n";
  (void)os::CurrentFiles().AppendLine(*path, line);
}

}  // namespace kivo

/*
 * Holds the one override table behind Overrides and the scoped installer that fills it. The
 * constructor copies the whole table first and replaces only the members given as non-null; the
 * destructor restores that copy, so overrides nest when they are destroyed in reverse order.
 */
#include "host/os/os.h"

namespace kivo::os {
namespace {

Os& Table() {
  static Os table;
  return table;
}

template <class T>
void Replace(T*& slot, T* replacement) {
  if (replacement != nullptr) slot = replacement;
}

}  // namespace

const Os& Overrides() { return Table(); }

ScopedOsOverride::ScopedOsOverride(const Os& replacement) : previous_(Table()) {
  Os& t = Table();
  Replace(t.env, replacement.env);
  Replace(t.clock, replacement.clock);
  Replace(t.files, replacement.files);
  Replace(t.pipes, replacement.pipes);
  Replace(t.libraries, replacement.libraries);
  Replace(t.processes, replacement.processes);
  Replace(t.services, replacement.services);
  Replace(t.routing, replacement.routing);
  Replace(t.commands, replacement.commands);
  Replace(t.security, replacement.security);
}

ScopedOsOverride::~ScopedOsOverride() { Table() = previous_; }

}  // namespace kivo::os

#pragma once

namespace kivo {

// The module's end: the tray's poll stops, every request in flight is aborted and every network
// thread ends before the process's static destruction, so nothing is left starting a connection
// while the process tears down. Runs on the application's way out (the tray's "Выход", the
// window's close); a host that ends a run of the module without quitting (tests) calls it after
// the module's view is gone. A later start of the module works as usual.
void endModule();

}  // namespace kivo

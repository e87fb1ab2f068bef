#include "host/os/commands.h"

namespace kivo::os {

Commands& CurrentCommands() { return Pick(Overrides().commands, &PlatformCommands); }

}  // namespace kivo::os

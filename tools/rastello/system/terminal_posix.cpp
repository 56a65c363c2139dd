/*
 * Asks isatty whether standard error is connected to a terminal.
 */
#include <unistd.h>

#include "system/terminal.h"

namespace rastello::sys {

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace rastello::sys

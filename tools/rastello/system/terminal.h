// Whether the tool's messages go to a person: a terminal or a console window.
#pragma once

namespace rastello::sys {

// True when stderr is a terminal that shows the progress bar (on Windows a
// console, which is then set to understand the bar's line-clearing sequence).
bool ErrorStreamIsTerminal();

}  // namespace rastello::sys

// The tool's entry point behind each system's own: arguments as UTF-8 strings.
#pragma once

namespace rastello {

int Main(int argc, char** argv);

}  // namespace rastello

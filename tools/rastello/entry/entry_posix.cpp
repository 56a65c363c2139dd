// The command line arrives as the bytes the shell passed, UTF-8 on any current
// system: handed on as it is.
#include "entry/main.h"

int main(int argc, char** argv) { return rastello::Main(argc, argv); }

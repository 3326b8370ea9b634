#pragma once
// The program's entry point, apart from the setup's types, so the process
// entry compiles without the shell's headers.

namespace tallyvine::lib {

// The start-up sequence: the process entry calls this and returns its value.
int run(int argc, char** argv);

}  // namespace tallyvine::lib

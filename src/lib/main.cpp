#include <tallyvine/lib/run.hpp>

int main(int argc, char** argv) { return tallyvine::lib::run(argc, argv); }

#include <tallyvine/lib/setup.hpp>

int main(int argc, char** argv) { return tallyvine::lib::run(argc, argv); }

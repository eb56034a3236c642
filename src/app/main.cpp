// Process entry of the engine: `virelle [GAME_DIR] [-switch [value]]...`.
#include <string>
#include <vector>

#include "app/Startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return virelle::RunVirelle(args);
}

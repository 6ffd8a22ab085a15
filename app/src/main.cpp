#include <cstdio>

#include "version.h"

int main() {
  std::printf("%s %s\n", yorv::engine::app_name, yorv::engine::app_version);
  return 0;
}

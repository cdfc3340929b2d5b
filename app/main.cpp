#include <cstdio>

int main() {
  std::puts("ballgame");
  return 0;
}

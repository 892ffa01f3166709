// A stand-in for the running program in the updater's Windows tests: it writes one byte to its
// standard output once it runs, then waits until its standard input closes.
#include <windows.h>

int main() {
  DWORD count = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "r", 1, &count, nullptr);
  char byte = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
  }
  return 0;
}

// Builds frontend/bible/ from the raw sources:
//   tovanel-databuild <sources dir> <bible output dir>
// Every file is written whole; the same sources give the same bytes.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "databuild.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <sources dir> <bible output dir>\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  try {
    tovanel::databuild::BuildAll(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "data build failed: %s\n", e.what());
    return 1;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("data build: wrote %s in %.1f s\n", argv[2], ms.count() / 1000.0);
  return 0;
}

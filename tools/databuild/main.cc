// Builds frontend/bible/ from the raw sources:
//   tovanel-databuild <sources dir> <checked tables dir> <bible output dir>
// Every file is written whole; the same sources give the same bytes.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "databuild.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <sources dir> <checked tables dir> <bible output dir>\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  try {
    tovanel::databuild::BuildAll({.sources = argv[1], .checked = argv[2]}, argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "data build failed: %s\n", e.what());
    return 1;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("data build: wrote %s in %.1f s\n", argv[3], ms.count() / 1000.0);
  return 0;
}

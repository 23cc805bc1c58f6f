// Runs the desktop program's update checks without its window, against a
// release server and key given on the command line:
//
//   update_check ENDPOINT PUBLIC_KEY RUNNING_VERSION CA_FILE [CHECKS [INTERVAL_MS]]
//
// The checks find the bundle from this program's own path, as the program
// does, and print the updater's lines on standard error. Prints the number
// of checks that ran on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "updater/updater.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::fprintf(stderr, "usage: %s ENDPOINT PUBLIC_KEY RUNNING_VERSION CA_FILE [CHECKS [INTERVAL_MS]]\n", argv[0]);
    return 2;
  }
  tovanel::shell::UpdaterSettings settings;
  settings.endpoint = argv[1];
  settings.public_key = argv[2];
  settings.running_version = argv[3];
  settings.ca_file = argv[4];
  const int checks = argc > 5 ? std::atoi(argv[5]) : 1;
  if (argc > 6) settings.interval = std::chrono::milliseconds(std::atoi(argv[6]));
  std::printf("%d\n", tovanel::shell::RunChecks(settings, stderr, checks));
  return 0;
}

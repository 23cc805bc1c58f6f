// tovanel-cli: the Bible text on the command line, on the same core as the
// page. `tovanel-cli <command> [--bible DIR] ...`; each command lives in a
// file of its own.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace {

struct Entry {
  std::string_view name;
  std::string_view usage;
  tovanel::cli::Command run;
};

constexpr Entry kCommands[] = {
    {"map", "map <translation> <ref> [<other translation>]", tovanel::cli::MapCommand},
    {"read", "read <translation> <book> <chapter>[:<verse>] [--json]", tovanel::cli::ReadCommand},
    {"search", "search [--translation ID] [--sort relevance|canonical] [--limit N] [--offset N] QUERY",
     tovanel::cli::SearchCommand},
};

int Usage() {
  std::cerr << "usage: tovanel-cli [--bible DIR] <command> ...\n";
  for (const Entry& e : kCommands) std::cerr << "  tovanel-cli " << e.usage << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path bible = TOVANEL_DEFAULT_BIBLE_DIR;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--bible") {
      if (++i == argc) return Usage();
      bible = argv[i];
    } else {
      args.emplace_back(arg);
    }
  }
  if (args.empty()) return Usage();
  for (const Entry& e : kCommands) {
    if (args[0] == e.name) {
      return e.run({bible, std::span<const std::string>(args).subspan(1), std::cout, std::cerr});
    }
  }
  std::cerr << "tovanel-cli: no command " << args[0] << "\n";
  return Usage();
}

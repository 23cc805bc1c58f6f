#ifndef TOVANEL_TOOLS_CLI_COMMAND_H_
#define TOVANEL_TOOLS_CLI_COMMAND_H_

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

namespace tovanel::cli {

// What every subcommand is given: the Bible data folder (frontend/bible by
// default, --bible DIR), its own arguments, and where to write.
struct Invocation {
  std::filesystem::path bible;
  std::span<const std::string> args;
  std::ostream& out;
  std::ostream& err;
};

// A subcommand answers the process's exit status: 0 done, 1 failed (with
// a sentence on err), 2 misused (with its usage on err).
using Command = int (*)(const Invocation&);

int MapCommand(const Invocation& call);
int ReadCommand(const Invocation& call);
int SearchCommand(const Invocation& call);

}  // namespace tovanel::cli

#endif  // TOVANEL_TOOLS_CLI_COMMAND_H_

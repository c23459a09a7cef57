// brindel-publish: writes a distribution folder for the launcher from a
// survey package folder, its version, the launcher version and the game data;
// makes the key pair that signs it, signs it again before it expires, and
// checks a served distribution as the launchers meet it.
#include <cstdio>
#include <ctime>
#include <exception>

#include "check_command.h"
#include "command_line.h"
#include "commands.h"
#include "utc_time_zone.h"

namespace {

constexpr char kProgram[] = "brindel-publish";
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  publish::use_utc_time_zone();
  const publish::Command command = publish::parse_command_line(argc, argv);
  switch (command.kind) {
    case publish::Command::Kind::kHelp:
      std::fputs(command.text.c_str(), stdout);
      return 0;
    case publish::Command::Kind::kUsageError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, command.text.c_str(), kProgram);
      return kExitUsage;
    default:
      break;
  }
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  try {
    if (command.kind == publish::Command::Kind::kCheck) {
      return check::run_check(command, now);
    }
    if (command.kind == publish::Command::Kind::kKeygen) {
      publish::run_keygen(command);
    } else if (command.kind == publish::Command::Kind::kResign) {
      publish::run_resign(command, now);
    } else {
      publish::run_publish(command, now);
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
    return kExitRefused;
  }
}

// The publishing tool's command line.
//
// Contract: parse_command_line reads the arguments into a Command and never
// throws or exits. Without a subcommand the tool publishes, and every
// publishing option must be given (--secret-key, --serial, --valid-days,
// --rollout and --compression, "deflate" unless given, are optional);
// "keygen", "resign" and "check" take only their own options.
// "check" needs --server and at least one --public-key; --mirror and
// --public-key may be given several times, and keep every value in order.
// Every other option takes its value as the next argument or after "=";
// given twice, the last one counts. -h or --help, for the tool or for a
// subcommand, gives kHelp with that help text. A wrong command line gives
// kUsageError with a one-line reason. Values are not checked here beyond being present: numbers,
// files and folders are the commands' inputs.
#ifndef BRINDEL_TOOLS_PUBLISH_COMMAND_LINE_H_
#define BRINDEL_TOOLS_PUBLISH_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

namespace publish {

struct Command {
  enum class Kind { kPublish, kKeygen, kResign, kCheck, kHelp, kUsageError };
  Kind kind = Kind::kUsageError;
  // The help text for kHelp, the reason for kUsageError.
  std::string text;

  std::string package;
  std::string package_version;
  std::string launcher_version;
  std::string game_data;
  std::string output;
  std::optional<std::string> secret_key;
  std::string public_key;
  std::optional<std::string> serial;
  std::optional<std::string> valid_days;
  // Publishing and "resign": the share of the installations of the replaced
  // version that the publication reaches, in per cent.
  std::optional<std::string> rollout;
  std::string compression = "deflate";
  // Earlier distribution folders to write patches from, in the order given.
  std::vector<std::string> previous;

  // "check": the server's address, its mirrors, the public key files a
  // launcher trusts, and whether to answer in JSON.
  std::string server;
  std::vector<std::string> mirrors;
  std::vector<std::string> public_keys;
  bool json = false;
};

Command parse_command_line(int argc, const char* const* argv);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_COMMAND_LINE_H_

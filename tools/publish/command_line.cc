/*
 * Turns the program's arguments into one Command: publishing when no subcommand is named, else
 * keygen, resign or check, or a help text or a usage error. Parser declares the options with CLI11
 * and binds them to fields of the Command or, where a missing option must differ from an empty
 * one, to strings of its own. parse_command_line runs the parse, then makes the checks that CLI11
 * is not asked to make, misplaced options first and missing ones second, and last copies Parser's
 * strings into the Command.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <utility>
#include <vector>

#include "check_status.h"
#include "distribution_names.h"
#include "manifest_writer.h"
#include "patch_writer.h"

namespace publish {
namespace {

constexpr char kProgram[] = "brindel-publish";

std::string quoted(const char* name) {
  return std::string("\"") + name + "\"";
}

// Shared by the footers of publishing, keygen and resign; check gives its statuses another meaning
// and so writes its own paragraph.
constexpr char kExitStatus[] =
    "Exit status: 0 when all files are written, 1 when an input is refused or a\n"
    "file cannot be written, 2 for a wrong command line.\n";

// The file names come from the launcher's constants, so the help follows a renamed file. The line
// breaks are set by hand around them, so a longer name also needs the breaks looked at.
std::string publish_description() {
  return std::string(
             "Writes the files that the launcher fetches into the distribution folder\nDIR: ") +
         launcher::kServerLauncherVersion + ", " + launcher::kServerPackageVersion + ",\n" +
         launcher::kServerPackageArchive + ", its index " + launcher::kServerPackageIndex + ",\n" +
         launcher::kServerSharewareArchive + " and, with --secret-key, the signed manifest\n" +
         launcher::kServerManifest +
         ", written last.\nCopy that folder's content to the server folder that SERVER_BASE_URL "
         "names.";
}

std::string publish_footer() {
  return std::string(
             "The same inputs give byte-identical files in any time zone (with --secret-key,\n"
             "all but the manifest, whose expiry follows the clock). Each file is replaced in\n"
             "one step, so a web server serving DIR never hands out a half-written file.\n"
             "Each subcommand explains itself: ") +
         kProgram + " keygen --help,\n" + kProgram + " resign --help, " + kProgram +
         " check --help\n(whose exit statuses are its own).\n\n" + kExitStatus;
}

std::string keygen_footer() {
  return std::string(
             "The secret key file is readable by its owner only: keep it off the server, and\n"
             "keep a copy of it somewhere safe. The public key, printed on standard output,\n"
             "is what the launcher's build takes (BRINDEL_PUBLIC_KEYS). Neither file may\n"
             "exist yet.\n\n") +
         kExitStatus;
}

std::string resign_footer() {
  return std::string(
             "Writes the package index anew from the package archive in the distribution\n"
             "folder, hashes the files there as they are now and writes a new manifest with\n"
             "the next serial and a new expiry: before the manifest expires, or after a\n"
             "file in the folder was replaced. The manifest's rollout stays as it was\n"
             "unless --rollout changes it.\n\n") +
         kExitStatus;
}

// The days, the seconds and the exit statuses are taken from check_status.h, so that a change
// there reaches this text too; with the present values it reads "a warning within 14 days of it"
// and "more than 300 s".
std::string check_footer() {
  return std::string(
             "Fetches the distribution from the server as a launcher built with the given\n"
             "public keys fetches it (the same requests: no Accept-Encoding, no redirect\n"
             "followed) and prints one line per finding, what a participant's launcher\n"
             "would meet and what to do about it: the manifest (a trusted key's signature,\n"
             "the serial, the expiry, a warning within ") +
         std::to_string(check::kExpiryWarningDays) +
         " days of it, and its rollout),\n"
         "every file against its manifest line, the package index against the\n"
         "archive, Range and If-Range on the archive, Content-Encoding and redirects on\n"
         "every file, caching headers that let a cache keep the manifest, the version\n"
         "files or the index for more than " +
         std::to_string(check::kLongestCacheSeconds) +
         " s (a warning), and every mirror against the\n"
         "server (its serial and files). With --json, one object of the shape the\n"
         "README documents. Run it after every publish and daily.\n\n"
         "Exit status: " +
         std::to_string(check::kExitHealthy) + " when every launcher would succeed, " +
         std::to_string(check::kExitFailing) +
         " when some would\nfail (or when an address or a key file cannot be used), " +
         std::to_string(check::kExitWarnings) +
         " when there are\nwarnings only, 2 for a wrong command line.\n";
}

std::string publish_rollout_help() {
  return "the share of the installations, in per cent (0\n"
         "to 100), that take this package at once when\n"
         "they have the version it replaces (the one in\n"
         "DIR); the others keep theirs until \"resign\n"
         "--rollout\" widens the share. Default 100: all.\n"
         "First installations and -f always take it.";
}

// Differs from the publishing text because leaving the option out means something else: publishing
// then takes 100, while resign keeps the share that the manifest has.
std::string resign_rollout_help() {
  return "widens, narrows or stops (0) the rollout that\n"
         "the manifest in DIR carries, in per cent; 100\n"
         "ends it: every installation takes the package.\n"
         "Without it, the manifest's rollout stays.";
}

std::string valid_days_help() {
  return "days until the manifest expires (default " + std::to_string(kDefaultValidDays) +
         ",\nat most " + std::to_string(kMaxValidDays) +
         "). Launchers refuse an expired\nmanifest: sign again with \"resign\" before.";
}

// The options of one command that must be given, with their names.
using Required = std::vector<std::pair<CLI::Option*, const char*>>;

// Gives the message for the first option in the list that did not occur, or an empty string when
// all did. An empty command line, for example, is answered with "the option --package is
// missing.", as --package heads the publishing list. CLI11's own required() would not do for the
// publishing options: they sit on the main app, whose requirements are checked even when a
// subcommand is given, so every keygen call would be refused.
std::string first_missing(const Required& required) {
  for (const auto& [option, name] : required) {
    if (option->count() == 0) {
      return std::string("the option ") + name + " is missing.";
    }
  }
  return "";
}

// Holds the CLI11 app together with the variables its options write to. The options keep
// references to the Command given to the constructor and to the strings below, so both must stay
// in place until the parse is over.
struct Parser {
  CLI::App app{publish_description(), kProgram};
  CLI::App* keygen = nullptr;
  CLI::App* resign = nullptr;
  CLI::App* check = nullptr;
  // One list for each command, tested only after the parse and only for the command that was
  // chosen. The pointers belong to app and live as long as it does.
  Required publish_required;
  Required keygen_required;
  Required resign_required;
  Required check_required;
  // One string serves the option of the same name in several commands: --secret-key of publishing,
  // keygen and resign all write here. That works because one command runs at a time and
  // misplaced_option refuses a mixture.
  std::string secret_key;
  std::string serial;
  std::string valid_days;
  std::string rollout;
  // The optional options, to tell "not given" from "given empty".
  std::vector<CLI::Option*> secret_key_options;
  std::vector<CLI::Option*> serial_options;
  std::vector<CLI::Option*> valid_days_options;
  std::vector<CLI::Option*> rollout_options;

  explicit Parser(Command& command) {
    // Must come before the options and subcommands are added, as CLI11 copies these defaults into
    // each when it is made. With TakeLast, "--output a --output b" means b, where CLI11 would
    // otherwise refuse the repeat.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // None or one: no subcommand means publishing, and two in one call are a parse error.
    app.require_subcommand(0, 1);
    add_publish_options(command);
    add_keygen(command);
    add_resign(command);
    add_check(command);
    // Last: a subcommand starts with a copy of the footer set before it.
    app.footer(publish_footer());
  }

  // These go on the main app and not on a subcommand, so that publishing needs no word of its own.
  // It also makes CLI11 accept them ahead of a subcommand, which misplaced_option has to catch.
  void add_publish_options(Command& command) {
    publish_required = {
        {app.add_option("--package", command.package,
                        "the survey package folder: it must hold the\ngame client " +
                            quoted(launcher::kClientProgram) + ". All of it is\npacked under \"" +
                            launcher::kPackageFolder + "/\", with an " +
                            quoted(launcher::kGameDataFolder) +
                            " folder\nadded when missing. Plain files and folders only.")
             ->option_text("DIR"),
         "--package"},
        {app.add_option("--package-version", command.package_version,
                        "the package version, one line. Written into\n" +
                            std::string(launcher::kServerPackageVersion) + " and\n" +
                            launcher::kPackageFolder + "/" + launcher::kVersionFileName +
                            "; launchers whose installed\nversion differs download the "
                            "package again.")
             ->option_text("TEXT"),
         "--package-version"},
        {app.add_option("--launcher-version", command.launcher_version,
                        "the launcher version number that launchers\nmust have (a launcher "
                        "with another number asks\nits user to get a new one); 3 for this "
                        "launcher.")
             ->option_text("N"),
         "--launcher-version"},
        {app.add_option("--game-data", command.game_data,
                        "the game data file, packed as\n" +
                            std::string(launcher::kSharewareFolder) + "/" +
                            launcher::kGameDataFolder + "/" + launcher::kGameDataFileName +
                            "\nin " + launcher::kServerSharewareArchive + ".")
             ->option_text("FILE"),
         "--game-data"},
        {app.add_option("--output", command.output,
                        "the distribution folder to write (made when\nmissing).")
             ->option_text("DIR"),
         "--output"},
    };
    // Kept out of publish_required, since publishing without a key is allowed. The pointer is
    // remembered so that given() can later see whether the option occurred.
    secret_key_options.push_back(app.add_option("--secret-key", secret_key,
                                                "the secret key file that \"keygen\" wrote: signs\n"
                                                "the files with a manifest. Without it they are\n"
                                                "published unsigned.")
                                     ->option_text("FILE"));
    serial_options.push_back(app.add_option("--serial", serial,
                                            "the manifest's serial number (default: the\n"
                                            "serial of the manifest in DIR plus one, or 1).\n"
                                            "Launchers refuse a serial below one they\naccepted.")
                                 ->option_text("N"));
    valid_days_options.push_back(
        app.add_option("--valid-days", valid_days, valid_days_help())->option_text("N"));
    rollout_options.push_back(
        app.add_option("--rollout", rollout, publish_rollout_help())->option_text("PERCENT"));
    // Bound straight to the Command, so without the option the field keeps the value that Command
    // starts with.
    app.add_option("--compression", command.compression,
                   "how the package archive's entries are\ncompressed: deflate (the default, "
                   "read by every\nlauncher) or zstd (smaller; only for launchers\nthat read "
                   "it: publish it with their\n--launcher-version).")
        ->option_text("deflate|zstd");
    // TakeAll replaces the app's TakeLast for this option, so that repeats add up in the order
    // given; that order carries meaning, the most recent distribution first.
    app.add_option("--previous", command.previous,
                   "the distribution folder of an earlier publication\n(a copy kept elsewhere "
                   "than DIR): entries changed\nsince get patches from it in " +
                       quoted(launcher::kServerPackagePatches) + ".\nMay be given up to " +
                       std::to_string(kMostPreviousDistributions) +
                       " times, the most recent first.\nLaunchers that read no patches refuse "
                       "their\nindex: publish them with a launcher that does,\nunder a new "
                       "--launcher-version.")
        ->option_text("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }

  void add_keygen(Command& command) {
    keygen = app.add_subcommand("keygen", "Makes a new key pair for signing.");
    keygen->footer(keygen_footer());
    secret_key_options.push_back(
        keygen->add_option("--secret-key", secret_key, "where to write the secret key.")
            ->option_text("FILE"));
    // back() is the --secret-key option pushed just above. Another push between the two statements
    // would put the wrong option under this name.
    keygen_required = {
        {secret_key_options.back(), "--secret-key"},
        {keygen
             ->add_option("--public-key", command.public_key,
                          "where to write the public key, one line.")
             ->option_text("FILE"),
         "--public-key"},
    };
  }

  void add_resign(Command& command) {
    resign = app.add_subcommand("resign", "Signs a distribution folder again.");
    resign->footer(resign_footer());
    secret_key_options.push_back(
        resign->add_option("--secret-key", secret_key, "the secret key file.")
            ->option_text("FILE"));
    // As in add_keygen, back() must still be resign's own --secret-key here. --valid-days and
    // --rollout stay out of the list because leaving them out is allowed.
    resign_required = {
        {secret_key_options.back(), "--secret-key"},
        {resign->add_option("--output", command.output, "the distribution folder to sign.")
             ->option_text("DIR"),
         "--output"},
    };
    valid_days_options.push_back(
        resign->add_option("--valid-days", valid_days, valid_days_help())->option_text("N"));
    rollout_options.push_back(
        resign->add_option("--rollout", rollout, resign_rollout_help())->option_text("PERCENT"));
  }

  void add_check(Command& command) {
    check = app.add_subcommand("check", "Checks a served distribution as launchers fetch it.");
    check->footer(check_footer());
    // At least one --public-key must be given, and TakeAll keeps each of them, so that a launcher
    // trusting several keys can be imitated.
    check_required = {
        {check
             ->add_option("--server", command.server,
                          "the server folder's address, as the launcher's\nSERVER_BASE_URL "
                          "(http:// or https://).")
             ->option_text("URL"),
         "--server"},
        {check
             ->add_option("--public-key", command.public_keys,
                          "a public key file as \"keygen\" writes it: a key\nthe launchers "
                          "trust. Give one for each key\nin BRINDEL_PUBLIC_KEYS.")
             ->option_text("FILE")
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll),
         "--public-key"},
    };
    // Not in check_required: a distribution without mirrors can be checked too.
    check
        ->add_option("--mirror", command.mirrors,
                     "the address of a copy of the server folder, as in\nBRINDEL_MIRRORS; "
                     "may be given several times.")
        ->option_text("URL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    check->add_flag("--json", command.json,
                    "one JSON object on standard output instead of\nlines, for scripts and "
                    "monitoring.");
  }

  // Returns the shared string when one of the options bound to it occurred, else nullopt. For
  // "resign --rollout 0" publishing's option has count 0 and resign's has 1, so the result is "0";
  // without --rollout it is nullopt, which the caller can tell from an empty value.
  static std::optional<std::string> given(const std::vector<CLI::Option*>& options,
                                          const std::string& value) {
    for (const CLI::Option* option : options) {
      if (option->count() > 0)
        return value;
    }
    return std::nullopt;
  }

  // The publishing options given alongside a subcommand; empty when none.
  std::string misplaced_option(const CLI::App& subcommand) const {
    // Only the main app's options are looked at, since those of the subcommand belong to it.
    // "--serial 5 keygen" gives: the option --serial is not for "keygen". Without this test the
    // value would be dropped unnoticed or, for a name both have, such as --secret-key, meet the
    // subcommand's in the same variable.
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0 && option->get_name() != "--help") {
        return "the option " + option->get_name() + " is not for \"" + subcommand.get_name() +
               "\".";
      }
    }
    return "";
  }
};

// Starts from a fresh Command, so that fields filled before the parse failed do not travel with
// the error.
Command usage_error(std::string reason) {
  Command command;
  command.kind = Command::Kind::kUsageError;
  command.text = std::move(reason);
  return command;
}

}  // namespace

// Does not let CLI11's parse errors out: a wrong command line comes back as kUsageError with the
// reason in text, and a request for help as kHelp with the help in text. The other fields matter
// only for the remaining kinds.
Command parse_command_line(int argc, const char* const* argv) {
  Command command;
  // Parser writes into command during the parse, so command is declared first and outlives it.
  Parser parser(command);
  try {
    // CallForHelp derives from ParseError, so its handler has to stand first; the other way round,
    // --help would end as a usage error.
    parser.app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    command.kind = Command::Kind::kHelp;
    // Asked of the main app, CLI11 hands over to the subcommand that was named, so "keygen --help"
    // shows keygen's text and footer.
    command.text = parser.app.help();
    return command;
  } catch (const CLI::ParseError& error) {
    return usage_error(error.what());
  }
  // At most one of the three can have been parsed, so the order of the tests does not matter;
  // nullptr stands for publishing from here on.
  const CLI::App* subcommand = parser.keygen->parsed()   ? parser.keygen
                               : parser.resign->parsed() ? parser.resign
                               : parser.check->parsed()  ? parser.check
                                                         : nullptr;
  std::string problem;
  if (subcommand != nullptr) {
    // Comes before the search for missing options: "--package p keygen" is told that --package
    // does not belong there, and not that --secret-key is missing.
    problem = parser.misplaced_option(*subcommand);
  }
  if (problem.empty()) {
    // With no subcommand all three comparisons fail, as the pointers set by the constructor are
    // not null, and the publishing list is used.
    problem = first_missing(subcommand == parser.keygen   ? parser.keygen_required
                            : subcommand == parser.resign ? parser.resign_required
                            : subcommand == parser.check  ? parser.check_required
                                                          : parser.publish_required);
  }
  if (!problem.empty()) {
    return usage_error(problem);
  }
  // Set only now that the checks have passed, with the same fallback to publishing as above.
  command.kind = subcommand == parser.keygen   ? Command::Kind::kKeygen
                 : subcommand == parser.resign ? Command::Kind::kResign
                 : subcommand == parser.check  ? Command::Kind::kCheck
                                               : Command::Kind::kPublish;
  // These four were parsed into Parser's strings and have to be copied before it goes. They are
  // handed on as the text that was typed, so a value such as "--serial x" is not refused at this
  // point.
  command.secret_key = parser.given(parser.secret_key_options, parser.secret_key);
  command.serial = parser.given(parser.serial_options, parser.serial);
  command.valid_days = parser.given(parser.valid_days_options, parser.valid_days);
  command.rollout = parser.given(parser.rollout_options, parser.rollout);
  return command;
}

}  // namespace publish

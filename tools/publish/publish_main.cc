// brindel-publish: writes a distribution folder for the launcher from a
// survey package folder, its version, the launcher version and the game data.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "distribution.h"
#include "publish_error.h"

namespace {

constexpr char kProgram[] = "brindel-publish";

constexpr char kUsage[] =
    "Usage: brindel-publish --package DIR --package-version TEXT --launcher-version N\n"
    "                       --game-data FILE --output DIR\n"
    "\n"
    "Writes the files that the launcher fetches into the distribution folder DIR:\n"
    "  BrindelLauncher-Win32_Version.txt, Halvory-Win32_Version.txt,\n"
    "  Halvory-Win32.zip and brindel_shareware.zip.\n"
    "Copy that folder's content to the server folder that SERVER_BASE_URL names.\n"
    "\n"
    "Options (all required except --help; each takes its value as the next\n"
    "argument or after '='):\n"
    "  --package DIR           the survey package folder: it must hold the game\n"
    "                          client \"brindelclient.exe\"; everything in it is\n"
    "                          packed under \"Halvory/\", with an \"id1\" folder added\n"
    "                          when missing. Plain files and folders only.\n"
    "  --package-version TEXT  the package version, one line. Written into\n"
    "                          Halvory-Win32_Version.txt and Halvory/Version.txt;\n"
    "                          launchers whose installed version differs download\n"
    "                          the package again.\n"
    "  --launcher-version N    the launcher version number that launchers must have\n"
    "                          (a launcher with another number asks its user to\n"
    "                          get a new launcher); 3 for this launcher.\n"
    "  --game-data FILE        the game data file, packed as\n"
    "                          brindel_shareware/id1/pak0.pak in brindel_shareware.zip.\n"
    "  --output DIR            the distribution folder to write (made when missing).\n"
    "                          Each file is replaced in one step, so a web server\n"
    "                          serving DIR never hands out a half-written file.\n"
    "  --help                  shows this text.\n"
    "\n"
    "The same inputs give byte-identical files. Exit status: 0 when all files are\n"
    "written, 1 when an input is refused or a file cannot be written, 2 for a\n"
    "wrong command line.\n";

constexpr const char* kOptions[] = {"--package", "--package-version", "--launcher-version",
                                    "--game-data", "--output"};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
  return 2;
}

bool known_option(const std::string& name) {
  for (const char* option : kOptions) {
    if (name == option) {
      return true;
    }
  }
  return false;
}

// Fills `values` from "--name value" and "--name=value"; returns the error.
std::string parse(int argc, char** argv, std::map<std::string, std::string>& values) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    const auto equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (known_option(name)) {
      if (i + 1 >= argc) {
        return "the option " + name + " needs a value.";
      }
      value = argv[++i];
    }
    if (!known_option(name)) {
      return "unknown argument '" + name + "'.";
    }
    values[name] = value;
  }
  for (const char* option : kOptions) {
    if (values.count(option) == 0) {
      return std::string("the option ") + option + " is missing.";
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  std::map<std::string, std::string> values;
  const std::string error = parse(argc, argv, values);
  if (!error.empty()) {
    return usage_error(error);
  }
  try {
    publish::DistributionInputs inputs;
    inputs.package_folder = values["--package"];
    inputs.package_version = values["--package-version"];
    inputs.launcher_version = publish::parse_launcher_version(values["--launcher-version"]);
    inputs.game_data = values["--game-data"];
    inputs.output_folder = values["--output"];
    publish::publish_distribution(inputs);
    std::printf("%s: wrote %s\n", kProgram, inputs.output_folder.string().c_str());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
    return 1;
  }
}

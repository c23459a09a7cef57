// A start folder, a real HTTP server on 127.0.0.1 and the archives the
// launcher's tests serve: the survey package (with a copy of record_child as
// its client) and the shareware archive.
//
// Layout: <root>/start is the start folder, so the working folder is
// <root>/start/Halvory and the package folder <root>/start/Halvory/Halvory;
// the client appends its record to <root>/client-record.txt. The runs a test
// makes take options() (run_options.h): the launcher's own, but for retries
// without the pauses that a person waits.
#ifndef BRINDEL_TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
#define BRINDEL_TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http_test_server.h"
#include "run_options.h"
#include "sequence_run.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace launcher_test {

inline constexpr const char* kSharewarePak = "PACK shareware game data";
inline constexpr const char* kLauncherVersionPath = "/BrindelLauncher-Win32_Version.txt";
inline constexpr const char* kPackageVersionPath = "/Halvory-Win32_Version.txt";
inline constexpr const char* kPackagePath = "/Halvory-Win32.zip";
inline constexpr const char* kIndexPath = "/Halvory-Win32_Index.txt";
inline constexpr const char* kSharewarePath = "/brindel_shareware.zip";

enum class Archive {
  kGood,
  kMissing,           // 404
  kCutOff,            // the connection closes half-way
  kDamaged,           // a 200 answer whose body is no zip
  kHostile,           // in place of the good package: it and an entry climbing out with ".."
  kNoGameDataFolder,  // a package without "Halvory/id1"
  kClientNotAProgram,
};

class LauncherFixture {
 public:
  LauncherFixture();
  ~LauncherFixture();

  std::filesystem::path root() const { return root_.path(); }
  std::filesystem::path start() const { return root_.path() / "start"; }
  std::filesystem::path working() const { return start() / "Halvory"; }
  std::filesystem::path package() const { return working() / "Halvory"; }
  std::filesystem::path record() const { return root_.path() / "client-record.txt"; }
  test_support::HttpTestServer& server() { return server_; }
  launcher::RunOptions& options() { return options_; }
  const launcher::RunOptions& options() const { return options_; }

  // What the client records when it was started as it should be.
  std::string expected_record() const;
  // The support log of the runs in the working folder; empty before any.
  std::string support_log() const;
  // The run ended well, installed `version` and started the client.
  void expect_installed(const test_support::SequenceResult& result,
                        const std::string& version) const;

  std::vector<test_support::ZipEntry> package_entries(const std::string& version,
                                                      Archive kind) const;
  std::string package_zip(const std::string& version, Archive kind) const;
  static std::string shareware_zip();
  // Serves `kind` of the archive built by `make` under `path`.
  void serve_archive(const char* path, Archive kind, const std::string& good_bytes);
  // Serves `kind` of the package of `version`, and the package index of the
  // package listed (of `kind`, but the good one in place of a hostile one).
  void serve_package(const std::string& version, Archive kind);
  // Serves the package index of the archive `zip`.
  void serve_index(const std::string& zip);

  // The installation's group as an earlier run drew it (the working folder
  // made when missing), and the group the working folder holds now (none
  // when it holds no group file or one that is not in its form).
  void set_group(unsigned group) const;
  std::optional<unsigned> group() const;

  // An installed package as an earlier run left it.
  void install_package(const std::string& version, bool with_game_data) const;

 private:
  test_support::TempDir root_;
  test_support::HttpTestServer server_;
  std::string client_bytes_;
  launcher::RunOptions options_;
};

}  // namespace launcher_test

#endif  // BRINDEL_TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_

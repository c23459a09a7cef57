// The publishing tool's keys and manifest, run as the operator runs it: a
// key pair that is never written over, a manifest that the launcher's own code
// verifies and that lists the files as they are, serials that only grow, and
// the same bytes in every time zone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "distribution_names.h"
#include "file_content.h"
#include "file_hash.h"
#include "manifest_signature.h"
#include "package_index.h"
#include "signing_key.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "utc_time_text.h"
#include "zip_maker.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;

namespace {

// Runs the publishing tool as a child process and checks exit status, printed text and the files
// left behind. Each test works in its own temporary folder, which the fixture fills with a small
// package and a game data file. A signed run needs keygen first, because signed_publishing() and
// public_key() read the files it leaves. The path then goes from an argument list through tool()
// to an output folder, whose manifest is read back by verified_manifest() and compared with the
// files on disk by expect_lists_the_files(). Refusal tests keep the manifest's bytes from before
// the call and compare them afterwards.
constexpr std::int64_t kDay = 86400;

// Whole seconds, the unit in which the tests compare Manifest::expires. Read before and after a
// run, it brackets the moment the tool took its own time.
std::int64_t clock_now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// GoogleTest builds a new fixture object for each test, so keys, serials and output folders do not
// carry over from one test to the next.
class SigningTest : public ::testing::Test {
 protected:
  // Creates the inputs that publishing() names on its command line. Keys are not made here: a test
  // that signs calls keygen() itself.
  void SetUp() override {
    write("package/brindelclient.exe", "client program");
    write("package/maps/start.map", "map");
    write("pak0.pak", std::string(100000, 'p'));
  }

  // The name is relative to root_, and an existing file is replaced. The stream is a temporary
  // that closes at the end of its statement, so the content is on disk before a following tool()
  // call starts.
  void write(const std::string& name, const std::string& content) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << content;
  }

  // A file that cannot be read yields a marker text, so a comparison with expected content fails
  // and shows that text instead of throwing.
  std::string read(const fs::path& file) const { return file_content(file).value_or("<missing>"); }

  // Puts the program's path in front of the arguments, as the first element of the command, and
  // gives the run a limit of 60 seconds. The environment entries have the form NAME=value, such as
  // TZ=UTC0.
  test_support::Finished tool(std::vector<std::string> arguments,
                              std::vector<std::string> environment = {}) const {
    arguments.insert(arguments.begin(), PUBLISH_PATH);
    test_support::SpawnOptions options;
    options.environment = std::move(environment);
    return test_support::run(arguments, 60s, options);
  }

  // The default names are the ones signed_publishing() and public_key() look for; a test that
  // passes other names gets a pair those helpers do not use.
  test_support::Finished keygen(const std::string& secret = "secret.key",
                                const std::string& public_key = "public.key") const {
    return tool({"keygen", "--secret-key", (root_ / secret).string(), "--public-key",
                 (root_ / public_key).string()});
  }

  // The extra arguments go last, after the defaults. A test can therefore repeat an option: with
  // {"--package-version", "2027-01"} the command line holds that option twice, and the rollout
  // test relies on the later value counting.
  std::vector<std::string> publishing(const std::string& output,
                                      std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"--package",          (root_ / "package").string(),
                                          "--package-version",  "2026.12-a",
                                          "--launcher-version", "3",
                                          "--game-data",        (root_ / "pak0.pak").string(),
                                          "--output",           (root_ / output).string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  // Puts the secret key in front of the caller's extra options and hands both to publishing(), so
  // these still follow the defaults and can override them.
  std::vector<std::string> signed_publishing(const std::string& output,
                                             std::vector<std::string> extra = {}) const {
    extra.insert(extra.begin(), {"--secret-key", (root_ / "secret.key").string()});
    return publishing(output, extra);
  }

  // Needs a successful keygen() before it. The file's line ends in a newline that
  // parse_public_key() is not given, so it is cut off first; if the rest does not parse, value()
  // throws and the test fails.
  launcher::PublicKey public_key() const {
    std::string line = read(root_ / "public.key");
    line.pop_back();
    return launcher::parse_public_key(line).value();
  }

  // The folder's manifest, verified with the public key the way a launcher
  // verifies it.
  launcher::Manifest verified_manifest(const std::string& folder) const {
    // The check must be an EXPECT, since GoogleTest's ASSERT macros return without a value and
    // cannot be used in a function that returns one. After a failure the caller therefore still
    // gets a manifest and goes on.
    const auto result =
        launcher::verify_manifest(read(root_ / folder / launcher::kServerManifest), {public_key()});
    EXPECT_TRUE(result.ok()) << describe(result.error) << " line " << result.line;
    return result.manifest;
  }

  // Every served file of the folder is listed in order, as it is on disk.
  void expect_lists_the_files(const launcher::Manifest& manifest, const std::string& folder) {
    std::vector<std::string> names;
    for (const launcher::ManifestFile& file : manifest.files) names.push_back(file.name);
    // The names are spelled out here, while the loop below uses kServedFiles. Changing a constant
    // in the launcher's headers thus fails this check, although the tool and the loop would still
    // agree with each other.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "BrindelLauncher-Win32_Version.txt", "Halvory-Win32_Version.txt",
                         "Halvory-Win32.zip", "Halvory-Win32_Index.txt", "brindel_shareware.zip"}));
    // Keeps the loop from indexing past kServedFiles when the manifest lists too many files. A
    // failed ASSERT leaves this helper only; the calling test continues.
    ASSERT_EQ(manifest.files.size(), std::size(launcher::kServedFiles));
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
      SCOPED_TRACE(launcher::kServedFiles[i]);
      const auto digest = launcher::hash_file(root_ / folder / launcher::kServedFiles[i]);
      ASSERT_TRUE(digest);
      EXPECT_EQ(manifest.files[i].name, launcher::kServedFiles[i]);
      EXPECT_EQ(manifest.files[i].size, digest->size);
      EXPECT_EQ(manifest.files[i].hash, digest->hash);
    }
  }

  const test_support::TempDir temp_;
  // Initialised from temp_, so it has to stay declared after it: members are initialised in order
  // of declaration.
  const fs::path root_ = temp_.path();
};

TEST_F(SigningTest, KeygenWritesAKeyPairThatBelongsTogether) {
  const auto result = keygen();
  ASSERT_EQ(result.status, exited(0)) << result.output;
  const std::string public_text = read(root_ / "public.key");
  // The first newline must also be the last character, which rules out a second line as well as a
  // missing line end.
  ASSERT_EQ(public_text.find('\n'), public_text.size() - 1) << "one line";
  EXPECT_NE(result.output.find(public_text), std::string::npos) << "printed too";
  EXPECT_TRUE(launcher::parse_public_key(public_text.substr(0, public_text.size() - 1)));

  struct stat secret_status {};
  ASSERT_EQ(stat((root_ / "secret.key").c_str(), &secret_status), 0);
  // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions, so
  // the mode must be exactly read and write for the owner and nothing else.
  EXPECT_EQ(secret_status.st_mode & 07777, 0600u);
  std::string secret_text = read(root_ / "secret.key");
  secret_text.pop_back();
  const auto secret = launcher::SecretKey::parse(secret_text);
  ASSERT_TRUE(secret);
  // Deriving the public key from the secret one shows that the two files are halves of one pair,
  // not merely two well-formed keys.
  EXPECT_EQ(secret->public_key(), public_key());

  // Uses new file names because keygen refuses paths that exist already.
  ASSERT_EQ(keygen("other_secret.key", "other_public.key").status, exited(0));
  EXPECT_NE(read(root_ / "other_public.key"), public_text) << "every key pair is new";
}

// Each case prepares a folder, runs keygen on it and expects exit status 1 with the folder's
// listing unchanged. When just one of the two paths is taken, the other file must not be left
// behind either: half a pair would be of no use and would block the next attempt.
TEST_F(SigningTest, KeygenNeverWritesOverAFile) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::string secret;
    std::string public_key;
  };
  const std::vector<Case> cases = {
      {"secret key file exists", {"secret.key"}, "secret.key", "public.key"},
      {"public key file exists", {"public.key"}, "secret.key", "public.key"},
      {"both exist", {"secret.key", "public.key"}, "secret.key", "public.key"},
      {"one path for both", {}, "key", "key"},
      {"public key path is a dangling link", {"link"}, "secret.key", "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case, apart from root_, so that the listing below holds nothing but the case's
    // own files.
    const test_support::TempDir folder;
    for (const std::string& name : c.existing) {
      if (name == "link") {
        // The link's target does not exist, so a check that follows links would report the path as
        // free, and opening it for writing would create the target. The last check of the loop
        // looks for that target.
        fs::create_symlink(folder.path() / "nowhere", folder.path() / name);
      } else {
        std::ofstream(folder.path() / name) << "kept " << name;
      }
    }
    const auto result = tool({"keygen", "--secret-key", (folder.path() / c.secret).string(),
                              "--public-key", (folder.path() / c.public_key).string()});
    EXPECT_EQ(result.status, exited(1)) << result.output;
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(folder.path())) {
      left.push_back(item.path().filename().string());
    }
    // directory_iterator gives entries in no specified order, so both lists are sorted before they
    // are compared.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = c.existing;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "no file made, none removed";
    for (const std::string& name : c.existing) {
      // The dangling link has no content to read; its presence in the listing is what shows that
      // it was kept.
      if (name != "link") {
        EXPECT_EQ(read(folder.path() / name), "kept " + name);
      }
    }
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
  }
}

TEST_F(SigningTest, SignedPublishingWritesAVerifiableManifest) {
  ASSERT_EQ(keygen().status, exited(0));
  const std::int64_t before = clock_now();
  const auto result = tool(signed_publishing("dist"));
  const std::int64_t after = clock_now();
  ASSERT_EQ(result.status, exited(0)) << result.output;

  const launcher::Manifest manifest = verified_manifest("dist");
  EXPECT_EQ(manifest.serial, 1u);
  // Without --valid-days the manifest lasts 90 days. The tool read its clock somewhere between
  // before and after, so the expiry must lie between those two times, each plus 90 days.
  EXPECT_GE(manifest.expires, before + 90 * kDay);
  EXPECT_LE(manifest.expires, after + 90 * kDay);
  EXPECT_NE(result.output.find(launcher::format_utc_time(manifest.expires)), std::string::npos)
      << "the expiry is printed: " << result.output;
  expect_lists_the_files(manifest, "dist");

  ASSERT_EQ(tool(signed_publishing("dist", {"--valid-days", "1"})).status, exited(0));
  const launcher::Manifest second = verified_manifest("dist");
  EXPECT_EQ(second.serial, 2u) << "the folder's serial plus one";
  // The clock is read after the tool has ended, which makes it an upper bound; the earlier reading
  // in before serves as the lower one.
  EXPECT_LE(second.expires, clock_now() + kDay);
  EXPECT_GE(second.expires, before + kDay);
}

TEST_F(SigningTest, SerialsOnlyGrow) {
  ASSERT_EQ(keygen().status, exited(0));
  ASSERT_EQ(tool(signed_publishing("dist", {"--serial", "41"})).status, exited(0));
  EXPECT_EQ(verified_manifest("dist").serial, 41u);
  ASSERT_EQ(tool(signed_publishing("dist")).status, exited(0));
  EXPECT_EQ(verified_manifest("dist").serial, 42u);
  const std::string manifest = read(root_ / "dist" / launcher::kServerManifest);
  const std::string archive = read(root_ / "dist" / launcher::kServerPackageArchive);
  // Changes the package so that a run that wrongly went through would pack different content. With
  // unchanged input, a rewritten archive could have the same bytes and the comparison below would
  // not notice.
  write("package/maps/start.map", "a new map");

  struct Refusal {
    const char* name;
    std::vector<std::string> extra;
    const char* message;
  };
  // The folder's serial is 42 at this point: 41 was given, then one was added. The value
  // 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit number holds,
  // and -43 would turn into a huge serial if a parser let it wrap around. The day counts 0 and
  // 3651 lie just outside the accepted range.
  const std::vector<Refusal> refusals = {
      {"same serial again", {"--serial", "42"}, "not above 42"},
      {"lower serial", {"--serial", "7"}, "not above 42"},
      {"serial not a number", {"--serial", "4x"}, "not a whole number"},
      {"negative serial", {"--serial", "-43"}, "not a whole number"},
      {"serial beyond 64 bits", {"--serial", "18446744073709551616"}, "not a whole number"},
      {"no days", {"--valid-days", "0"}, "from 1 to 3650"},
      {"too many days", {"--valid-days", "3651"}, "from 1 to 3650"},
      {"days not a number", {"--valid-days", "1.5"}, "from 1 to 3650"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const auto result = tool(signed_publishing("dist", refusal.extra));
    EXPECT_EQ(result.status, exited(1));
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    EXPECT_EQ(read(root_ / "dist" / launcher::kServerManifest), manifest);
    EXPECT_EQ(read(root_ / "dist" / launcher::kServerPackageArchive), archive)
        << "refused before anything is written";
  }

  // A manifest the tool cannot read gives no serial to count on from.
  write("dist/" + std::string(launcher::kServerManifest), "not a manifest\n");
  const auto unreadable = tool(signed_publishing("dist"));
  EXPECT_EQ(unreadable.status, exited(1));
  EXPECT_NE(unreadable.output.find("--serial"), std::string::npos) << unreadable.output;
  // An explicit serial is the way out of an unreadable manifest: the tool then has no need to
  // count on from the old one.
  ASSERT_EQ(tool(signed_publishing("dist", {"--serial", "43"})).status, exited(0));
  EXPECT_EQ(verified_manifest("dist").serial, 43u);
}

TEST_F(SigningTest, UnsignedPublishingSaysSo) {
  const auto result = tool(publishing("dist"));
  ASSERT_EQ(result.status, exited(0)) << result.output;
  EXPECT_NE(result.output.find("unsigned"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(root_ / "dist" / launcher::kServerManifest));
}

TEST_F(SigningTest, ResignHashesTheFilesAsTheyAreNow) {
  ASSERT_EQ(keygen().status, exited(0));
  ASSERT_EQ(tool(signed_publishing("dist")).status, exited(0));
  const launcher::Manifest first = verified_manifest("dist");
  // An operator fixes the version file by hand.
  write("dist/" + std::string(launcher::kServerPackageVersion), "2026.12-b-fixed\n");

  const auto result = tool({"resign", "--secret-key", (root_ / "secret.key").string(), "--output",
                            (root_ / "dist").string(), "--valid-days", "30"});
  ASSERT_EQ(result.status, exited(0)) << result.output;
  const launcher::Manifest second = verified_manifest("dist");
  EXPECT_EQ(second.serial, first.serial + 1);
  // The first expiry is its run's time plus 90 days, the second a later time plus 30, so the
  // second is at least the first minus 60 days. The final 60 is a minute of slack.
  EXPECT_GE(second.expires, first.expires - 60 * kDay - 60);
  EXPECT_LE(second.expires, clock_now() + 30 * kDay);
  expect_lists_the_files(second, "dist");
  // The second entry in the served order is the package version file. Its new text has 15
  // characters and a newline, hence 16 bytes.
  EXPECT_EQ(second.files[1].size, 16u);
  EXPECT_NE(second.files[1].hash, first.files[1].hash);
  EXPECT_EQ(second.files[2].hash, first.files[2].hash) << "the others as they were";
  EXPECT_NE(result.output.find(launcher::format_utc_time(second.expires)), std::string::npos);
}

// A folder published before the index existed, its archive written by
// libarchive with data descriptors: resign gives it the index of that
// archive, and the manifest lists it.
TEST_F(SigningTest, ResignWritesTheIndexOfTheArchiveInTheFolder) {
  ASSERT_EQ(keygen().status, exited(0));
  ASSERT_EQ(tool(signed_publishing("dist")).status, exited(0));
  const fs::path dist = root_ / "dist";
  const std::string content = std::string(5000, 'z') + "older tool";
  test_support::write_zip(dist / launcher::kServerPackageArchive,
                          {test_support::folder_entry("Halvory/"),
                           test_support::file_entry("Halvory/brindelclient.exe", content, 0755),
                           test_support::file_entry("Halvory/Version.txt", "old\n")});
  // Publishing has just written an index, which describes the archive that was replaced above.
  // Removing it gives the folder the state of one that never had an index.
  fs::remove(dist / launcher::kServerPackageIndex);

  const auto result =
      tool({"resign", "--secret-key", (root_ / "secret.key").string(), "--output", dist.string()});
  ASSERT_EQ(result.status, exited(0)) << result.output;
  const std::string index = read(dist / launcher::kServerPackageIndex);
  const launcher::PackageIndexParse parsed = launcher::parse_package_index(index);
  ASSERT_TRUE(parsed.ok()) << "line " << parsed.bad_line << " of\n" << index;
  ASSERT_EQ(parsed.index.entries.size(), 3u);
  // Entries follow the archive's order: the folder comes first, the program second and the version
  // file third.
  const launcher::IndexEntry& client = parsed.index.entries[1];
  EXPECT_EQ(client.name, "Halvory/brindelclient.exe");
  EXPECT_EQ(client.mode, 0755u);
  EXPECT_EQ(client.size, content.size());
  launcher::FileHasher hasher;
  hasher.update(content.data(), content.size());
  EXPECT_EQ(client.hash, hasher.finish().hash);
  // Counts file content after unpacking: 5010 bytes for the program and 4 for the version file
  // make 5014, and the folder entry adds nothing.
  EXPECT_EQ(parsed.index.unpacked, content.size() + 4);
  expect_lists_the_files(verified_manifest("dist"), "dist");

  // And an index the archive cannot have is written anew, not kept.
  write("dist/" + std::string(launcher::kServerPackageIndex), "stale\n");
  ASSERT_EQ(
      tool({"resign", "--secret-key", (root_ / "secret.key").string(), "--output", dist.string()})
          .status,
      exited(0));
  // The archive did not change, so the rebuilt index must match the first one byte for byte.
  EXPECT_EQ(read(dist / launcher::kServerPackageIndex), index);
}

TEST_F(SigningTest, ResignRefusesWhatItCannotSign) {
  ASSERT_EQ(keygen().status, exited(0));
  ASSERT_EQ(tool(signed_publishing("dist")).status, exited(0));
  const std::string manifest = read(root_ / "dist" / launcher::kServerManifest);
  const auto resign = [&](const std::string& key) {
    return tool(
        {"resign", "--secret-key", (root_ / key).string(), "--output", (root_ / "dist").string()});
  };
  // A public key file is a real key file of the wrong kind, so the tool has to tell the two apart
  // by content. The key cases run while the folder is still complete, which leaves the key as the
  // reason for their refusal.
  const auto public_as_secret = resign("public.key");
  EXPECT_EQ(public_as_secret.status, exited(1));
  EXPECT_NE(public_as_secret.output.find("holds no secret key"), std::string::npos);
  EXPECT_EQ(resign("missing.key").status, exited(1));

  // Now the key is good and a served file is gone. The message must name that file, and the old
  // manifest must stay as it was.
  fs::remove(root_ / "dist" / launcher::kServerSharewareArchive);
  const auto missing_file = resign("secret.key");
  EXPECT_EQ(missing_file.status, exited(1));
  EXPECT_NE(missing_file.output.find(launcher::kServerSharewareArchive), std::string::npos)
      << missing_file.output;
  EXPECT_EQ(read(root_ / "dist" / launcher::kServerManifest), manifest);
}

// A rollout lives in the signed manifest: publishing starts it over the
// version the folder held, resign keeps it, widens it, stops it (0) or ends
// it (100), and what cannot be a rollout is refused before anything is
// written.
TEST_F(SigningTest, ARolloutIsSignedKeptWidenedAndEnded) {
  ASSERT_EQ(keygen().status, exited(0));
  ASSERT_EQ(tool(signed_publishing("dist")).status, exited(0));
  EXPECT_FALSE(verified_manifest("dist").rollout.has_value());
  const auto started =
      tool(signed_publishing("dist", {"--package-version", "2027-01", "--rollout", "30"}));
  ASSERT_EQ(started.status, exited(0)) << started.output;
  EXPECT_NE(started.output.find("30 % of the installations of package version \"2026.12-a\""),
            std::string::npos)
      << started.output;
  const launcher::Manifest rolled = verified_manifest("dist");
  ASSERT_TRUE(rolled.rollout.has_value());
  EXPECT_EQ(*rolled.rollout, (launcher::Rollout{30, "2026.12-a"}));
  expect_lists_the_files(rolled, "dist");

  const auto resign = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"resign", "--secret-key", (root_ / "secret.key").string(),
                                          "--output", (root_ / "dist").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return tool(arguments);
  };
  struct Step {
    std::vector<std::string> extra;
    std::optional<launcher::Rollout> rollout;
  };
  // The steps run in order on one folder, each starting from the manifest the step before it left.
  // A share of 0 is still a rollout and survives a resign that only changes the days, whereas 100
  // removes the rollout from the manifest altogether.
  const std::vector<Step> steps = {
      {{}, launcher::Rollout{30, "2026.12-a"}},
      {{"--rollout", "60"}, launcher::Rollout{60, "2026.12-a"}},
      {{"--rollout", "0"}, launcher::Rollout{0, "2026.12-a"}},
      {{"--valid-days", "10"}, launcher::Rollout{0, "2026.12-a"}},
      {{"--rollout", "100"}, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.extra.empty() ? "resign" : step.extra.front() + " " + step.extra.back());
    const auto result = resign(step.extra);
    ASSERT_EQ(result.status, exited(0)) << result.output;
    EXPECT_EQ(verified_manifest("dist").rollout, step.rollout);
  }

  const std::string manifest = read(root_ / "dist" / launcher::kServerManifest);
  const std::string archive = read(root_ / "dist" / launcher::kServerPackageArchive);
  struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  // These cases depend on where the steps ended: the folder holds version 2027-01 and its manifest
  // has no rollout any more. That is why 2027-01 is refused as its own replacement and why resign
  // has no share to change.
  const std::vector<Refusal> refusals = {
      {"a share above 100",
       signed_publishing("dist", {"--package-version", "2027-02", "--rollout", "101"}),
       "from 0 to 100"},
      {"a share that is no number",
       signed_publishing("dist", {"--package-version", "2027-02", "--rollout", "30%"}),
       "from 0 to 100"},
      {"the version the folder holds",
       signed_publishing("dist", {"--package-version", "2027-01", "--rollout", "30"}),
       "a rollout replaces another version"},
      {"unsigned", publishing("dist", {"--package-version", "2027-02", "--rollout", "30"}),
       "needs --secret-key"},
      {"resign of a manifest without a rollout",
       {"resign", "--secret-key", (root_ / "secret.key").string(), "--output",
        (root_ / "dist").string(), "--rollout", "50"},
       "carries no rollout"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const auto result = tool(refusal.arguments);
    EXPECT_EQ(result.status, exited(1)) << result.output;
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    EXPECT_EQ(read(root_ / "dist" / launcher::kServerManifest), manifest);
    EXPECT_EQ(read(root_ / "dist" / launcher::kServerPackageArchive), archive)
        << "refused before anything is written";
  }
  // A rollout needs a version for the remaining installations to stay on, and a new folder has
  // none.
  const auto first = tool(signed_publishing("fresh", {"--rollout", "30"}));
  EXPECT_EQ(first.status, exited(1));
  EXPECT_NE(first.output.find("no earlier version"), std::string::npos) << first.output;
  EXPECT_FALSE(fs::exists(root_ / "fresh" / launcher::kServerPackageArchive));
}

TEST_F(SigningTest, SameBytesInEveryTimeZone) {
  ASSERT_EQ(keygen().status, exited(0));
  // POSIX rules rather than zone names: they need no zone files to take
  // effect, so the test cannot pass by falling back to UTC.
  const std::vector<std::string> zones = {"TZ=UTC0", "TZ=JST-9", "TZ=NST3:30NDT,M3.2.0,M11.1.0"};
  for (std::size_t i = 0; i < zones.size(); ++i) {
    const std::string index = std::to_string(i);
    // Every zone gets output folders of its own, so no run finds a manifest or a version from an
    // earlier one.
    ASSERT_EQ(tool(publishing("unsigned" + index), {zones[i]}).status, exited(0));
    ASSERT_EQ(tool(signed_publishing("signed" + index), {zones[i]}).status, exited(0));
  }
  for (std::size_t i = 1; i < zones.size(); ++i) {
    SCOPED_TRACE(zones[i]);
    for (const char* name : launcher::kServedFiles) {
      EXPECT_EQ(read(root_ / ("unsigned" + std::to_string(i)) / name),
                read(root_ / "unsigned0" / name))
          << name;
      // The signed output is compared with the unsigned one on purpose: signing adds a manifest
      // and must leave the served files alone.
      EXPECT_EQ(read(root_ / ("signed" + std::to_string(i)) / name),
                read(root_ / "unsigned0" / name))
          << name;
    }
    // Only the expiry follows the clock; the list of files is the same.
    const launcher::Manifest manifest = verified_manifest("signed" + std::to_string(i));
    const launcher::Manifest first = verified_manifest("signed0");
    ASSERT_EQ(manifest.files.size(), first.files.size());
    for (std::size_t f = 0; f < first.files.size(); ++f) {
      EXPECT_EQ(manifest.files[f].hash, first.files[f].hash);
    }
    // The runs are a short time apart, for which two minutes are allowed. An expiry pushed later
    // by the nine hours of JST would be off by 32400 seconds.
    EXPECT_LE(manifest.expires - first.expires, 120) << "expiry in UTC, whatever the zone";
  }
}

TEST_F(SigningTest, EachCommandHasItsOwnHelpAndOptions) {
  const std::vector<std::pair<std::string, std::vector<const char*>>> helps = {
      {"keygen", {"--secret-key FILE", "--public-key FILE"}},
      {"resign", {"--secret-key FILE", "--output DIR", "--valid-days N"}},
  };
  for (const auto& [command, options] : helps) {
    const auto result = tool({command, "--help"});
    EXPECT_EQ(result.status, exited(0));
    for (const char* option : options) {
      // The newline and two spaces tie the match to the start of an indented option line, so a
      // mention of the option inside a sentence does not count.
      EXPECT_NE(result.output.find("\n  " + std::string(option)), std::string::npos)
          << command << " " << option;
    }
    // Searching for this prefix also catches --package-version, so neither publishing option may
    // appear in the help of the other commands.
    EXPECT_EQ(result.output.find("--package"), std::string::npos) << command;
  }

  struct Misuse {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::vector<Misuse> misuses = {
      {{"keygen", "--secret-key", "s"}, "the option --public-key is missing"},
      {{"resign", "--secret-key", "s"}, "the option --output is missing"},
      {{"resign", "--output", "d"}, "the option --secret-key is missing"},
      {{"--output", "d", "keygen", "--secret-key", "s", "--public-key", "p"},
       "--output is not for \"keygen\""},
      {{"keygen", "--secret-key", "s", "--public-key", "p", "--serial", "3"}, "--serial"},
      {{"sign"}, "sign"},
  };
  for (const Misuse& misuse : misuses) {
    const auto result = tool(misuse.arguments);
    // Misuse of the command line ends with status 2, while a well-formed command that the tool
    // refuses to carry out ends with 1, as in the tests above.
    EXPECT_EQ(result.status, exited(2)) << misuse.message;
    EXPECT_NE(result.output.find(misuse.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(root_ / "s"));
  }
}

}  // namespace

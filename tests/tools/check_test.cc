// "brindel-publish check" run as the operator runs it, against distributions
// that the publishing tool made and signed with keys made here, served by the
// HTTP test server on 127.0.0.1 the way a real host might serve them: well,
// or with one fault a launcher would meet. Each case names the findings it
// must give and the exit status.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "distribution_names.h"
#include "file_content.h"
#include "file_hash.h"
#include "http_test_server.h"
#include "loopback_serving.h"
#include "manifest.h"
#include "manifest_signature.h"
#include "signing_key.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "utc_time_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;
using test_support::HttpTestServer;
using test_support::Reply;

namespace {

constexpr std::int64_t kDay = 86400;
constexpr int kHealthy = 0;
constexpr int kFailing = 1;
constexpr int kWarnings = 3;

std::int64_t clock_now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// A real gzip body, as a server that compresses sends it.
std::string gzipped(const std::string& bytes) {
  z_stream stream{};
  // 15 window bits, plus 16 for the gzip wrapper.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool changes_with_publication(const std::string& file) {
  return file != launcher::kServerPackageArchive && file != launcher::kServerSharewareArchive;
}

// How the test server answers for one distribution folder: by default as a
// healthy static host does (ranges with a strong ETag per content, small
// files cacheable for a minute, the archives for a day); a case changes the
// replies before they are set.
using Replies = std::map<std::string, Reply>;

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write("package/brindelclient.exe", "client program");
    write("package/maps/start.map", map_text());
    write("pak0.pak", std::string(50000, 'p'));
    ASSERT_EQ(keygen("secret.key", "public.key").status, exited(0));
  }

  // Enough bytes that the archive's middle lies inside an entry.
  static std::string map_text() {
    std::string data;
    for (int i = 0; i < 40000; ++i) data += std::to_string(i * 7919 % 10007) + ",";
    return data;
  }

  void write(const std::string& name, const std::string& content) const {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << content;
  }

  std::string read(const fs::path& file) const { return file_content(file).value_or("<missing>"); }

  test_support::Finished tool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), PUBLISH_PATH);
    return test_support::run(arguments, 120s);
  }

  test_support::Finished keygen(const std::string& secret, const std::string& public_key) const {
    return tool({"keygen", "--secret-key", (root_ / secret).string(), "--public-key",
                 (root_ / public_key).string()});
  }

  // Publishes the package folder as it is now into `folder`, signed.
  void publish(const std::string& folder, const std::string& version,
               std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"--package",          (root_ / "package").string(),
                                          "--package-version",  version,
                                          "--launcher-version", "3",
                                          "--game-data",        (root_ / "pak0.pak").string(),
                                          "--output",           (root_ / folder).string(),
                                          "--secret-key",       (root_ / "secret.key").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto result = tool(arguments);
    ASSERT_EQ(result.status, exited(0)) << result.output;
  }

  Replies replies_for(const std::string& folder) const {
    Replies replies;
    std::vector<std::string> names(std::begin(launcher::kServedFiles),
                                   std::end(launcher::kServedFiles));
    names.push_back(launcher::kServerManifest);
    for (const char* name : launcher::kOptionalServedFiles) {
      if (fs::exists(root_ / folder / name))
        names.push_back(name);
    }
    for (const std::string& name : names) {
      Reply reply;
      reply.body = read(root_ / folder / name);
      reply.ranges = true;
      const auto digest = launcher::hash_file(root_ / folder / name);
      reply.headers = {
          {"ETag", "\"" + launcher::file_hash_hex(digest.value().hash).substr(0, 16) + "\""},
          {"Cache-Control", changes_with_publication(name) ? "max-age=60" : "max-age=86400"}};
      replies[name] = std::move(reply);
    }
    return replies;
  }

  static void serve(HttpTestServer& server, const Replies& replies) {
    for (const auto& [name, reply] : replies) server.set("/" + name, reply);
  }

  // Signs `folder`'s manifest anew with the test's secret key after
  // `change`, as an operator's tool with another clock or other files would.
  void sign_again(const std::string& folder,
                  const std::function<void(launcher::Manifest&)>& change) const {
    const fs::path file = root_ / folder / launcher::kServerManifest;
    const std::string text = read(file);
    const auto split = launcher::split_signed_manifest(text);
    ASSERT_TRUE(split.ok());
    auto parsed = launcher::parse_manifest_body(split.parts.body);
    ASSERT_TRUE(parsed.ok());
    change(parsed.manifest);
    std::string secret = read(root_ / "secret.key");
    secret.pop_back();
    const auto key = launcher::SecretKey::parse(secret);
    ASSERT_TRUE(key);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << launcher::sign_manifest(launcher::format_manifest_body(parsed.manifest), *key);
  }

  test_support::Finished check(const std::string& server, std::vector<std::string> extra = {},
                               const std::string& key = "public.key") const {
    std::vector<std::string> arguments = {"check", "--server", server, "--public-key",
                                          (root_ / key).string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return tool(arguments);
  }

  const test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
};

// The JSON report of a finished check; a test failure when it is not one.
nlohmann::json report_of(const test_support::Finished& finished) {
  const std::string& output = finished.output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line of JSON: " << output;
  return nlohmann::json::parse(output, nullptr, false);
}

std::set<std::string> codes_of(const nlohmann::json& report) {
  std::set<std::string> codes;
  for (const auto& finding : report["findings"]) codes.insert(finding["code"].get<std::string>());
  return codes;
}

TEST_F(CheckTest, EachFaultGivesItsFindingAndExitStatus) {
  struct Case {
    const char* name;
    // Makes the distribution ("dist") and changes how it is served.
    std::function<void(Replies&)> arrange;
    std::set<std::string> codes;
    int status;
  };
  const auto published = [this](Replies& replies) {
    publish("dist", "v1");
    replies = replies_for("dist");
  };
  // Version 2 with patches from version 1, whose map it changes a little.
  const auto patched = [this](Replies& replies) {
    write("package/maps/start.map", map_text());
    publish("earlier", "v1");
    std::string map = map_text();
    map.replace(1000, 8, "changed!");
    write("package/maps/start.map", map);
    publish("dist", "v2", {"--previous", (root_ / "earlier").string()});
    write("package/maps/start.map", map_text());
    ASSERT_TRUE(fs::exists(root_ / "dist" / launcher::kServerPackagePatches));
    replies = replies_for("dist");
  };
  const std::vector<Case> cases = {
      {"a healthy distribution", published, {}, kHealthy},
      {"a healthy distribution with patches", patched, {}, kHealthy},
      {"a patch file replaced by hand on the server",
       [&](Replies& replies) {
         patched(replies);
         replies[launcher::kServerPackagePatches].body.back() ^= 1;
       },
       {"file-differs"},
       kFailing},
      {"a manifest that expires in 3 days",
       [this](Replies& replies) {
         publish("dist", "v1", {"--valid-days", "3"});
         replies = replies_for("dist");
       },
       {"manifest-expires-soon"},
       kWarnings},
      {"an expired manifest",
       [this](Replies& replies) {
         publish("dist", "v1");
         sign_again("dist", [](launcher::Manifest& m) { m.expires = clock_now() - kDay; });
         replies = replies_for("dist");
       },
       {"manifest-expired"},
       kFailing},
      {"a file replaced by hand on the server",
       [&, this](Replies& replies) {
         published(replies);
         replies[launcher::kServerPackageVersion].body = "v1-edited\n";
       },
       {"file-differs"},
       kFailing},
      {"a server without ranges",
       [&, this](Replies& replies) {
         published(replies);
         replies[launcher::kServerPackageArchive].ranges = false;
       },
       {"no-ranges"},
       kWarnings},
      {"an archive with a weak ETag only, which may not guard a range",
       [&, this](Replies& replies) {
         published(replies);
         replies[launcher::kServerPackageArchive].headers = {{"ETag", "W/\"weak\""}};
       },
       {"no-ranges"},
       kWarnings},
      {"a server that compresses what the launcher did not ask to be compressed",
       [&, this](Replies& replies) {
         published(replies);
         Reply& version = replies[launcher::kServerPackageVersion];
         version.body = gzipped(version.body);
         version.headers.emplace_back("Content-Encoding", "gzip");
       },
       {"content-encoding"},
       kFailing},
      {"a redirect",
       [&, this](Replies& replies) {
         published(replies);
         Reply moved;
         moved.status = 302;
         moved.headers = {{"Location", "/elsewhere/Halvory-Win32.zip"}};
         replies[launcher::kServerPackageArchive] = moved;
       },
       {"redirect"},
       kFailing},
      {"a key the launchers do not trust",
       [this](Replies& replies) {
         ASSERT_EQ(keygen("other.key", "other.pub").status, exited(0));
         publish("dist", "v1", {"--secret-key", (root_ / "other.key").string()});
         replies = replies_for("dist");
       },
       {"manifest-untrusted"},
       kFailing},
      {"a manifest that a cache may keep for a day",
       [&, this](Replies& replies) {
         published(replies);
         replies[launcher::kServerManifest].headers = {{"ETag", "\"m\""},
                                                       {"Cache-Control", "max-age=86400"}};
       },
       {"cached-too-long"},
       kWarnings},
      {"an index that describes another archive",
       [this](Replies& replies) {
         publish("earlier", "v1");
         write("package/maps/second.map", "another entry");
         publish("dist", "v2");
         const fs::path index = root_ / "dist" / launcher::kServerPackageIndex;
         fs::copy_file(root_ / "earlier" / launcher::kServerPackageIndex, index,
                       fs::copy_options::overwrite_existing);
         const auto digest = launcher::hash_file(index).value();
         sign_again("dist", [&](launcher::Manifest& m) {
           for (auto& line : m.files) {
             if (line.name == launcher::kServerPackageIndex) {
               line.size = digest.size;
               line.hash = digest.hash;
             }
           }
         });
         replies = replies_for("dist");
       },
       {"index-differs"},
       kFailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "dist");
    fs::remove_all(root_ / "earlier");
    Replies replies;
    c.arrange(replies);
    HttpTestServer server;
    serve(server, replies);
    const auto finished = check(server.base_url(), {"--json"});
    EXPECT_EQ(finished.status, exited(c.status)) << finished.output;
    const nlohmann::json report = report_of(finished);
    ASSERT_FALSE(report.is_discarded()) << finished.output;
    EXPECT_EQ(codes_of(report), c.codes) << finished.output;
    EXPECT_EQ(report["exit_status"], c.status);
  }
}

// A mirror left one publication behind: a launcher turns to it when the
// server fails it, and one that accepted the server's newer manifest then
// refuses the mirror's, and the mirror's older files fail the newer lines.
// So some launchers fail: an error, with the facts of both servers.
TEST_F(CheckTest, AMirrorOnePublicationBehindFailsAndTheJsonNamesBothServers) {
  publish("dist", "v1");
  const Replies older = replies_for("dist");
  const std::uint64_t older_serial = 1;
  write("package/brindelclient.exe", "client program, second edition");
  publish("dist", "v2");
  HttpTestServer server;
  HttpTestServer mirror;
  serve(server, replies_for("dist"));
  serve(mirror, older);

  const auto finished = check(server.base_url(), {"--mirror", mirror.base_url() + "/", "--json"});
  EXPECT_EQ(finished.status, exited(kFailing)) << finished.output;
  const nlohmann::json report = report_of(finished);
  ASSERT_FALSE(report.is_discarded()) << finished.output;
  EXPECT_EQ(report["format"], "brindel-check 1");
  EXPECT_EQ(report["status"], "failing");
  ASSERT_EQ(report["servers"].size(), 2u);
  const auto& main = report["servers"][0];
  EXPECT_EQ(main["address"], server.base_url());
  EXPECT_EQ(main["role"], "server");
  EXPECT_EQ(main["manifest"]["serial"], older_serial + 1);
  std::string public_key = read(root_ / "public.key");
  public_key.pop_back();
  EXPECT_EQ(main["manifest"]["signed_by"], public_key);
  EXPECT_TRUE(launcher::parse_utc_time(main["manifest"]["expires"].get<std::string>()));
  const auto& copy = report["servers"][1];
  EXPECT_EQ(copy["address"], mirror.base_url()) << "without the trailing slash";
  EXPECT_EQ(copy["role"], "mirror");
  EXPECT_EQ(copy["manifest"]["serial"], older_serial);

  std::set<std::string> differing;
  bool serial_found = false;
  for (const auto& finding : report["findings"]) {
    EXPECT_EQ(finding["server"], mirror.base_url()) << "the server itself is healthy";
    EXPECT_EQ(finding["severity"], "error");
    if (finding["code"] == "mirror-serial-differs") {
      serial_found = true;
      EXPECT_EQ(finding["file"], launcher::kServerManifest);
    } else {
      EXPECT_EQ(finding["code"], "file-differs");
      differing.insert(finding["file"].get<std::string>());
    }
  }
  EXPECT_TRUE(serial_found) << finished.output;
  // What the second publication changed, and nothing else.
  EXPECT_EQ(differing,
            (std::set<std::string>{launcher::kServerPackageVersion, launcher::kServerPackageArchive,
                                   launcher::kServerPackageIndex}));
  EXPECT_EQ(report["errors"], report["findings"].size());
  EXPECT_EQ(report["warnings"], 0);
}

// A server that does not answer is one finding, with the message a
// launcher shows then, not one for each of its files.
TEST_F(CheckTest, AServerThatDoesNotAnswerIsOneError) {
  const auto finished = check(test_support::refused_url(), {"--json"});
  EXPECT_EQ(finished.status, exited(kFailing)) << finished.output;
  const nlohmann::json report = report_of(finished);
  ASSERT_FALSE(report.is_discarded()) << finished.output;
  ASSERT_EQ(report["findings"].size(), 1u) << finished.output;
  EXPECT_EQ(report["findings"][0]["code"], "no-answer");
  EXPECT_NE(report["findings"][0]["message"].get<std::string>().find(
                "\"Could not check server brindellauncher version.\""),
            std::string::npos)
      << finished.output;
  EXPECT_TRUE(report["servers"][0]["manifest"].is_null());
}

// A mirror that holds what the server holds is no finding; each server has
// its line of facts.
TEST_F(CheckTest, AMirrorOfTheSamePublicationIsHealthy) {
  publish("dist", "v1");
  HttpTestServer server;
  HttpTestServer mirror;
  serve(server, replies_for("dist"));
  serve(mirror, replies_for("dist"));

  const auto finished = check(server.base_url(), {"--mirror", mirror.base_url()});
  EXPECT_EQ(finished.status, exited(kHealthy)) << finished.output;
  EXPECT_EQ(finished.output.rfind("server " + server.base_url() + ": manifest serial 1,", 0), 0u)
      << finished.output;
  EXPECT_NE(finished.output.find("\nmirror " + mirror.base_url() + ": manifest serial 1,"),
            std::string::npos)
      << finished.output;
  EXPECT_FALSE(mirror.request_log().empty()) << "the mirror was asked";
}

// A rollout is no fault: the check says which share of which installations
// takes the publication, in the server's line and in the JSON, and where
// the manifest carries none.
TEST_F(CheckTest, ReportsTheRolloutOfTheServersManifest) {
  publish("dist", "v1");
  write("package/brindelclient.exe", "client program, second edition");
  HttpTestServer server;
  struct Case {
    const char* name;
    std::vector<std::string> resign;  // after "v2" is published with a rollout of 30 %
    std::string line;
    nlohmann::json rollout;
  };
  const std::vector<Case> cases = {
      {"30 %",
       {},
       "rollout to 30 % of the installations of \"v1\" (groups 0 to 29), the others keep it",
       {{"share", 30}, {"replaces", "v1"}}},
      {"stopped",
       {"--rollout", "0"},
       "rollout stopped (0 %): installations of \"v1\" keep it",
       {{"share", 0}, {"replaces", "v1"}}},
      {"ended", {"--rollout", "100"}, "for every installation", nullptr},
  };
  publish("dist", "v2", {"--rollout", "30"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.resign.empty()) {
      std::vector<std::string> arguments = {"resign", "--secret-key",
                                            (root_ / "secret.key").string(), "--output",
                                            (root_ / "dist").string()};
      arguments.insert(arguments.end(), c.resign.begin(), c.resign.end());
      ASSERT_EQ(tool(arguments).status, exited(0));
    }
    serve(server, replies_for("dist"));
    const auto text = check(server.base_url());
    EXPECT_EQ(text.status, exited(kHealthy)) << text.output;
    const std::string first_line = text.output.substr(0, text.output.find('\n'));
    EXPECT_NE(first_line.find(", signed with "), std::string::npos) << first_line;
    EXPECT_EQ(first_line.substr(first_line.size() - c.line.size()), c.line) << first_line;

    const auto json = check(server.base_url(), {"--json"});
    const nlohmann::json report = report_of(json);
    ASSERT_FALSE(report.is_discarded()) << json.output;
    EXPECT_EQ(report["servers"][0]["manifest"]["rollout"], c.rollout) << json.output;
  }
}

// A publication with Zstandard entries checks as healthy: the served
// archive reads back as its index says.
TEST_F(CheckTest, AZstdPublicationIsHealthy) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "answer " + std::to_string(i) + "\n";
  write("package/answers.txt", text);
  publish("dist", "v1", {"--compression", "zstd"});
  ASSERT_NE(read(root_ / "dist" / launcher::kServerPackageIndex).find(" 93 "), std::string::npos);
  HttpTestServer server;
  serve(server, replies_for("dist"));
  const auto finished = check(server.base_url());
  EXPECT_EQ(finished.status, exited(kHealthy)) << finished.output;
}

// The text report: a line with the facts, one line per finding that names
// its severity, code and the file's address, and the verdict.
TEST_F(CheckTest, TheTextReportHasOneLinePerFinding) {
  publish("dist", "v1", {"--valid-days", "3"});
  Replies replies = replies_for("dist");
  replies[launcher::kServerPackageArchive].ranges = false;
  HttpTestServer server;
  serve(server, replies);

  const auto finished = check(server.base_url());
  EXPECT_EQ(finished.status, exited(kWarnings)) << finished.output;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = finished.output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(finished.output.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 4u) << finished.output;
  EXPECT_EQ(lines[0].rfind("server " + server.base_url() + ": manifest serial 1, valid until ", 0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("warning [manifest-expires-soon] " + server.base_url() + "/" +
                               launcher::kServerManifest + ": ",
                           0),
            0u)
      << lines[1];
  EXPECT_EQ(lines[2].rfind("warning [no-ranges] " + server.base_url() + "/" +
                               launcher::kServerPackageArchive + ": ",
                           0),
            0u)
      << lines[2];
  EXPECT_NE(lines[3].find("0 errors, 2 warnings"), std::string::npos) << lines[3];
}

// A healthy check asks for every file as a launcher does, and for the
// archive's ranges: the first without If-Range, the second with the ETag the
// first answer gave, the third with a version the server does not have.
TEST_F(CheckTest, AsksForRangesWithAndWithoutTheArchivesValidator) {
  publish("dist", "v1");
  const Replies replies = replies_for("dist");
  HttpTestServer server;
  serve(server, replies);
  ASSERT_EQ(check(server.base_url()).status, exited(kHealthy));

  const std::string archive = std::string("/") + launcher::kServerPackageArchive;
  const std::string etag = replies.at(launcher::kServerPackageArchive).headers[0].second;
  std::vector<test_support::RequestRecord> ranged;
  for (const auto& request : server.request_log()) {
    if (request.path == archive && !request.range.empty())
      ranged.push_back(request);
  }
  ASSERT_EQ(ranged.size(), 3u);
  EXPECT_EQ(ranged[0].if_range, "");
  EXPECT_EQ(ranged[0].status, 206);
  EXPECT_EQ(ranged[1].if_range, etag);
  EXPECT_EQ(ranged[1].status, 206);
  EXPECT_NE(ranged[2].if_range, etag);
  EXPECT_EQ(ranged[2].status, 200);
}

// cpp-httplib answers every Range with the range, If-Range or not: a real
// server that ignores If-Range, given the strong ETag a host would send.
TEST_F(CheckTest, AServerThatIgnoresIfRangeIsAWarning) {
  publish("dist", "v1");
  const Replies replies = replies_for("dist");
  httplib::Server http;
  http.Get(R"(/([A-Za-z0-9_.-]+))", [&](const httplib::Request& request, httplib::Response& out) {
    const auto found = replies.find(request.matches[1].str());
    if (found == replies.end()) {
      out.status = 404;
      return;
    }
    for (const auto& [name, value] : found->second.headers) out.set_header(name, value);
    out.set_content(found->second.body, "application/octet-stream");
  });
  const test_support::LoopbackServing serving(http, "http");

  const auto finished = check(serving.base_url(), {"--json"});
  EXPECT_EQ(finished.status, exited(kWarnings)) << finished.output;
  const nlohmann::json report = report_of(finished);
  ASSERT_FALSE(report.is_discarded()) << finished.output;
  EXPECT_EQ(codes_of(report), std::set<std::string>{"if-range-ignored"}) << finished.output;
  EXPECT_EQ(report["findings"][0]["file"], launcher::kServerPackageArchive);
}

TEST_F(CheckTest, RefusesAServerAddressOrKeyFileItCannotUse) {
  write("not-a-key", "ed25519:tooshort\n");
  const struct {
    std::vector<std::string> arguments;
    const char* says;
    int status;
  } cases[] = {
      {{"check", "--server", "ftp://127.0.0.1/halvory", "--public-key",
        (root_ / "public.key").string()},
       "not an http:// or https:// address",
       1},
      {{"check", "--server", "http://127.0.0.1:9", "--public-key", (root_ / "not-a-key").string()},
       "holds no public key",
       1},
      {{"check", "--server", "http://127.0.0.1:9", "--public-key", (root_ / "secret.key").string()},
       "holds no public key",
       1},
      {{"check", "--server", "http://127.0.0.1:9"}, "--public-key is missing", 2},
      {{"check", "--public-key", (root_ / "public.key").string()}, "--server is missing", 2},
  };
  for (const auto& c : cases) {
    const auto finished = tool(c.arguments);
    EXPECT_EQ(finished.status, exited(c.status)) << finished.output;
    EXPECT_NE(finished.output.find(c.says), std::string::npos) << finished.output;
  }
}

}  // namespace

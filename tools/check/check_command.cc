/*
 * Turns a parsed command line into a CheckSetup, runs check_distribution() on it and writes the
 * report to standard output. Addresses and key files are read first, so bad input throws before
 * the check begins. The exit status comes from the findings that were printed.
 */
#include "check_command.h"

#include <cstdio>
#include <string>

#include "check_setup.h"
#include "curl_global.h"
#include "distribution_check.h"
#include "key_files.h"
#include "publish_error.h"
#include "report_output.h"
#include "scratch_folder.h"

namespace check {
namespace {

std::string server_address(std::string address, const char* option) {
  if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
    throw publish::PublishError("The address \"" + address + "\" of " + option +
                                " is not an http:// or https:// address.");
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

int run_check(const publish::Command& command, std::int64_t now) {
  // Before any other thread: the hashing of a download runs on one.
  const launcher::CurlGlobal curl;
  CheckSetup setup;
  setup.server = server_address(command.server, "--server");
  for (const std::string& mirror : command.mirrors)
    setup.mirrors.push_back(server_address(mirror, "--mirror"));
  for (const std::string& file : command.public_keys)
    setup.trusted.push_back(publish::read_public_key(file));
  setup.now = now;
  const ScratchFolder scratch;
  setup.scratch = scratch.path();
  const Report report = check_distribution(setup);
  const std::string out = command.json ? report_json(report) : report_text(report);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return exit_status(report.findings);
}

}  // namespace check

// The launcher program: the whole run with the FLTK user interface, the
// server address of this installation, the keys it was built to trust and
// the launcher's own run options (run_options.h).
#include "built_in_trust.h"
#include "curl_global.h"
#include "fltk_user_interface.h"
#include "launcher_sequence.h"
#include "platform/time_zone.h"
#include "run_options.h"
#include "settings.h"

int main(int argc, char** argv) {
  // Both change what the whole process shares, so they come before the first
  // thread (the busy indicator's, or one of libcurl's name resolution).
  platform::pin_local_time_zone();
  const launcher::CurlGlobal curl;
  launcher::FltkUserInterface ui;
  const launcher::RunOptions options;
  return launcher::run_launcher(ui, argc, argv, launcher::server_base_url(),
                                launcher::server_mirror_urls(), launcher::built_in_trust(),
                                options);
}

// The launcher program: the whole run with the FLTK user interface and the
// server address of this installation.
#include "fltk_user_interface.h"
#include "launcher_sequence.h"
#include "platform/time_zone.h"
#include "settings.h"

int main(int argc, char** argv) {
  platform::pin_local_time_zone();  // before the first thread
  launcher::FltkUserInterface ui;
  return launcher::run_launcher(ui, argc, argv, launcher::server_base_url());
}

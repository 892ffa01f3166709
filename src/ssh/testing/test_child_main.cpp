// A stand-in for the processes the ssh code starts, for its tests:
//   ssh_test_child -G print        prints a fixed configuration
//   ssh_test_child -G echo ARGS... prints each argument on a line of its own, as it arrived
//   ssh_test_child -G fail         prints a configuration and exits with 1
//   ssh_test_child -G flood        prints 2 MiB
//   ssh_test_child -G hang         prints a line and sleeps for a minute
//   ssh_test_child -G helper PROMPT  the password helper's whole process body, with an empty
//                                  keyring and Yes to every question
//   ssh_test_child --ask-terminal  asks in its terminal: exit code 3 when nobody could be asked,
//                                  0 when an answer came
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "credentials/memory_backend.hpp"
#include "ssh/password_helper.hpp"
#include "ssh/terminal_prompt.hpp"

namespace {

class YesAsker final : public orvane::ssh::YesNoAsker {
 public:
  bool ask_yes_no(std::string_view, std::string_view) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--ask-terminal") return orvane::ssh::ask_on_terminal("Password: ") ? 0 : 3;
  if (mode != "-G" || argc < 3) return 2;
  std::string what = argv[2];
  if (what == "print" || what == "fail") {
    std::fputs("user ana\nhostname h\n", stdout);
    return what == "fail" ? 1 : 0;
  }
  if (what == "echo") {
    for (int i = 3; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
  }
  if (what == "helper" && argc == 4) {
    orvane::credentials::MemoryBackend backend;
    orvane::credentials::CredentialStore store(backend);
    YesAsker asker;
    return orvane::ssh::password_helper_main("0F6B1C1E-AAAA-4BBB-8CCC-DDDDDDDDDDDD", argv[3], store, asker);
  }
  if (what == "flood") {
    std::string line(1023, 'x');
    line += '\n';
    for (int i = 0; i < 2048; ++i) std::fputs(line.c_str(), stdout);
    return 0;
  }
  if (what == "hang") {
    std::fputs("user ana\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  return 2;
}

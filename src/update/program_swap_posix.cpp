// The program's replacement on POSIX: one rename over the running program, whose file lives on
// until it exits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/program_swap.hpp"

namespace orvane::update {
namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::expected<void, std::string> replace_program(const std::filesystem::path& downloaded,
                                                 const std::filesystem::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return std::unexpected("The program to update isn't there: " + errno_text());
  if (::chmod(downloaded.c_str(), info.st_mode & 07777) != 0)
    return std::unexpected("The update couldn't be made runnable: " + errno_text());
  if (::rename(downloaded.c_str(), program.c_str()) != 0)
    return std::unexpected("The update couldn't replace the program: " + errno_text());
  // The rename is durable once the folder is.
  const int dir = ::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

void remove_replaced_programs(const std::filesystem::path& /*program*/) {}

}  // namespace orvane::update

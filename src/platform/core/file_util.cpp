#include "platform/core/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvid {

bool IsContainedRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {
std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }
}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
  const auto Fail = [](std::string reason) { return Status::Fail(std::move(reason)); };
  // Non-blocking so that a named pipe is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(ErrnoText());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(ErrnoText());
  // A directory opens and reads as nothing at all; it must not pass for an empty file.
  if (S_ISDIR(st.st_mode)) return Fail("it is a directory");
  if (!S_ISREG(st.st_mode)) return Fail("it is not a regular file");
  std::string out;
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  char spill[4096];
  for (;;) {
    // Read into the sized buffer, then into a small one: the file may have
    // grown since fstat, and the whole of a large file is not allocated twice.
    const bool in_place = done < out.size();
    const ssize_t n = in_place ? ::read(fd, out.data() + done, out.size() - done) : ::read(fd, spill, sizeof spill);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoText());
    }
    if (n == 0) break;
    if (!in_place) out.append(spill, static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

Status WriteFileAtomic(const std::string& path, std::string_view bytes) {
  const std::string part = path + ".~write";
  const auto fail = [&](const char* what) {
    Status failed = Status::Fail(std::string(what) + " " + path + ": " + ErrnoText());
    ::unlink(part.c_str());
    return failed;
  };
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create");
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return fail("cannot write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("cannot sync");
  }
  if (::close(fd) != 0) return fail("cannot close");
  if (::rename(part.c_str(), path.c_str()) != 0) return fail("cannot rename over");
  // The rename itself lasts a power loss only once the folder is synced.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace corvid

// tests/unit/support/file_size_limit.hpp - run code in a child process under a file size limit
// with_file_size_limit<Result>(limit, body) forks, caps RLIMIT_FSIZE at limit bytes in the child
// (SIGXFSZ ignored, so writes past it fail with EFBIG instead of killing the child), runs body
// there and hands back the trivially copyable Result it returned through a pipe.
#ifndef VOST_TESTS_SUPPORT_FILE_SIZE_LIMIT_HPP
#define VOST_TESTS_SUPPORT_FILE_SIZE_LIMIT_HPP

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vost_test {

template <typename Result, typename Body> Result with_file_size_limit(rlim_t limit, Body body) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("pipe");
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    Result r = body();
    ssize_t sent = ::write(channel[1], &r, sizeof r);
    ::_exit(sent == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  ::close(channel[1]);
  Result r{};
  ssize_t got = ::read(channel[0], &r, sizeof r);
  ::close(channel[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_EQ(got, static_cast<ssize_t>(sizeof r));
  return r;
}

}  // namespace vost_test

#endif

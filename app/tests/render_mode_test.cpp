// The result line of render and viewer mode goes only to a descriptor open
// for writing; anything else gets nothing and nothing fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "app/render_mode.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

TEST(RenderModeResultLine, OnlyADescriptorOpenForWritingGetsTheLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(WriteResultLine(fds[1], 8));
  EXPECT_FALSE(WriteResultLine(fds[0], 9)) << "the pipe's reading end";
  ::close(fds[1]);
  EXPECT_EQ(ReadAllFrom(fds[0]), "kP2 query 8\n");
  ::close(fds[0]);
  EXPECT_FALSE(WriteResultLine(fds[1], 10)) << "a closed descriptor";

  test::TempDir dir;
  const std::string path = dir.File("result.txt");
  test::TempDir::Write(path, "");
  const int readOnly = ::open(path.c_str(), O_RDONLY);
  const int readWrite = ::open(path.c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(readOnly, 0);
  ASSERT_GE(readWrite, 0);
  EXPECT_FALSE(WriteResultLine(readOnly, 11));
  EXPECT_TRUE(WriteResultLine(readWrite, 13));
  ::close(readOnly);
  ::close(readWrite);
  EXPECT_EQ(test::TempDir::Read(path), "kP2 query 13\n");
  // 0 names no caller; a negative number no descriptor.
  EXPECT_FALSE(WriteResultLine(0, 8));
  EXPECT_FALSE(WriteResultLine(-4, 8));
}

}  // namespace
}  // namespace kp

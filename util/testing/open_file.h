// A test file in a temporary directory, open through the file routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/files.h"
#include "tests/support/test_support.h"
#include "util/file_access.h"

namespace vostrel::testing {

// A file holding the given bytes, open with the given access (read and write
// unless asked otherwise); closed when the test is done with it.
class OpenFile {
 public:
  explicit OpenFile(const std::string& bytes, int16_t mode = 2) : path_(dir_ / "F.BIN") {
    write_file(path_, bytes);
    handle_ = FOPEN(path_, mode);
    EXPECT_GE(handle_, 0);
  }
  ~OpenFile() { FCLOSE(handle_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int16_t handle() const { return handle_; }
  const std::string& path() const { return path_; }
  std::string bytes() const { return read_file(path_); }
  // Asked of the host directly, so the pending error code stays as it is.
  int64_t position() const { return host::files().seek(handle_, 0, 1).value; }

 private:
  TempDir dir_;
  std::string path_;
  int16_t handle_ = -1;
};

}  // namespace vostrel::testing

// Small pieces shared by the benchmark tools: the 4-byte Microsoft Binary
// Format numbers of the PCBoard files, whole-file I/O and error exits.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(99);
}

// Whole numbers 0 .. 2^24 as the 4-byte MBF single: exponent byte e + 129,
// then the 23 fraction bits below the leading 1, sign bit 0.
inline void put_mbf(uint8_t* out, uint32_t n) {
  if (n == 0) {
    std::memset(out, 0, 4);
    return;
  }
  int e = 31 - __builtin_clz(n);
  uint32_t mantissa = e <= 23 ? (n << (23 - e)) & 0x7FFFFF : (n >> (e - 23)) & 0x7FFFFF;
  out[0] = static_cast<uint8_t>(mantissa & 0xFF);
  out[1] = static_cast<uint8_t>((mantissa >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>((mantissa >> 16) & 0x7F);
  out[3] = static_cast<uint8_t>(e + 129);
}

inline uint32_t get_mbf(const uint8_t* in) {
  if (in[3] == 0) return 0;
  int e = static_cast<int>(in[3]) - 129;
  if (e < 0 || (in[2] & 0x80) != 0) return 0;
  uint32_t m = (uint32_t{in[2] & 0x7Fu} << 16) | (uint32_t{in[1]} << 8) | in[0] | 0x800000u;
  return e <= 23 ? m >> (23 - e) : m << (e - 23);
}

inline void write_file(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("create " + path);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) die("write " + path);
    done += static_cast<size_t>(put);
  }
  ::close(fd);
}

// Reads the whole open file from its start: one fstat and, as a rule, one read.
inline bool read_fd(int fd, std::string& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::pread(fd, &out[done], out.size() - done, static_cast<off_t>(done));
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  out.resize(done);
  return true;
}

inline std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open " + path);
  std::string out;
  if (!read_fd(fd, out)) die("read " + path);
  ::close(fd);
  return out;
}

}  // namespace bench

// The CRC floor of bench/cross_fs_bench.py: the CRC-32 of as many megabytes
// as the argument says, at memory speed, with the program's own routine: a
// buffer of 64 MB (larger than the caches) taken again and again. Prints the
// CPU seconds of the CRC alone (not of filling the buffer) and the CRC.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "util/crc32.h"

int main(int argc, char** argv) {
  constexpr size_t kBuffer = 64u << 20;
  size_t left = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000) << 20;
  std::vector<char> buf(kBuffer);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 2654435761u >> 24);
  const std::clock_t start = std::clock();
  uint32_t crc = 0xFFFFFFFFu;
  while (left > 0) {
    const size_t n = left < kBuffer ? left : kBuffer;
    crc = kv::Crc32Update(crc, buf.data(), n);
    left -= n;
  }
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  std::printf("%.4f %08X\n", seconds, ~crc);
  return 0;
}

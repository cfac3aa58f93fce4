#pragma once
// The constants and the 128-entry table of the C library's exp (glibc 2.28
// and later, musl 1.2): the data its vector twin in exp_lanes-inl.h needs to
// perform the library's own operations. They are mathematical constants: with
// H_i the double nearest 2^(i/128) and t_i the double nearest
// (2^(i/128) - H_i) / H_i,
//   kExpTable[2 i]     = bits of t_i,
//   kExpTable[2 i + 1] = bits of H_i - (i << 45),
// so that adding k << 45 to the second word of entry k mod 128 gives the bits
// of 2^(k/128) for any k in range. The table was checked against 200-bit
// arithmetic and against the library's own data; the load-time check of
// exp_choice.cpp compares the results on every entry.
#include <cstdint>

namespace planestat {
namespace exp_data {

constexpr int kTableBits = 7;
constexpr int kTableSize = 1 << kTableBits;

constexpr double kInvLn2N = 0x1.71547652b82fep+7;     // 128 / ln 2
constexpr double kNegLn2HiN = -0x1.62e42fefa0000p-8;  // -(ln 2 / 128), high part
constexpr double kNegLn2LoN = -0x1.cf79abc9e3b3ap-47; // -(ln 2 / 128), low part
constexpr double kShift = 0x1.8p52;                   // rounds x * 128/ln 2 to an integer
constexpr double kC2 = 0x1.ffffffffffdbdp-2;
constexpr double kC3 = 0x1.555555555543cp-3;
constexpr double kC4 = 0x1.55555cf172b91p-5;
constexpr double kC5 = 0x1.1111167a4d017p-7;

extern const uint64_t kExpTable[2 * kTableSize];

} // namespace exp_data
} // namespace planestat

/*
 * Computes the SHA-256 digests of many files, several at a time on one thread, and hands each to a
 * callback with the caller's id. Add reads a small file whole into a free lane; when all lanes are
 * busy, Step first advances them together until at least one is done. Larger files, and all files
 * where the processor lacks the instructions, are hashed within Add itself. Digests can therefore
 * arrive in another order than the files were added, and Finish has to follow the last Add, since
 * the destructor drops what is still in the lanes.
 */
#include "platform/files/sha256_lanes.h"

#include <algorithm>
#include <cstring>

#include "platform/files/fd.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define TVK_SHA_LANES 1
#endif

namespace tvk::platform {
namespace {

constexpr std::size_t kBlock = 64;

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#if TVK_SHA_LANES
// The round constants of SHA-256, four to a group of rounds.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `blocks` blocks of each of N messages into the N states, the rounds of
// the N interleaved so that each stream's wait for its last round is
// another stream's work. The SHA instructions keep a state as two vectors,
// (a, b, e, f) and (c, d, g, h), and a group of four message words per
// vector; the words of group j >= 4 come from the four groups before it.
template <int N>
__attribute__((target("sha,sse4.1"))) void Compress(std::uint32_t* const* state, const unsigned char* const* data,
                                                     std::size_t blocks) {
  // Reverses the bytes within each 32-bit word: SHA-256 reads its message words big-endian, while
  // the load is little-endian.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i abef[N], cdgh[N];
#pragma GCC unroll 4
  for (int n = 0; n < N; ++n) {
    // The shuffles and the two lines after them regroup a..d and e..h into the halves the
    // instructions expect, with a and c in the highest word.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state[n])), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state[n] + 4)), 0x1B);
    abef[n] = _mm_alignr_epi8(dcba, efgh, 8);
    cdgh[n] = _mm_blend_epi16(efgh, dcba, 0xF0);
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    __m128i abefBefore[N], cdghBefore[N], words[N][4];
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
      // The state from before the block is added back after its 64 rounds, so it has to be kept
      // aside.
      abefBefore[n] = abef[n];
      cdghBefore[n] = cdgh[n];
    }
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) {
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * j));
#pragma GCC unroll 4
      for (int n = 0; n < N; ++n) {
        // Four slots serve as a ring of the last four groups. At j = 5, slot 1 still holds group 1
        // and is overwritten with group 5, made from groups 1 to 4.
        __m128i& w = words[n][j % 4];
        if (j < 4) {
          w = _mm_shuffle_epi8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(data[n] + kBlock * b + 16 * j)), swap);
        } else {
          // The alignr picks the words seven places back, which straddle two groups: for j = 4
          // (words 16 to 19) these are words 9 to 12.
          const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w, words[n][(j + 1) % 4]),
                                            _mm_alignr_epi8(words[n][(j + 3) % 4], words[n][(j + 2) % 4], 4));
          w = _mm_sha256msg2_epu32(sum, words[n][(j + 3) % 4]);
        }
        const __m128i wk = _mm_add_epi32(w, k);
        // Each instruction does two rounds with the lower two words of `wk`; 0x0E brings down the
        // upper two for the second. After two rounds the old (a, b, e, f) is the new (c, d, g, h),
        // so the result goes into the other variable, and after four rounds both names fit again.
        cdgh[n] = _mm_sha256rnds2_epu32(cdgh[n], abef[n], wk);
        abef[n] = _mm_sha256rnds2_epu32(abef[n], cdgh[n], _mm_shuffle_epi32(wk, 0x0E));
      }
    }
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
      abef[n] = _mm_add_epi32(abef[n], abefBefore[n]);
      cdgh[n] = _mm_add_epi32(cdgh[n], cdghBefore[n]);
    }
  }
#pragma GCC unroll 4
  for (int n = 0; n < N; ++n) {
    // Undoes the regrouping from the start, back to a..h in memory order.
    const __m128i feba = _mm_shuffle_epi32(abef[n], 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh[n], 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state[n]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state[n] + 4), _mm_alignr_epi8(dchg, feba, 8));
  }
}

// Turns the run-time count into the template's constant. `lanes` must be 1 to 4, as the default
// case reads four pointers from each array.
void CompressLanes(std::size_t lanes, std::uint32_t* const* state, const unsigned char* const* data,
                   std::size_t blocks) {
  switch (lanes) {
    case 1: Compress<1>(state, data, blocks); break;
    case 2: Compress<2>(state, data, blocks); break;
    case 3: Compress<3>(state, data, blocks); break;
    default: Compress<4>(state, data, blocks); break;
  }
}
#endif

}  // namespace

// A file read whole and padded as SHA-256 ends a message (a 1 bit, zeros,
// the length in bits), so that all its blocks are hashed alike.
struct Sha256Lanes::Lane {
  std::unique_ptr<unsigned char[]> bytes;
  // Bytes allocated in `bytes`. The buffer stays with the lane for later files and is replaced
  // only by a larger one.
  std::size_t room = 0;
  std::size_t blocks = 0;
  // Blocks already compressed into `state`; the lane is done when this reaches `blocks`.
  std::size_t hashed = 0;
  std::uint32_t state[8] = {};
  std::size_t id = 0;
  bool busy = false;

  bool Load(int fd, std::uint64_t size) {
    // The 9 is the 0x80 byte plus the eight length bytes, rounded up to whole blocks: 55 bytes fit
    // one block, 56 need two, and an empty file still has one.
    blocks = static_cast<std::size_t>((size + 9 + kBlock - 1) / kBlock);
    const std::size_t need = blocks * kBlock;
    if (need > room) {
      // Never zeroed: the file and its padding fill every byte hashed.
      bytes.reset(new unsigned char[need]);
      room = need;
    }
    if (!ReadAllAt(fd, bytes.get(), static_cast<std::size_t>(size))) return false;
    const auto length = static_cast<std::size_t>(size);
    bytes[length] = 0x80;
    std::memset(bytes.get() + length + 1, 0, need - length - 1 - 8);
    const std::uint64_t bits = size * 8;
    // Big-endian, the lowest byte last: a file of 3 bytes ends in seven zeros and 24.
    for (int i = 0; i < 8; ++i) bytes[need - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    std::copy(kInitial.begin(), kInitial.end(), state);
    hashed = 0;
    return true;
  }

  Sha256Bytes Digest() const {
    Sha256Bytes out{};
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * b));
    }
    return out;
  }
};

// The caller can turn the lanes off, but cannot turn them on where the processor lacks the
// instructions.
Sha256Lanes::Sha256Lanes(Done done, bool sideBySide) : done_(std::move(done)), sideBySide_(sideBySide && SideBySide()) {
  for (auto& lane : lanes_) lane = std::make_unique<Lane>();
}

// Defined here because destroying the lanes needs the complete Lane type.
Sha256Lanes::~Sha256Lanes() = default;

bool Sha256Lanes::SideBySide() {
#if TVK_SHA_LANES
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    // SSSE3 is asked for as well, since the byte shuffle and alignr in Compress belong to it.
    const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return sse41 && (b & bit_SHA) != 0;
  }();
  return has;
#else
  return false;
#endif
}

bool Sha256Lanes::Add(std::size_t id, int fd, std::uint64_t size) {
  // HashRange reads in steps, so a large file is never held in memory whole.
  if (!sideBySide_ || size > kSideBySideBytes) {
    Sha256 digest;
    if (!HashRange(fd, 0, size, digest)) return false;
    done_(id, digest.Digest());
    return true;
  }
  auto free = std::find_if(lanes_.begin(), lanes_.end(), [](const auto& lane) { return !lane->busy; });
  if (free == lanes_.end()) {
    Step();
    // This search always finds a lane, because Step finishes the one with the fewest blocks left.
    free = std::find_if(lanes_.begin(), lanes_.end(), [](const auto& lane) { return !lane->busy; });
  }
  Lane& lane = **free;
  // The lane is marked busy only after a complete read. On failure it stays free and no digest is
  // reported for this id.
  if (!lane.Load(fd, size)) return false;
  lane.id = id;
  lane.busy = true;
  return true;
}

void Sha256Lanes::Step() {
#if TVK_SHA_LANES
  std::uint32_t* state[kLanes];
  const unsigned char* data[kLanes];
  Lane* busy[kLanes];
  std::size_t count = 0;
  std::size_t blocks = 0;
  for (auto& lane : lanes_) {
    if (!lane->busy) continue;
    const std::size_t left = lane->blocks - lane->hashed;
    // All streams advance by the smallest remainder: with 5, 2 and 9 blocks left, each does 2, the
    // second finishes and the others keep 3 and 7.
    blocks = count == 0 ? left : std::min(blocks, left);
    busy[count++] = lane.get();
  }
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    state[i] = busy[i]->state;
    data[i] = busy[i]->bytes.get() + kBlock * busy[i]->hashed;
  }
  CompressLanes(count, state, data, blocks);
  for (std::size_t i = 0; i < count; ++i) {
    Lane& lane = *busy[i];
    lane.hashed += blocks;
    if (lane.hashed == lane.blocks) {
      lane.busy = false;
      done_(lane.id, lane.Digest());
    }
  }
#endif
}

// Ends because every Step completes at least one lane. With the lanes turned off none is ever
// busy, and nothing is left to do.
void Sha256Lanes::Finish() {
  while (std::any_of(lanes_.begin(), lanes_.end(), [](const auto& lane) { return lane->busy; })) Step();
}

}  // namespace tvk::platform

#include "platform/files/sha256_lanes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/fd.h"
#include "platform/files/sha256.h"

namespace tvk::platform {
namespace {

// Bytes that differ from file to file and from place to place.
std::string Bytes(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

Fd FileHolding(const std::string& bytes) {
  Fd fd(::memfd_create("lanes", MFD_CLOEXEC));
  EXPECT_GE(fd.get(), 0);
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// Sizes around each edge of SHA-256's padding (55/56 bytes fit one block,
// 56 to 63 take a second one), one of many blocks, and both sides of the
// largest file hashed in a lane.
const std::vector<std::size_t> kSizes = {0,     1,     55,    56,    63,      64,      65,     119,
                                         120,   127,   128,   1000,  50000,   4096,    3,      1u << 20,
                                         (1u << 20) + 1,   3u << 20, 200000, 64 * 9, 77};

class Sha256LanesTest : public ::testing::TestWithParam<bool> {};

TEST_P(Sha256LanesTest, EachFileGetsTheDigestOfItsBytesOnce) {
  std::map<std::size_t, Sha256Bytes> got;
  std::map<std::size_t, int> times;
  Sha256Lanes lanes(
      [&](std::size_t id, const Sha256Bytes& digest) {
        got[id] = digest;
        ++times[id];
      },
      GetParam());
  std::vector<std::string> files;
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    files.push_back(Bytes(kSizes[i], static_cast<std::uint32_t>(i)));
    const Fd fd = FileHolding(files.back());
    ASSERT_TRUE(lanes.Add(100 + i, fd.get(), kSizes[i])) << kSizes[i];
  }
  const Fd abc = FileHolding("abc");
  ASSERT_TRUE(lanes.Add(99, abc.get(), 3));
  lanes.Finish();
  EXPECT_EQ(HexOf(got[99]), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  got.erase(99);
  ASSERT_EQ(got.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(HexOf(got[100 + i]), HexOf(Sha256Of(files[i]))) << "size " << kSizes[i];
    EXPECT_EQ(times[100 + i], 1) << "size " << kSizes[i];
  }
}

TEST_P(Sha256LanesTest, AFileThatEndsFirstGetsNoDigestAndSparesTheOthers) {
  std::map<std::size_t, Sha256Bytes> got;
  Sha256Lanes lanes([&](std::size_t id, const Sha256Bytes& digest) { got[id] = digest; }, GetParam());
  const std::string a = Bytes(5000, 1), b = Bytes(300, 2), c = Bytes(70000, 3);
  const Fd fa = FileHolding(a), fb = FileHolding(b), fc = FileHolding(c);
  EXPECT_TRUE(lanes.Add(1, fa.get(), a.size()));
  EXPECT_FALSE(lanes.Add(2, fb.get(), b.size() + 1));      // shorter than said
  EXPECT_FALSE(lanes.Add(3, -1, 10));                       // no file at all
  EXPECT_FALSE(lanes.Add(4, fc.get(), (2u << 20)));         // beyond a lane, shorter than said
  EXPECT_TRUE(lanes.Add(5, fc.get(), 1000));                // only the first 1000 bytes
  lanes.Finish();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(HexOf(got[1]), HexOf(Sha256Of(a)));
  EXPECT_EQ(HexOf(got[5]), HexOf(Sha256Of(std::string_view(c).substr(0, 1000))));
}

INSTANTIATE_TEST_SUITE_P(SideBySideAndAlone, Sha256LanesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SideBySide" : "OneAtATime"; });

TEST(Sha256Lanes, SideBySideDigestsWaitForFourFilesOrFinish) {
  if (!Sha256Lanes::SideBySide()) GTEST_SKIP() << "this processor has no SHA instructions";
  std::vector<std::size_t> done;
  Sha256Lanes lanes([&](std::size_t id, const Sha256Bytes&) { done.push_back(id); });
  const std::string small = Bytes(100, 9), large = Bytes(10000, 8);
  const Fd fs = FileHolding(small), fl = FileHolding(large);
  for (std::size_t id = 0; id < 4; ++id) ASSERT_TRUE(lanes.Add(id, id == 1 ? fs.get() : fl.get(), id == 1 ? 100 : 10000));
  EXPECT_TRUE(done.empty());
  // A fifth file needs a lane: the four are hashed together until the
  // shortest is done.
  ASSERT_TRUE(lanes.Add(4, fl.get(), 10000));
  EXPECT_EQ(done, std::vector<std::size_t>{1});
  lanes.Finish();
  EXPECT_EQ(done, (std::vector<std::size_t>{1, 0, 2, 3, 4}));
}

}  // namespace
}  // namespace tvk::platform

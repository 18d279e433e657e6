// Our MD5 against the vectors of RFC 1321 and md5sum's digests of messages whose padding falls
// on either side of a block's end; and the queue that sums the decoded samples on a thread of its
// own, which must give back every byte in order and the same digest as one pass over them.
#include "md5_sum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "md5_queue.h"
#include "test_files.h"

namespace {

std::string Hex(const Md5Sum::Digest& digest) {
  std::string text;
  for (const std::uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

TEST(Md5Sum, KnownDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      // RFC 1321, A.5.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // md5sum of so many "a"s: the padding's 1 bit and length in one block or spilling into
      // a second, and a million, which crosses every piece size below.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    const Bytes message = Ascii(c.message);
    EXPECT_EQ(Hex(Md5Sum::Of(message)), c.digest) << c.message.size() << " bytes";
    // The same in pieces of every size around a block.
    for (const std::size_t piece : {1, 3, 63, 64, 65, 1000}) {
      Md5Sum md5;
      for (std::size_t at = 0; at < message.size(); at += piece) {
        md5.Update({message.data() + at, std::min(piece, message.size() - at)});
      }
      EXPECT_EQ(Hex(md5.Finish()), c.digest) << c.message.size() << " bytes by " << piece;
    }
  }
}

// Blocks of many sizes, some cut by the ring's end, one larger than the ring, each read back in
// pieces of its own before the next is queued, as the FLAC reader reads them: the bytes come back
// in order and the digest is that of them all, on a thread of its own and without.
TEST(Md5Queue, GivesEveryByteBackAndTheirDigest) {
  constexpr std::size_t kUnit = 12;  // six channels: the ring is no whole number of units
  const std::size_t ringUnits = Md5Queue::kRingBytes / kUnit;
  const std::size_t blocks[] = {
      1, 4095, 4096, 1000, ringUnits - 3, 7, ringUnits, 4096, 3, 2 * ringUnits + 5, 4096, 1};
  Bytes all;
  std::uint32_t seed = 1;
  for (const std::size_t units : blocks) {
    const Bytes block = RandomBytes(units * kUnit, seed++);
    all.insert(all.end(), block.begin(), block.end());
  }
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "inline");
    Md5Queue queue(kUnit, threaded);
    Bytes back;
    std::size_t at = 0;
    for (const std::size_t units : blocks) {
      const Md5Queue::Room room = queue.Reserve(units);
      const std::size_t bytes = units * kUnit;
      const std::size_t first = room.firstUnits * kUnit;
      ASSERT_LE(first, bytes);
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(at), first, room.first);
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(at + first), bytes - first,
                  room.second);
      queue.Commit();
      at += bytes;
      EXPECT_EQ(queue.Unread(), bytes);
      Bytes piece(1000);
      while (queue.Unread() > 0) {
        const std::size_t n = queue.Read(piece.data(), piece.size());
        back.insert(back.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
      }
    }
    EXPECT_TRUE(back == all);
    EXPECT_EQ(Hex(queue.Finish()), Hex(Md5Sum::Of(all)));
  }
}

}  // namespace

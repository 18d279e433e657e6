#include "md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const Md5Hasher::Digest& digest) {
  std::string hex;
  for (std::uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// RFC 1321's own vectors, and messages around the 56-byte edge of the padding, fed in pieces
// of every awkward size.
TEST(Md5Hasher, GivesTheDigestsOfTheStandard) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 20));
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
      Md5Hasher hasher;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.message.data());
      for (std::size_t at = 0; at < c.message.size(); at += piece) {
        hasher.Update(bytes + at, std::min(piece, c.message.size() - at));
      }
      EXPECT_EQ(Hex(hasher.Finish()), c.digest) << piece << " bytes at a time";
      // Finish() starts a new message.
      EXPECT_EQ(Hex(hasher.Finish()), "d41d8cd98f00b204e9800998ecf8427e");
    }
  }
}

}  // namespace

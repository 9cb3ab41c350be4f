// The request signature's digest against RFC 1321's test suite and inputs whose last
// block needs a second padding block. Runs natively and under Wine (CNG).
#include <gtest/gtest.h>

#include <string>

#include "sdk/md5.h"

namespace {

TEST(Md5Hex, MatchesKnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      // RFC 1321, appendix A.5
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
      // Around the block size: 56 bytes and more in the last block need a second one.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      // Bytes, not C strings: a zero byte and code page 936 text count like any other.
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
      {"\xcf\xc2\xd4\xd8", "ee0e8fc236e27d3083360b47d2b9268f"},  // 下载
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TamsuSdk::md5Hex(c.input), c.digest) << "length " << c.input.size();
  }
}

}  // namespace

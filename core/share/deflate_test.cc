/*
 * Checks the raw DEFLATE pair against zlib, crossing the two so that a mistake shared by both
 * directions cannot cancel out. Further tests cover the output cap, damaged input and a small
 * stream that inflates to a great deal.
 */
#include "share/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace tovanel {
namespace {

// zlib itself, as the independent side: raw streams (negative window bits).
std::string ZlibDeflateRaw(const std::string& in) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the stream's settings, so it is asked for after initialising; that much
  // room lets a single finishing call complete.
  std::string out(deflateBound(&zs, in.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string ZlibInflateRaw(const std::string& in, std::size_t room) {
  z_stream zs{};
  inflateInit2(&zs, -15);
  std::string out(room, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

std::string Sample() {
  std::string s;
  // The changing number keeps the sentences from being exact copies, while the text stays
  // repetitive enough for the size check below.
  for (int i = 0; i < 3000; ++i) s += "In the beginning God created the heaven and the earth " + std::to_string(i * 7919 % 1000) + ". ";
  return s;
}

TEST(DeflateTest, ReadsAndWritesWhatZlibDoes) {
  for (const std::string& text : {std::string(), std::string("a"), Sample()}) {
    // The extra byte gives zlib some output room even for the empty text.
    EXPECT_EQ(ZlibInflateRaw(DeflateRaw(text), text.size() + 1), text) << "zlib reads ours";
    EXPECT_EQ(InflateRaw(ZlibDeflateRaw(text), 1 << 20), text) << "we read zlib's";
  }
  // Streams whose last code ends in their last byte, at every length.
  std::string growing;
  for (int i = 0; i < 300; ++i) {
    // Steps of 7 visit all 26 letters before repeating, since 7 and 26 share no factor.
    growing += static_cast<char>('a' + i * 7 % 26);
    ASSERT_EQ(InflateRaw(DeflateRaw(growing), 1 << 20), growing) << i;
    ASSERT_EQ(InflateRaw(ZlibDeflateRaw(growing), 1 << 20), growing) << i;
  }
  EXPECT_LT(DeflateRaw(Sample()).size(), Sample().size() / 4);
}

TEST(DeflateTest, StopsAtTheCapAndRefusesBrokenStreams) {
  const std::string text = Sample();
  const std::string packed = DeflateRaw(text);
  EXPECT_EQ(InflateRaw(packed, text.size()), text) << "exactly at the cap is kept";
  EXPECT_EQ(InflateRaw(packed, text.size() - 1), std::nullopt);
  EXPECT_EQ(InflateRaw(packed.substr(0, packed.size() / 2), 1 << 20), std::nullopt) << "cut short";
  // Eight bytes exceed the four zero bytes that InflateRaw itself appends and tolerates as unread.
  EXPECT_EQ(InflateRaw(packed + "xxxxxxxx", 1 << 20), std::nullopt) << "bytes after the end";
  // The low three bits of 0xFF announce a final block of the reserved type 3, which is invalid.
  EXPECT_EQ(InflateRaw("\xff\xff\xff", 1 << 20), std::nullopt) << "not DEFLATE";
  // Even empty data compresses to a block with an end, so no input at all is not a stream.
  EXPECT_EQ(InflateRaw("", 1 << 20), std::nullopt);
}

TEST(DeflateTest, ABombIsDroppedAtTheCap) {
  // 64 MiB of zeros packs into about 64 KiB.
  const std::string bomb = ZlibDeflateRaw(std::string(64u << 20, '\0'));
  ASSERT_LT(bomb.size(), 100000u);
  // Full pieces of 16384 bytes reach the 1 MiB cap after 64, so the 65th ends the call, far short
  // of the 4096 the whole output would take.
  EXPECT_EQ(InflateRaw(bomb, 1 << 20), std::nullopt);
}

}  // namespace
}  // namespace tovanel

/*
 * Makes the service's random codes, tokens, ids and tags, and hashes and compares secrets. Every
 * random value starts at RandomBytes, which throws when OpenSSL fails, so no value is built from
 * unfilled bytes. Nothing is kept between calls, so they can come in any order.
 */
#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tovanel::sync {
namespace {

template <std::size_t N>
std::array<unsigned char, N> RandomBytes() {
  std::array<unsigned char, N> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(N)) != 1) {
    throw std::runtime_error("the random source failed");
  }
  return bytes;
}

std::string Hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

std::string NewCode() {
  // Rejection sampling keeps every code equally likely: 4294000000 is the
  // largest multiple of a million below 2^32.
  for (;;) {
    auto bytes = RandomBytes<4>();
    std::uint32_t n = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                      (std::uint32_t{bytes[2]} << 8) | bytes[3];
    if (n >= 4294000000u) continue;
    std::string code = std::to_string(n % 1000000);
    // Pads with zeros on the left: 42 becomes "000042".
    return std::string(6 - code.size(), '0') + code;
  }
}

std::string NewToken() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto bytes = RandomBytes<32>();
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    // Three bytes give four characters; bits already used drop off the top of `acc`.
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // 32 bytes are 256 bits: 42 characters and 4 bits over, moved up by two to make the 43rd.
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

std::string NewId() {
  auto bytes = RandomBytes<16>();
  return Hex(bytes.data(), bytes.size());
}

// The quotes belong to the tag, which is stored, compared and sent as the ETag in this form.
std::string NewTag() { return '"' + NewId() + '"'; }

std::string Digest(std::string_view text) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return Hex(out, sizeof out);
}

bool SameSecret(std::string_view a, std::string_view b) {
  // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovanel::sync

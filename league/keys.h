// The league's Ed25519 keys (libsodium) and their files. A key file is text: a header
// line naming what it holds, then the key as hexadecimal on one line.
//
//   TAVI-LEAGUE PUBLIC KEY 1          TAVI-LEAGUE SECRET KEY 1
//   <64 hex digits: 32 bytes>          <128 hex digits: libsodium's 64-byte secret key,
//                                        the 32-byte seed followed by the public key>
//
// Reading accepts CR LF line ends, blanks around the lines and upper-case digits (a
// public key may travel by mail); writing gives LF and lower case.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace league {

using PublicKey = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

// libsodium's 64-byte secret key (the 32-byte seed, then the public key), held in memory
// that libsodium guards: sodium_malloc's pages, locked out of swap and core dumps, wiped
// with sodium_memzero when the key goes. It moves and is never copied.
class SecretKey {
 public:
  static constexpr size_t kSize = 64;
  // All zero; raises KeyError when libsodium cannot start or has no memory for it.
  SecretKey();
  ~SecretKey();
  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&& other) noexcept;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  static constexpr size_t size() { return kSize; }
  // The public half.
  PublicKey PublicHalf() const;

 private:
  uint8_t* bytes_ = nullptr;
};

inline constexpr std::string_view kPublicKeyHeader = "TAVI-LEAGUE PUBLIC KEY 1";
inline constexpr std::string_view kSecretKeyHeader = "TAVI-LEAGUE SECRET KEY 1";

// A key file or key text that cannot be used; what() says why.
class KeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KeyPair {
  PublicKey publicKey{};
  SecretKey secretKey;
};

// A new key pair from the system's random source. Raises KeyError when libsodium cannot
// start.
KeyPair GenerateKeyPair();
// The key pair of a 32-byte seed (the same seed gives the same pair: test fixtures).
KeyPair KeyPairFromSeed(const std::array<uint8_t, 32>& seed);

std::string PublicKeyText(const PublicKey& key);
std::string SecretKeyText(const SecretKey& key);
// Raise KeyError naming what is wrong. A secret key whose public half is not the one its
// seed gives is refused as damaged.
PublicKey ParsePublicKeyText(std::string_view text);
SecretKey ParseSecretKeyText(std::string_view text);

// The detached signature of `message`.
Signature Sign(std::string_view message, const SecretKey& key);
// True when `signature` is `key`'s over exactly `message`.
bool Verify(std::string_view message, const Signature& signature, const PublicKey& key);

// The letters a hexadecimal digit may be written with.
enum class HexLetters { Lower, Upper, Either };
// The value of one hexadecimal digit, -1 for any other character.
int HexDigitValue(char c, HexLetters letters);

// Lower-case hexadecimal of bytes, and back (exactly 2 * size digits, lower case only;
// false otherwise).
std::string Hex(const uint8_t* bytes, size_t size);
bool ParseHex(std::string_view text, uint8_t* out, size_t size, bool allowUpperCase);

}  // namespace league

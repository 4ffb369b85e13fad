/*
 * Makes, reads and writes Ed25519 keys, and signs and verifies with them through libsodium. The
 * text of a key file is cut into lines, checked for its header, line count and digit count, and
 * only then decoded; a secret key is also rebuilt from its seed and compared. Each path into
 * libsodium's key functions starts the library first, directly or by constructing a secret key.
 */
#include "league/keys.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "door/core/line_splitter.h"
#include "door/core/util.h"

namespace league {
namespace {

// sodium_init gives 0 the first time and 1 when the library already runs, so only a negative
// result is a failure and the call may be repeated freely.
void StartSodium() {
  if (sodium_init() < 0) throw KeyError("libsodium cannot start");
}

// The lines of a key file without their ends and surrounding blanks; empty lines dropped.
// A secret key's lines are wiped once copied.
std::vector<std::string> KeyLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string& line : door::SplitBoundedText(text, {.endOfFileMark = false}).lines) {
    std::string kept = door::Trim(line, " \t");
    sodium_memzero(line.data(), line.size());
    if (!kept.empty()) lines.push_back(std::move(kept));
  }
  return lines;
}

// The key line of a key file after its header; raises naming what is wrong.
std::string KeyLineOf(std::string_view text, std::string_view header, const char* what,
                      size_t bytes) {
  // The length is bounded before the text is split into lines.
  if (text.size() > 4096) throw KeyError(std::string("not a ") + what + " file: too long");
  std::vector<std::string> lines = KeyLines(text);
  if (lines.empty() || lines[0] != header) {
    throw KeyError(std::string("not a ") + what + " file: the first line must be \"" +
                   std::string(header) + "\"");
  }
  // KeyLines has dropped the empty lines, so blank lines at the end do no harm, while a third line
  // with text is refused.
  if (lines.size() != 2) {
    for (std::string& line : lines) sodium_memzero(line.data(), line.size());
    throw KeyError(std::string("not a ") + what +
                   " file: one line of hexadecimal digits must follow");
  }
  if (lines[1].size() != 2 * bytes) {
    sodium_memzero(lines[1].data(), lines[1].size());
    throw KeyError(std::string("not a ") + what + " file: the key must be " +
                   std::to_string(2 * bytes) + " hexadecimal digits");
  }
  // An element of a vector is not moved by itself on return. Without std::move the digits would be
  // copied, and a secret key's text would stay behind in freed memory.
  return std::move(lines[1]);
}

}  // namespace

SecretKey::SecretKey() {
  StartSodium();
  bytes_ = static_cast<uint8_t*>(sodium_malloc(kSize));
  if (bytes_ == nullptr) throw KeyError("no memory for a secret key");
  // sodium_malloc does not give zeroed memory, so the all-zero start has to be made here.
  sodium_memzero(bytes_, kSize);
}

SecretKey::~SecretKey() {
  // A key that was moved from holds no memory, so there is nothing to wipe or free.
  if (bytes_ == nullptr) return;
  sodium_memzero(bytes_, kSize);
  sodium_free(bytes_);
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
  other.bytes_ = nullptr;
}

// The swap hands this object's old key to `other`, whose destructor wipes and frees it. Moving a
// key onto itself changes nothing.
SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  std::swap(bytes_, other.bytes_);
  return *this;
}

PublicKey SecretKey::PublicHalf() const {
  PublicKey half{};
  // The public key follows the 32-byte seed, so bytes 32 to 63 are copied and nothing is computed.
  // The key must not have been moved from.
  std::copy(bytes_ + 32, bytes_ + kSize, half.begin());
  return half;
}

KeyPair GenerateKeyPair() {
  StartSodium();
  KeyPair pair;
  crypto_sign_ed25519_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

KeyPair KeyPairFromSeed(const std::array<uint8_t, 32>& seed) {
  StartSodium();
  KeyPair pair;
  crypto_sign_ed25519_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data());
  return pair;
}

int HexDigitValue(char c, HexLetters letters) {
  if (c >= '0' && c <= '9') return c - '0';
  if (letters != HexLetters::Upper && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (letters != HexLetters::Lower && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    // The high half comes first: 0x3A gives '3' (58 >> 4 is 3), then 'a' (58 & 15 is 10).
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool ParseHex(std::string_view text, uint8_t* out, size_t size, bool allowUpperCase) {
  // With the length settled, both digits of every pair exist. A bad digit later on leaves the
  // earlier bytes already written, so `out` counts only after true.
  if (text.size() != 2 * size) return false;
  const HexLetters letters = allowUpperCase ? HexLetters::Either : HexLetters::Lower;
  for (size_t i = 0; i < size; ++i) {
    const int high = HexDigitValue(text[2 * i], letters);
    const int low = HexDigitValue(text[2 * i + 1], letters);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

std::string PublicKeyText(const PublicKey& key) {
  return std::string(kPublicKeyHeader) + "\n" + Hex(key.data(), key.size()) + "\n";
}

std::string SecretKeyText(const SecretKey& key) {
  return std::string(kSecretKeyHeader) + "\n" + Hex(key.data(), key.size()) + "\n";
}

PublicKey ParsePublicKeyText(std::string_view text) {
  const std::string hex = KeyLineOf(text, kPublicKeyHeader, "public key", 32);
  PublicKey key{};
  if (!ParseHex(hex, key.data(), key.size(), true)) {
    throw KeyError("not a public key file: the key must be 64 hexadecimal digits");
  }
  return key;
}

SecretKey ParseSecretKeyText(std::string_view text) {
  std::string hex = KeyLineOf(text, kSecretKeyHeader, "secret key", SecretKey::kSize);
  SecretKey key;
  const bool digits = ParseHex(hex, key.data(), key.size(), true);
  // Wiped before the result is looked at, so the throw below does not leave the digits behind
  // either.
  sodium_memzero(hex.data(), hex.size());
  if (!digits) throw KeyError("not a secret key file: the key must be 128 hexadecimal digits");
  // The public half must be the one the seed gives, or every signature made with it is
  // refused at the other end.
  PublicKey fromSeed{};
  SecretKey again;
  // Only the first 32 bytes of `key`, the seed, are read here.
  crypto_sign_ed25519_seed_keypair(fromSeed.data(), again.data(), key.data());
  if (sodium_memcmp(again.data(), key.data(), SecretKey::kSize) != 0) {
    throw KeyError("the secret key file is damaged (its halves differ)");
  }
  return key;
}

Signature Sign(std::string_view message, const SecretKey& key) {
  StartSodium();
  Signature signature{};
  crypto_sign_ed25519_detached(signature.data(), nullptr,
                               reinterpret_cast<const unsigned char*>(message.data()),
                               message.size(), key.data());
  return signature;
}

bool Verify(std::string_view message, const Signature& signature, const PublicKey& key) {
  StartSodium();
  // libsodium returns 0 for a valid signature and -1 otherwise.
  return crypto_sign_ed25519_verify_detached(signature.data(),
                                             reinterpret_cast<const unsigned char*>(message.data()),
                                             message.size(), key.data()) == 0;
}

}  // namespace league

#include "league/keys.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "door/core/line_splitter.h"
#include "door/core/util.h"

namespace league {
namespace {

void StartSodium() {
  if (sodium_init() < 0) throw KeyError("libsodium cannot start");
}

// The lines of a key file without their ends and surrounding blanks; empty lines dropped.
std::vector<std::string> KeyLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string& line : door::SplitBoundedText(text, {.endOfFileMark = false}).lines) {
    std::string kept = door::Trim(line, " \t");
    if (!kept.empty()) lines.push_back(std::move(kept));
  }
  return lines;
}

template <size_t N>
std::array<uint8_t, N> ParseKeyText(std::string_view text, std::string_view header,
                                    const char* what) {
  if (text.size() > 4096) throw KeyError(std::string("not a ") + what + " file: too long");
  const std::vector<std::string> lines = KeyLines(text);
  if (lines.empty() || lines[0] != header) {
    throw KeyError(std::string("not a ") + what + " file: the first line must be \"" +
                   std::string(header) + "\"");
  }
  if (lines.size() != 2) {
    throw KeyError(std::string("not a ") + what +
                   " file: one line of hexadecimal digits must follow");
  }
  std::array<uint8_t, N> key{};
  if (!ParseHex(lines[1], key.data(), key.size(), true)) {
    throw KeyError(std::string("not a ") + what + " file: the key must be " +
                   std::to_string(2 * N) + " hexadecimal digits");
  }
  return key;
}

}  // namespace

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
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool ParseHex(std::string_view text, uint8_t* out, size_t size, bool allowUpperCase) {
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
  return ParseKeyText<32>(text, kPublicKeyHeader, "public key");
}

SecretKey ParseSecretKeyText(std::string_view text) {
  const SecretKey key = ParseKeyText<64>(text, kSecretKeyHeader, "secret key");
  std::array<uint8_t, 32> seed{};
  std::copy(key.begin(), key.begin() + 32, seed.begin());
  const KeyPair pair = KeyPairFromSeed(seed);
  sodium_memzero(seed.data(), seed.size());
  if (pair.secretKey != key) throw KeyError("the secret key file is damaged (its halves differ)");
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
  return crypto_sign_ed25519_verify_detached(signature.data(),
                                             reinterpret_cast<const unsigned char*>(message.data()),
                                             message.size(), key.data()) == 0;
}

}  // namespace league

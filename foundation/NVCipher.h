#pragma once
// Section ciphers of the agent's structured files.
//
// These are obfuscation of the file format, not protection: the masks and pass
// phrases are constants of the format, built into every reader. They keep a file's
// content from being read as plain text, nothing more.
//
// Two kinds serve the section modes:
//  - a one-byte XOR (XorTextWithMask, kinds 1 and 2);
//  - a pass-phrase cipher: a 128-bit key derived from a built-in pass phrase by the
//    format's own hash, AES-128 in ECB mode with a closing count block, Base64 text.
//
// All texts here are byte strings (the section's raw bytes).

#include <QByteArray>
#include <array>
#include <cstdint>

namespace quorvina {

// ---- The file format's fixed values (frozen by golden-byte tests) ----
namespace cipher_constants {
extern const std::uint8_t MaskA;                 // XorTextWithMask kind 1 (section mode 2)
extern const std::uint8_t MaskB;                 // XorTextWithMask kind 2 (section mode 101)
extern const char FirstPassPhrase[];             // 155 ASCII characters (section mode 1)
extern const char SecondPassPhrase[];            // 166 ASCII characters (section mode 102)
extern const std::array<std::uint8_t, 256> DigestStartTable;
extern const std::uint32_t KeyStartWord;         // all four key start words are equal
extern const std::array<std::uint8_t, 8> PadBlock;
extern const std::array<std::uint32_t, 4> SaltWords;
} // namespace cipher_constants

QByteArray FirstPassPhraseBytes();
QByteArray SecondPassPhraseBytes();

// Kind 1: every byte XOR mask A; kind 2: mask B; any other kind: unchanged.
QByteArray XorTextWithMask(const QByteArray &text, int kind);
// In-place form used on large sections.
void XorTextWithMaskInPlace(QByteArray &text, int kind);

// Pass-phrase cipher: key = DeriveKeyFromPassPhrase(16, phrase), then RijndaelCryptString.
QByteArray EncryptTextWithPassPhrase(const QByteArray &text, const QByteArray &passPhrase);
QByteArray DecryptTextWithPassPhrase(const QByteArray &text, const QByteArray &passPhrase);

// ---- Internals, public for tests ----

// The four-word mixing pass shared by the hash and the mixing block cipher.
void MixingPass(std::uint32_t &a, std::uint32_t &b, std::uint32_t &c, std::uint32_t &d);

struct PassPhraseHashState {
    std::int32_t DigestIndex = 0;          // 0..255
    std::array<std::uint8_t, 256> Digest{};
    std::int32_t KeyIndex = 0;             // 0..7
    std::array<std::uint32_t, 4> Key{};    // K0..K3; bytes 0..7 are K0 and K1, little-endian
};
void InitPassPhraseHash(PassPhraseHashState &state);
void UpdatePassPhraseHash(PassPhraseHashState &state, const std::uint8_t *data, std::size_t length);
// Writes min(256, size) bytes to digest.
void FinalizePassPhraseHash(PassPhraseHashState &state, std::uint8_t *digest, int size);
void HashPassPhrase(std::uint8_t *digest, int size, const std::uint8_t *data, std::size_t length);
void DeriveKeyFromPassPhrase(std::uint8_t *key, int size, const QByteArray &passPhrase);

struct MixBlockCipherState {
    bool Encrypt = true;
    int Rounds = 8;                                  // 4..16
    std::array<std::array<std::uint32_t, 2>, 16> Subkeys{};
};
void InitMixBlockCipher(const std::uint8_t key[16], MixBlockCipherState &state, int rounds, bool encrypt);
void EncryptMixBlock(const MixBlockCipherState &state, std::uint8_t block[16]);

// AES-128 ECB with the closing count block (see NVCipher.cpp); raises ECipherException.
QByteArray RijndaelCryptBytes(const QByteArray &data, const std::uint8_t *key, int keySize, bool encrypt);

// Standard Base64 without line breaks; the decoder raises EBase64Error for any character
// outside the alphabet (and "=" outside the last two places of a group).
QByteArray EncodeBase64(const QByteArray &data);
QByteArray DecodeBase64(const QByteArray &text);

// Encrypting: AES then Base64; decrypting: Base64 then AES.
QByteArray RijndaelCryptString(const QByteArray &text, const std::uint8_t *key, int keySize, bool encrypt);

inline int SmallerOfTwo(int a, int b) { return a < b ? a : b; }
inline int LargerOfTwo(int a, int b) { return a > b ? a : b; }
// XORs count bytes of b into a.
void XorMem(std::uint8_t *a, const std::uint8_t *b, std::size_t count);

} // namespace quorvina

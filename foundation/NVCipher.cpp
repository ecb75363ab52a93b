// Section ciphers of the agent's structured files: a one-byte XOR and a pass-phrase
// cipher (own hash -> AES-128 ECB with a closing count block -> Base64).
//
// This is obfuscation of the file format, not protection. Every value below is built
// into every reader; the ciphers only keep a section from being read as plain text.

#include "foundation/NVCipher.h"

#include "foundation/NVErrors.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorvina {

// =====================================================================================
// THE FILE FORMAT'S CONSTANTS
//
// These values are part of the structured file format. Changing any of them -- a mask,
// one character of a pass phrase, one byte of a table, one bit of a word -- makes every
// existing file unreadable. The golden-byte tests in test_NVCipher.cpp freeze them.
// =====================================================================================
namespace cipher_constants {

const std::uint8_t MaskA = 0x58;
const std::uint8_t MaskB = 0xF0;
const char FirstPassPhrase[] =
    "t*LxL&`OoMN7G*|]_%2Lt%:jVL}lFEx<I-<&`<g_<AUn}=B:m]i:wkqNEE!h"
    "BBAld>W>x1:l:b`i9HBn^}.,Np^K8q-v;6;Q:0]#R;P}IW89wFVONvA:r~ix"
    "%yYT@VI&%%~C3h]Z-k;X]m(ff)O0p${vM#-";
const char SecondPassPhrase[] =
    "@42@`_[+^qz>pX55kjG=`Z9XY$ILALhdn-!{9;tQIG8ywBimS_]Ledl$_<I:"
    "C{9fa6z~;]W^Vi_|urN(75xrkuXn/c<XqDCons>WOy6gYxy:h4)i*[yruAHZ"
    "ySnA%pKrz(SpKoo$_FPo2ZvY)VN%`:l;#Uh'>_+za9(^]_";
const std::array<std::uint8_t, 256> DigestStartTable = {
    0x8E, 0x6B, 0xFE, 0xBB, 0xCF, 0x02, 0x54, 0xDF, 0xFB, 0xE1, 0x15, 0x3A, 0x77, 0xF6, 0x90, 0x03,
    0xE9, 0xCE, 0xB5, 0x71, 0x67, 0x5F, 0x91, 0x76, 0xD1, 0x4D, 0xCB, 0x97, 0x35, 0xCC, 0x83, 0x1E,
    0x26, 0x72, 0x1E, 0xDA, 0xD4, 0x6C, 0x82, 0xAD, 0x27, 0x75, 0x91, 0xE1, 0x81, 0x60, 0x92, 0x1C,
    0x3D, 0x58, 0x7F, 0xD5, 0x1F, 0x6F, 0xB0, 0x96, 0x8D, 0x00, 0xE2, 0x68, 0xB3, 0x34, 0xE5, 0xF2,
    0x16, 0x9D, 0x31, 0xD1, 0x59, 0xD1, 0x9A, 0x99, 0xFD, 0xF9, 0xCC, 0xC1, 0x32, 0x7B, 0xB9, 0x41,
    0x6C, 0x32, 0x16, 0xBD, 0x1A, 0xC0, 0x8D, 0xE9, 0xCA, 0xC0, 0x0F, 0xE8, 0x76, 0xFC, 0x8E, 0xE3,
    0xD7, 0xCD, 0xCD, 0x92, 0x34, 0xC3, 0x51, 0xB5, 0x7E, 0x28, 0xB4, 0x88, 0xB9, 0xCA, 0x48, 0x34,
    0x27, 0x38, 0x2A, 0x6C, 0xBC, 0x42, 0xA0, 0x19, 0x44, 0xFB, 0xE6, 0xE0, 0x77, 0xAC, 0x27, 0xC1,
    0x4C, 0xFD, 0x33, 0x78, 0x20, 0x9C, 0x2C, 0x96, 0x49, 0xB1, 0x90, 0xE3, 0xAC, 0x34, 0xAD, 0x5E,
    0x4D, 0x85, 0xB3, 0xB9, 0xC2, 0x4C, 0xAD, 0xDC, 0x19, 0x05, 0x6E, 0xD1, 0x03, 0x2F, 0x1B, 0xB0,
    0x16, 0x2C, 0x8A, 0xCD, 0xD9, 0xF5, 0x1B, 0x4B, 0x9D, 0xF4, 0xEE, 0x40, 0x93, 0x52, 0xF7, 0xF6,
    0xB7, 0x6A, 0xB4, 0xA1, 0x8A, 0x58, 0xA7, 0x99, 0xE1, 0x80, 0xA4, 0x12, 0x34, 0x79, 0x7B, 0xCB,
    0x32, 0x73, 0x67, 0xDD, 0x37, 0xD1, 0x56, 0x7F, 0x46, 0xD9, 0xF1, 0x86, 0x1F, 0x5E, 0xBE, 0xF2,
    0x0F, 0x44, 0x87, 0x04, 0x86, 0xB5, 0x34, 0xD6, 0x05, 0x71, 0x83, 0x52, 0xD5, 0x96, 0x3D, 0xF3,
    0x93, 0x3B, 0xC4, 0x50, 0x93, 0xBA, 0x0F, 0x64, 0x63, 0x2C, 0xBF, 0xC9, 0xDF, 0x38, 0x12, 0xA6,
    0x2C, 0xF9, 0xEE, 0xEB, 0x7B, 0x04, 0x84, 0x16, 0xAA, 0xFD, 0x9E, 0x3A, 0xE6, 0x06, 0x38, 0xBD,
};
const std::uint32_t KeyStartWord = 0x01F3EF63;
const std::array<std::uint8_t, 8> PadBlock = {0x79, 0x98, 0x96, 0xA8, 0x98, 0x59, 0x04, 0x99};
const std::array<std::uint32_t, 4> SaltWords = {0xF8360532, 0x4A85A929, 0xD78508B4, 0x1EBFD1D0};

} // namespace cipher_constants
// ======================== end of the file format's constants ========================

namespace cc = cipher_constants;

static_assert(sizeof(cc::FirstPassPhrase) == 155 + 1, "first pass phrase must be 155 characters");
static_assert(sizeof(cc::SecondPassPhrase) == 166 + 1, "second pass phrase must be 166 characters");

namespace {

inline std::uint32_t LoadLE32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline void StoreLE32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

inline std::uint8_t *Bytes(QByteArray &a) { return reinterpret_cast<std::uint8_t *>(a.data()); }
inline const std::uint8_t *Bytes(const QByteArray &a)
{
    return reinterpret_cast<const std::uint8_t *>(a.constData());
}

// XOR of n bytes with one mask byte. The inner loop has a fixed trip count so that the
// compiler vectorises it even under its cheapest cost model (-O2).
inline void XorBytesWithMask(std::uint8_t *p, std::size_t n, std::uint8_t mask)
{
    constexpr std::size_t kChunk = 64;
    std::size_t i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        std::uint8_t *q = p + i;
        for (std::size_t j = 0; j < kChunk; ++j)
            q[j] ^= mask;
    }
    for (; i < n; ++i)
        p[i] ^= mask;
}

} // namespace

QByteArray FirstPassPhraseBytes()
{
    return QByteArray(cc::FirstPassPhrase, qsizetype(sizeof(cc::FirstPassPhrase) - 1));
}

QByteArray SecondPassPhraseBytes()
{
    return QByteArray(cc::SecondPassPhrase, qsizetype(sizeof(cc::SecondPassPhrase) - 1));
}

// ---- One-byte XOR (section modes 2 and 101) ----

namespace {
bool MaskForKind(int kind, std::uint8_t &mask)
{
    switch (kind) {
    case 1: mask = cc::MaskA; return true;
    case 2: mask = cc::MaskB; return true;
    default: return false;
    }
}
} // namespace

QByteArray XorTextWithMask(const QByteArray &text, int kind)
{
    std::uint8_t mask = 0;
    if (!MaskForKind(kind, mask) || text.isEmpty())
        return text;
    QByteArray result(text.size(), Qt::Uninitialized);
    const std::uint8_t *src = Bytes(text);
    std::uint8_t *dst = Bytes(result);
    std::memcpy(dst, src, std::size_t(text.size()));
    XorBytesWithMask(dst, std::size_t(result.size()), mask);
    return result;
}

void XorTextWithMaskInPlace(QByteArray &text, int kind)
{
    std::uint8_t mask = 0;
    if (!MaskForKind(kind, mask) || text.isEmpty())
        return;
    XorBytesWithMask(Bytes(text), std::size_t(text.size()), mask);
}

void XorMem(std::uint8_t *a, const std::uint8_t *b, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        x ^= y;
        std::memcpy(a + i, &x, 4);
    }
    for (; i < count; ++i)
        a[i] ^= b[i];
}

// ---- Mixing pass ----

void MixingPass(std::uint32_t &a, std::uint32_t &b, std::uint32_t &c, std::uint32_t &d)
{
    a += d; d += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    d += c; c += d; d ^= d << 9;
    a += d; d += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= d >> 15; // d is shifted here, not c: the format depends on it
    d += c; c += d; d ^= d << 11;
}

// ---- Mixing block cipher (used only inside the pass-phrase hash) ----

void InitMixBlockCipher(const std::uint8_t key[16], MixBlockCipherState &state, int rounds, bool encrypt)
{
    state.Encrypt = encrypt;
    state.Rounds = std::clamp(rounds, 4, 16);

    const std::uint32_t k0 = LoadLE32(key), k1 = LoadLE32(key + 4), k2 = LoadLE32(key + 8),
                        k3 = LoadLE32(key + 12);
    std::array<std::uint32_t, 32> words{};
    std::size_t w = 0;
    for (const std::uint32_t s : cc::SaltWords) {
        std::uint32_t a = k0, b = s, c = k1, d = s, e = k2, f = s, g = k3, h = s;
        for (int i = 0; i < 8; ++i) {
            a ^= b << 11; d += a; b += c;
            b ^= c >> 2;  e += b; c += d;
            c ^= d << 8;  f += c; d += e;
            d ^= e >> 16; g += d; e += f;
            e ^= f << 10; h += e; f += g;
            f ^= g >> 4;  a += f; g += h;
            g ^= h << 8;  b += g; h += a;
            h ^= a >> 9;  c += h; a += b;
        }
        for (const std::uint32_t v : {a, b, c, d, e, f, g, h})
            words[w++] = v;
    }
    for (std::size_t i = 0; i < 16; ++i)
        state.Subkeys[i] = {words[2 * i], words[2 * i + 1]};
    if (!encrypt)
        std::reverse(state.Subkeys.begin(), state.Subkeys.begin() + state.Rounds);
}

void EncryptMixBlock(const MixBlockCipherState &state, std::uint8_t block[16])
{
    std::uint32_t l0 = LoadLE32(block), l1 = LoadLE32(block + 4), r0 = LoadLE32(block + 8),
                  r1 = LoadLE32(block + 12);
    for (int r = 0; r < state.Rounds; ++r) {
        std::uint32_t a = l0, b = state.Subkeys[std::size_t(r)][0], c = l1,
                      d = state.Subkeys[std::size_t(r)][1];
        MixingPass(a, b, c, d);
        std::swap(a, c);
        std::swap(b, d);
        MixingPass(a, b, c, d);
        const std::uint32_t t0 = a ^ b ^ r0;
        const std::uint32_t t1 = c ^ d ^ r1;
        r0 = l0;
        r1 = l1;
        l0 = t0;
        l1 = t1;
    }
    StoreLE32(block, r0);
    StoreLE32(block + 4, r1);
    StoreLE32(block + 8, l0);
    StoreLE32(block + 12, l1);
}

// ---- Pass-phrase hash ----

void InitPassPhraseHash(PassPhraseHashState &state)
{
    state.DigestIndex = 0;
    state.Digest = cc::DigestStartTable;
    state.KeyIndex = 0;
    state.Key.fill(cc::KeyStartWord);
}

void UpdatePassPhraseHash(PassPhraseHashState &state, const std::uint8_t *data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t x = data[i];
        state.Digest[std::size_t(state.DigestIndex)] ^= x;
        state.DigestIndex = (state.DigestIndex + 1) & 0xFF;

        // Byte KeyIndex of K0..K1, little-endian.
        state.Key[std::size_t(state.KeyIndex >> 2)] ^= std::uint32_t(x) << (8 * (state.KeyIndex & 3));
        if (++state.KeyIndex == 8) {
            std::uint32_t a = state.Key[3], b = state.Key[2], c = state.Key[1], d = state.Key[0];
            for (int p = 0; p < 4; ++p)
                MixingPass(a, b, c, d);
            state.Key = {a, b, c, d};
            state.KeyIndex = 0;
        }
    }
}

void FinalizePassPhraseHash(PassPhraseHashState &state, std::uint8_t *digest, int size)
{
    // The pad bytes enter the digest as well; with KeyIndex 0 a whole pad is added, so the
    // key is always mixed once more.
    UpdatePassPhraseHash(state, cc::PadBlock.data(), std::size_t(8 - state.KeyIndex));

    std::uint8_t keyBytes[16];
    for (std::size_t i = 0; i < 4; ++i)
        StoreLE32(keyBytes + 4 * i, state.Key[i]);
    MixBlockCipherState mix;
    InitMixBlockCipher(keyBytes, mix, 8, true);
    for (std::size_t blockStart = 0; blockStart < state.Digest.size(); blockStart += 16)
        EncryptMixBlock(mix, state.Digest.data() + blockStart);

    const int n = std::clamp(size, 0, 256);
    std::memcpy(digest, state.Digest.data(), std::size_t(n));
}

void HashPassPhrase(std::uint8_t *digest, int size, const std::uint8_t *data, std::size_t length)
{
    PassPhraseHashState state;
    InitPassPhraseHash(state);
    UpdatePassPhraseHash(state, data, length);
    FinalizePassPhraseHash(state, digest, size);
}

void DeriveKeyFromPassPhrase(std::uint8_t *key, int size, const QByteArray &passPhrase)
{
    HashPassPhrase(key, size, Bytes(passPhrase), std::size_t(passPhrase.size()));
}

// ---- AES in ECB mode with a closing count block ----
//
// Encrypting N bytes: the N div 16 whole blocks, then one block holding the N mod 16
// remaining bytes, zero fill, and N mod 16 in its last byte: always 16 * (N div 16 + 1)
// bytes. Decrypting: all whole blocks but the last are written whole; of the last, only
// as many bytes as its last byte says (0..15). Bytes after the last whole block are
// ignored.

namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

CipherCtx MakeAesEcb(const std::uint8_t *key, int keySize, bool encrypt)
{
    // Nk = keySize div 4, limited to 4..8; the key sizes AES defines are 4, 6 and 8 words.
    const int nk = std::clamp(keySize / 4, 4, 8);
    const EVP_CIPHER *cipher = nullptr;
    switch (nk) {
    case 4: cipher = EVP_aes_128_ecb(); break;
    case 6: cipher = EVP_aes_192_ecb(); break;
    case 8: cipher = EVP_aes_256_ecb(); break;
    default: break;
    }
    if (key == nullptr || keySize < 16 || cipher == nullptr)
        throw std::invalid_argument("RijndaelCryptBytes: key must be 16, 24 or 32 bytes");

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw std::runtime_error("RijndaelCryptBytes: cannot set up AES");
    return ctx;
}

// Runs whole blocks through the ECB context; count is a multiple of 16.
void CryptBlocks(EVP_CIPHER_CTX *ctx, const std::uint8_t *in, std::uint8_t *out, std::size_t count)
{
    constexpr std::size_t kStep = std::size_t(1) << 24; // keeps each call within int
    while (count > 0) {
        const std::size_t n = std::min(count, kStep);
        int written = 0;
        if (EVP_CipherUpdate(ctx, out, &written, in, int(n)) != 1 || std::size_t(written) != n)
            throw std::runtime_error("RijndaelCryptBytes: AES failed");
        in += n;
        out += n;
        count -= n;
    }
}

} // namespace

QByteArray RijndaelCryptBytes(const QByteArray &data, const std::uint8_t *key, int keySize, bool encrypt)
{
    CipherCtx ctx = MakeAesEcb(key, keySize, encrypt);
    const std::size_t n = std::size_t(data.size());
    const std::uint8_t *in = Bytes(data);

    if (encrypt) {
        const std::size_t whole = n / 16 * 16;
        const std::size_t rest = n % 16;
        QByteArray out(qsizetype(whole + 16), Qt::Uninitialized);
        std::uint8_t *o = Bytes(out);
        CryptBlocks(ctx.get(), in, o, whole);
        std::uint8_t last[16] = {};
        if (rest > 0)
            std::memcpy(last, in + whole, rest);
        last[15] = std::uint8_t(rest);
        CryptBlocks(ctx.get(), last, o + whole, 16);
        return out;
    }

    if (n < 16)
        throw ECipherException();
    const std::size_t body = (n / 16 - 1) * 16;
    std::uint8_t last[16];
    CryptBlocks(ctx.get(), in + body, last, 16);
    const std::size_t count = last[15];
    if (count > 15)
        throw ECipherException();
    QByteArray out(qsizetype(body + count), Qt::Uninitialized);
    std::uint8_t *o = Bytes(out);
    CryptBlocks(ctx.get(), in, o, body);
    if (count > 0)
        std::memcpy(o + body, last, count);
    return out;
}

// ---- Base64 ----

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kB64Invalid = 0x80;
constexpr std::uint8_t kB64Pad = 0x40;

struct Base64DecodeTable {
    std::uint8_t value[256];
    constexpr Base64DecodeTable() : value()
    {
        for (auto &v : value)
            v = kB64Invalid;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = std::uint8_t(i);
        value[static_cast<unsigned char>('=')] = kB64Pad;
    }
};
constexpr Base64DecodeTable kB64Decode;

} // namespace

QByteArray EncodeBase64(const QByteArray &data)
{
    const std::size_t n = std::size_t(data.size());
    const std::uint8_t *in = Bytes(data);
    QByteArray out(qsizetype((n + 2) / 3 * 4), Qt::Uninitialized);
    char *o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = kBase64Alphabet[(v >> 6) & 63];
        o[3] = kBase64Alphabet[v & 63];
        o += 4;
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(in[i]) << 16;
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8);
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = kBase64Alphabet[(v >> 6) & 63];
        o[3] = '=';
    }
    return out;
}

// Groups of four characters. Any character outside the alphabet raises EBase64Error.
// "=" in the third or fourth place of a group ends the data and the rest of the text is
// ignored; "=" in the first or second place is invalid. A trailing group of two or three
// characters gives its whole bytes; a single trailing character gives none.
QByteArray DecodeBase64(const QByteArray &text)
{
    const std::size_t n = std::size_t(text.size());
    const std::uint8_t *in = Bytes(text);
    const std::uint8_t *table = kB64Decode.value;
    QByteArray out(qsizetype(n / 4 * 3 + 2), Qt::Uninitialized);
    std::uint8_t *o = Bytes(out);

    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint8_t v0 = table[in[i]], v1 = table[in[i + 1]], v2 = table[in[i + 2]],
                           v3 = table[in[i + 3]];
        if (((v0 | v1 | v2 | v3) & (kB64Invalid | kB64Pad)) != 0)
            break; // the slow path below sorts out padding and errors
        const std::uint32_t v = (std::uint32_t(v0) << 18) | (std::uint32_t(v1) << 12) |
                                (std::uint32_t(v2) << 6) | v3;
        o[0] = std::uint8_t(v >> 16);
        o[1] = std::uint8_t(v >> 8);
        o[2] = std::uint8_t(v);
        o += 3;
    }

    // The group that stopped the fast loop, if any, or the trailing incomplete group.
    if (i < n) {
        const std::size_t k = std::min<std::size_t>(4, n - i);
        std::uint8_t v[4] = {};
        std::size_t got = 0;
        for (; got < k; ++got) {
            const std::uint8_t t = table[in[i + got]];
            if (t == kB64Pad && got >= 2)
                break; // end of the data
            if (t & (kB64Invalid | kB64Pad))
                throw EBase64Error();
            v[got] = t;
        }
        // A full group stops here only at an error or at "=", so got < 4.
        if (got >= 2)
            *o++ = std::uint8_t((v[0] << 2) | (v[1] >> 4));
        if (got >= 3)
            *o++ = std::uint8_t((v[1] << 4) | (v[2] >> 2));
    }
    out.truncate(qsizetype(o - Bytes(out)));
    return out;
}

// ---- Strings ----

QByteArray RijndaelCryptString(const QByteArray &text, const std::uint8_t *key, int keySize, bool encrypt)
{
    if (encrypt)
        return EncodeBase64(RijndaelCryptBytes(text, key, keySize, true));
    return RijndaelCryptBytes(DecodeBase64(text), key, keySize, false);
}

QByteArray EncryptTextWithPassPhrase(const QByteArray &text, const QByteArray &passPhrase)
{
    std::uint8_t key[16];
    DeriveKeyFromPassPhrase(key, 16, passPhrase);
    return RijndaelCryptString(text, key, 16, true);
}

QByteArray DecryptTextWithPassPhrase(const QByteArray &text, const QByteArray &passPhrase)
{
    std::uint8_t key[16];
    DeriveKeyFromPassPhrase(key, 16, passPhrase);
    return RijndaelCryptString(text, key, 16, false);
}

} // namespace quorvina

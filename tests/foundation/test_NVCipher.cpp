// Tests of the section ciphers (NVCipher): the one-byte XOR and the pass-phrase cipher
// with its hash, mixing block cipher, AES count block and Base64 text.
//
// The known vectors of the mixing pass, the hash and the mixing block cipher were
// computed once by a separate reimplementation of the algorithms; the golden texts
// freeze the file format's constants: if one of them changes, existing files no longer
// read back.

#include "foundation/NVCipher.h"
#include "foundation/NVErrors.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace quorvina;

namespace {

// Checks the section ciphers from the innermost step outwards, against fixed vectors, OpenSSL and
// Qt's Base64. A pass phrase is hashed into a 16-byte key, the text gets a closing count block and
// is enciphered with AES, and the bytes are written as Base64; deciphering takes the same path
// backwards. Because a stored text depends on all these layers, a golden text that fails alone
// points at how they are joined, while a failing vector points at one layer. The helpers here
// convert between byte arrays and raw pointers and turn raised errors into comparable text.
QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// The pointer borrows the array's data. A temporary such as U8(Hex(c.key)) lives until the end of
// the full expression, which covers the call it is passed to but nothing after it.
const std::uint8_t *U8(const QByteArray &a) { return reinterpret_cast<const std::uint8_t *>(a.constData()); }

// Copies exactly n bytes, zero bytes included, so the result does not depend on the buffer
// afterwards.
QByteArray FromU8(const std::uint8_t *p, std::size_t n)
{
    return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n));
}

// The Message() of the ENVError that f raises, or "(nothing raised)".
template <class F> std::string ErrorOf(F &&f)
{
    // Errors outside the ENVError family are not caught and fail the test by themselves.
    try {
        f();
    } catch (const ENVError &e) {
        return e.Message().toStdString();
    }
    // Differs from both expected messages, so a call that wrongly succeeds shows up as a mismatch.
    return "(nothing raised)";
}

const std::string kFormat = "Invalid file format";
const std::string kBase64 = "Invalid Base64 Character";

QByteArray DerivedKey(const QByteArray &phrase, int size = 16)
{
    // Allocated at full size first, because the derivation writes through the raw pointer and
    // cannot grow the array.
    QByteArray key(size, '\0');
    DeriveKeyFromPassPhrase(reinterpret_cast<std::uint8_t *>(key.data()), size, phrase);
    return key;
}

// AES-128 ECB straight from OpenSSL, bypassing the module's count block.
QByteArray AesEcb(const QByteArray &key, const QByteArray &data, bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size(), '\0');
    int n = 0;
    // Padding is switched off, so the data must be a whole number of 16-byte blocks and the output
    // is as long as the input. With padding on, enciphering would add a block and deciphering
    // would hold the last one back. ECB chains nothing between blocks, hence no start vector, and
    // one update call delivers everything.
    const bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, U8(key), nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, U8(data),
                                     int(data.size())) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok);
    return out;
}

// A fixed pattern: bytes 0, 1 and 2 are 11, 48 and 85, and byte 7 is 270 & 0xFF = 14. As 37 is
// odd, the first 256 bytes all differ, so swapped or shifted bytes are noticed. A shorter sample
// is the beginning of a longer one.
QByteArray Sample(int n)
{
    QByteArray t(n, '\0');
    for (int i = 0; i < n; ++i)
        t[i] = char((i * 37 + 11) & 0xFF);
    return t;
}

QByteArray RandomBytes(std::size_t n, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, so a failing length fails again
    // with the same data.
    std::mt19937 gen(seed);
    QByteArray t(qsizetype(n), '\0');
    for (auto &c : t)
        c = char(gen() & 0xFF);
    return t;
}

} // namespace

// ---------------------------------------------------------------- mixing pass

TEST(MixingPass, KnownVectors)
{
    struct Case {
        std::array<std::uint32_t, 4> in, out;
    };
    // Zero input stays zero, so the pass adds no constant of its own. The other inputs include
    // words with the top bit set and 0xffffffff, where 32-bit wrap-around matters.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {0x0090810a, 0x48f0870f, 0x49710d18, 0xe1acd28f}},
        {{0x01234567, 0x89abcdef, 0xdeadbeef, 0x0badf00d}, {0x5748c5f1, 0xc62c97f5, 0x9d82425d, 0x7b69e802}},
        {{0xffffffff, 0x80000000, 0x00000001, 0x7fffffff}, {0xe2132b65, 0xe7a79e69, 0x6326eb9e, 0x60e86f4f}},
    };
    for (const Case &c : cases) {
        // A copy, because MixingPass changes its four arguments in place and the failure message
        // still prints the input.
        auto w = c.in;
        MixingPass(w[0], w[1], w[2], w[3]);
        EXPECT_EQ(w, c.out) << std::hex << "input " << c.in[0] << ' ' << c.in[1] << ' ' << c.in[2] << ' ' << c.in[3];
    }
}

// ---------------------------------------------------------------- pass-phrase hash

TEST(PassPhraseHash, KnownDigests)
{
    struct Case {
        QByteArray data;
        const char *digest;
    };
    // Bytes 256 to 299 fall on digest positions 0 to 43 a second time, so this input checks the
    // wrap of the digest index.
    QByteArray wraps(300, '\0'); // longer than the 256-byte digest
    for (int i = 0; i < 300; ++i)
        wraps[i] = char(i & 0xFF);
    // The pad fills up the eight-byte key: 8 - 3 = 5 bytes for "abc" and 8 - 7 = 1 for "abcdefg".
    // Lengths that divide by eight, zero included, get a whole block of eight.
    const Case cases[] = {
        {"", "1414798af79b4470ebf56f21576db4a1"},          // a whole pad block
        {"abc", "0138d269cee86b944cb2f75e8cf86708"},       // five pad bytes
        {"abcdefg", "b7cb976ceb6734560043efdb8968b1ad"},   // one pad byte
        {"abcdefgh", "0734f2d9ef43e0b85cfd862aaf5f907e"},  // key mixed, then a whole pad
        {"The quick brown fox", "8c7fd4c09ab6d81937569fd4c0376505"},
        {wraps, "fd7ec9a1c9a5dad67a51f2177b83efe7"},
    };
    for (const Case &c : cases) {
        std::uint8_t d[16] = {};
        HashPassPhrase(d, 16, U8(c.data), std::size_t(c.data.size()));
        EXPECT_EQ(FromU8(d, 16).toHex(), QByteArray(c.digest)) << "input of " << c.data.size() << " bytes";
    }
}

TEST(PassPhraseHash, WholeDigestAndSizeLimits)
{
    // All sixteen digest blocks are enciphered, not only the first.
    const QByteArray full = Hex(
        "0138d269cee86b944cb2f75e8cf867085daecd0aac761769423f569486979055"
        "26379950c467dc12fcb4abcef6e9bda4eebed924340969699127f72168b37839"
        "38367c67d2e59f34fde763c83c242636fadb11e929221a47996e04f18b1d5522"
        "6ef39c10d7c47e6360c68f3bb12475e90bd2adf758c8dce89314b33cef64a3b5"
        "d7b0fa70c08c4dcb98b34a305af878bcae67f4994b9bcd4fb1761e0ca5421ae1"
        "89c749336e04d4f2056d12700a7ccfb967a7cd533a4c91a1413adf9a6a266fd9"
        "09a84903f43fcd808d7ce4c71a97dcf85670dc4d29713d95651996601e2abc5d"
        "1b373cc26d10de678998b428bb460e89d41322a3db2b24c369a7cc61103e90eb");
    // Filled with 0xAA so that bytes the hash did not write can be recognised.
    std::vector<std::uint8_t> out(300, 0xAA);
    // Asks for 300 bytes, but the digest has 256; the remaining 44 must stay as they were.
    HashPassPhrase(out.data(), 300, U8(QByteArray("abc")), 3);
    EXPECT_EQ(FromU8(out.data(), 256), full);
    EXPECT_EQ(FromU8(out.data() + 256, 44), QByteArray(44, char(0xAA))) << "wrote past 256 bytes";

    std::fill(out.begin(), out.end(), 0xAA);
    // A smaller size cuts the same digest short; it does not lead to a different hash.
    HashPassPhrase(out.data(), 8, U8(QByteArray("abc")), 3);
    EXPECT_EQ(FromU8(out.data(), 8), full.left(8));
    EXPECT_EQ(out[8], 0xAA) << "wrote past the requested size";
}

TEST(PassPhraseHash, PiecewiseUpdateMatchesOneCall)
{
    // The length 301 is a multiple of neither 8 nor 256, so both indexes end in the middle: 301 %
    // 256 = 45 and 301 % 8 = 5.
    const QByteArray data = Sample(301);
    std::uint8_t whole[16];
    HashPassPhrase(whole, 16, U8(data), std::size_t(data.size()));
    // Pieces of 7 divide 301 evenly, while the other sizes above 1 leave a shorter last piece.
    // With 255, the second piece of 46 bytes runs across the end of the digest after one byte.
    for (const std::size_t piece : {1u, 3u, 7u, 8u, 13u, 255u}) {
        PassPhraseHashState st;
        InitPassPhraseHash(st);
        for (std::size_t at = 0; at < std::size_t(data.size()); at += piece)
            UpdatePassPhraseHash(st, U8(data) + at, std::min(piece, std::size_t(data.size()) - at));
        // Read before finalizing, since the padding feeds more bytes and would move both indexes.
        EXPECT_EQ(st.DigestIndex, 301 % 256);
        EXPECT_EQ(st.KeyIndex, 301 % 8);
        std::uint8_t d[16];
        FinalizePassPhraseHash(st, d, 16);
        EXPECT_EQ(FromU8(d, 16), FromU8(whole, 16)) << "pieces of " << piece;
    }
}

// ---------------------------------------------------------------- mixing block cipher

TEST(MixBlockCipher, KnownVectors)
{
    struct Case {
        const char *key, *block;
        int rounds;
        const char *out;
    };
    // The first four rows share key and block, so their results differ by the number of rounds
    // alone. The second half after 4 rounds, 1e3fd4ffb4474c8c, is the first half after 5: the last
    // round moves one half across unchanged.
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", 8, "afc76b34589c2ec876d0ed5645437816"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", 4, "e35b9b782f45bfe51e3fd4ffb4474c8c"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", 5, "1e3fd4ffb4474c8c118b63a35bffcdfb"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", 16, "d0ffac5d8d88c1efd61722f5a8944b40"},
        {"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "51756f7276696e615f53656374696f6e", 8, "26dfaa7531fc251013af49c043ec2d56"},
    };
    for (const Case &c : cases) {
        MixBlockCipherState st;
        InitMixBlockCipher(U8(Hex(c.key)), st, c.rounds, true);
        QByteArray block = Hex(c.block);
        EncryptMixBlock(st, reinterpret_cast<std::uint8_t *>(block.data()));
        EXPECT_EQ(block.toHex(), QByteArray(c.out)) << "key " << c.key << ", " << c.rounds << " rounds";
    }
}

TEST(MixBlockCipher, RoundsLimitedAndDecryptingScheduleInverts)
{
    const QByteArray key = Hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    // Takes the block by value because EncryptMixBlock overwrites it. There is no separate
    // decipher call: with enc false the key schedule is built for the reverse direction and the
    // same function undoes the block.
    auto encrypt = [&](int rounds, bool enc, QByteArray block) {
        MixBlockCipherState st;
        InitMixBlockCipher(U8(key), st, rounds, enc);
        EncryptMixBlock(st, reinterpret_cast<std::uint8_t *>(block.data()));
        return block;
    };
    const QByteArray plain = Hex("51756f7276696e615f53656374696f6e");
    // Round counts outside 4 to 16 are moved to the nearer limit: -3 and 1 act as 4, 17 and 1000
    // as 16.
    EXPECT_EQ(encrypt(-3, true, plain), encrypt(4, true, plain));
    EXPECT_EQ(encrypt(1, true, plain), encrypt(4, true, plain));
    EXPECT_EQ(encrypt(17, true, plain), encrypt(16, true, plain));
    EXPECT_EQ(encrypt(1000, true, plain), encrypt(16, true, plain));
    // 1 and 20 lie outside the limits, so both schedules must apply the same limits or the block
    // would not come back. Odd and even counts are both covered.
    for (const int rounds : {1, 4, 5, 8, 15, 16, 20}) {
        const QByteArray c = encrypt(rounds, true, plain);
        EXPECT_NE(c, plain);
        EXPECT_EQ(encrypt(rounds, false, c), plain) << rounds << " rounds";
    }
}

// ---------------------------------------------------------------- the format's constants

TEST(CipherConstants, FrozenValues)
{
    const QByteArray first = FirstPassPhraseBytes(), second = SecondPassPhraseBytes();
    // The exact lengths count: the whole phrase enters the hash, so one character more or less
    // gives another key.
    EXPECT_EQ(first.size(), 155);
    EXPECT_EQ(second.size(), 166);
    for (const QByteArray &p : {first, second})
        for (const char ch : p)
            EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "not printable ASCII: " << int(ch);
    EXPECT_NE(cipher_constants::MaskA, cipher_constants::MaskB);

    // The derived keys freeze the phrases, the start table, the start word, the pad block
    // and the salt words together.
    EXPECT_EQ(DerivedKey(first).toHex(), QByteArray("ba3c7120e7411757b4dc903de4dec008"));
    EXPECT_EQ(DerivedKey(second).toHex(), QByteArray("23ef4bb1d8ac66a4d26d7532faf1f519"));

    // XOR with a known text pins the mask byte itself; another mask value would change all eight
    // bytes of the result.
    EXPECT_EQ(XorTextWithMask("Quorvina", 1).toHex(), QByteArray("092d372a2e313639"));
    EXPECT_EQ(XorTextWithMask("Quorvina", 2).toHex(), QByteArray("a1859f8286999e91"));
}

// ---------------------------------------------------------------- pass-phrase cipher

TEST(PassPhraseCipher, GoldenTexts)
{
    struct Case {
        QByteArray phrase, text, stored;
    };
    // The 32-byte text becomes 48 enciphered bytes and 64 characters. The empty text still takes
    // one block and 24 characters, and fifteen bytes are the most that fit into one block beside
    // the count byte.
    const Case cases[] = {
        {FirstPassPhraseBytes(), "Quorvina section text 0123456789",
         "yAIzRQhaGAgUAXzLGcbv6FQnOXb8Ujm+YVu56iGyju40gdIV0lMHbczTAWYujBaF"},
        {SecondPassPhraseBytes(), "Quorvina section text 0123456789",
         "PyYDesix1nyYxzytBnKeQS6JfEghuP1OYY6FkC+zEz7Q0/5muldvhvC8OI5KjSp8"},
        {FirstPassPhraseBytes(), "", "NINALeGUL12G7vTaAlcHeP=="},
        {SecondPassPhraseBytes(), QByteArray(15, 'A'), "7ZawDK2pxpe+Fv9u5T241n=="},
    };
    for (const Case &c : cases) {
        // Comparing whole stored texts works because the cipher adds nothing random: the same text
        // and phrase give the same result each time.
        EXPECT_EQ(EncryptTextWithPassPhrase(c.text, c.phrase), c.stored) << c.text.constData();
        EXPECT_EQ(DecryptTextWithPassPhrase(c.stored, c.phrase), c.text) << c.text.constData();
    }
}

TEST(PassPhraseCipher, RoundTripEveryLengthUpTo40)
{
    for (const QByteArray &phrase : {FirstPassPhraseBytes(), SecondPassPhraseBytes()}) {
        for (int n = 0; n <= 40; ++n) {
            const QByteArray text = Sample(n);
            const QByteArray stored = EncryptTextWithPassPhrase(text, phrase);
            // There is always one block more than the text fills: 15 bytes give 16 and 16 bytes
            // give 32.
            const int cipherBytes = 16 * (n / 16 + 1);
            // Base64 turns each started group of three bytes into four characters: 16 bytes give 6
            // * 4 = 24, 32 bytes 11 * 4 = 44 and 48 bytes 16 * 4 = 64.
            EXPECT_EQ(stored.size(), (cipherBytes + 2) / 3 * 4) << "length " << n;
            // Stored texts must be one line, as the decoder raises an error on line breaks.
            EXPECT_FALSE(stored.contains('\n') || stored.contains('\r')) << "length " << n;
            EXPECT_EQ(DecryptTextWithPassPhrase(stored, phrase), text) << "length " << n;
        }
    }
    const QByteArray p = FirstPassPhraseBytes();
    EXPECT_EQ(EncryptTextWithPassPhrase("", p).size(), 24);
    EXPECT_EQ(EncryptTextWithPassPhrase(Sample(15), p).size(), 24);
    EXPECT_EQ(EncryptTextWithPassPhrase(Sample(16), p).size(), 44);
}

TEST(PassPhraseCipher, CountBlockLayoutUnderAes)
{
    // FIPS-197 AES-128 example: the whole blocks are plain AES-128 ECB.
    const QByteArray fipsKey = Hex("000102030405060708090a0b0c0d0e0f");
    // A text of exactly one block comes out as two: the enciphered text, then a block that holds
    // the count alone.
    const QByteArray fipsOut = RijndaelCryptBytes(Hex("00112233445566778899aabbccddeeff"), U8(fipsKey), 16, true);
    ASSERT_EQ(fipsOut.size(), 32);
    EXPECT_EQ(fipsOut.left(16).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));

    for (const int n : {0, 1, 15, 16, 17, 31, 32, 40}) {
        const QByteArray text = Sample(n);
        // Deciphered by OpenSSL directly, so the closing block stays visible; the module's own
        // deciphering would remove it.
        const QByteArray plain = AesEcb(fipsKey, RijndaelCryptBytes(text, U8(fipsKey), 16, true), false);
        QByteArray expected = text;
        // The last block holds the leftover bytes, zeros and then their number. For 17 bytes that
        // is one text byte, 14 zeros and a 1; for 15 bytes there are no zeros; for 16 bytes it is
        // 15 zeros and a 0.
        expected.append(QByteArray(15 - n % 16, '\0')).append(char(n % 16));
        EXPECT_EQ(plain.toHex(), expected.toHex()) << "length " << n;
    }
}

TEST(PassPhraseCipher, DecipherFailures)
{
    const QByteArray phrase = FirstPassPhraseBytes();
    // 32 bytes -> 48 enciphered bytes -> 64 characters without "=", so every inserted
    // character is read.
    const QByteArray good = EncryptTextWithPassPhrase(Sample(32), phrase);
    ASSERT_EQ(good.size(), 64);
    // insert() changes the array it is called on, so it works on a copy and the good text stays
    // usable for the next case.
    auto inserted = [&](int at, const char *what) { return QByteArray(good).insert(at, what); };

    // A block whose count byte is above 15, enciphered with the derived key directly.
    auto withCount = [&](unsigned char count) {
        // A full block of sample bytes whose last byte is then replaced by the count under test.
        // The module cannot write counts above 15, hence the direct use of AES.
        QByteArray block = Sample(16);
        block[15] = char(count);
        return EncodeBase64(AesEcb(DerivedKey(phrase), block, true));
    };
    const QByteArray goodBytes = DecodeBase64(good);

    struct Case {
        const char *what;
        QByteArray text;
        std::string message;
    };
    // Two kinds of failure: text that decodes but holds no whole block or a count above 15, and
    // text the Base64 decoder already refuses. An empty stored text is an error too, although an
    // empty plain text is valid, since that one is stored as a block. In the case with two blocks
    // the first is in order, so the count must be read from the last.
    const Case cases[] = {
        {"no bytes", "", kFormat},
        {"3 bytes", "QUJD", kFormat},
        {"15 bytes", EncodeBase64(Sample(15)), kFormat},
        {"count 16", withCount(16), kFormat},
        {"count 255", withCount(255), kFormat},
        {"count 16 after a good block",
         EncodeBase64(goodBytes.left(16) + DecodeBase64(withCount(16))), kFormat},
        {"':' inside", inserted(8, ":"), kBase64},
        {"'[' inside", inserted(8, "["), kBase64},
        {"line break inside", inserted(8, "\n"), kBase64},
        {"CR LF inside", inserted(20, "\r\n"), kBase64},
        {"line break at the end", good + "\n", kBase64},
        {"space inside", inserted(4, " "), kBase64},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf([&] { DecryptTextWithPassPhrase(c.text, phrase); }), c.message) << c.what;

    // The two failures have their own exception types, and ErrorOf() reads both messages because
    // both are ENVErrors.
    EXPECT_THROW(DecryptTextWithPassPhrase("", phrase), ECipherException);
    EXPECT_THROW(DecryptTextWithPassPhrase(withCount(16), phrase), ECipherException);
    EXPECT_THROW(DecryptTextWithPassPhrase(inserted(8, ":"), phrase), EBase64Error);
}

TEST(PassPhraseCipher, BytesAfterLastWholeBlockIgnored)
{
    const QByteArray phrase = SecondPassPhraseBytes();
    for (const int n : {0, 7, 16, 21}) {
        const QByteArray text = Sample(n);
        const QByteArray bytes = DecodeBase64(EncryptTextWithPassPhrase(text, phrase));
        // At most 15 extra bytes, since 16 would form a whole block and be taken as the closing
        // one. For the empty text, 16 + 1 = 17 bytes must still give the empty text.
        for (const int extra : {1, 8, 15}) {
            const QByteArray stored = EncodeBase64(bytes + QByteArray(extra, char(0xC3)));
            EXPECT_EQ(DecryptTextWithPassPhrase(stored, phrase), text) << n << " + " << extra;
        }
    }
}

TEST(PassPhraseCipher, KeyDerivation)
{
    const QByteArray first = FirstPassPhraseBytes();
    const QByteArray key = DerivedKey(first);
    // The same characters in a buffer of their own: the key depends on the content, not on where
    // the phrase is stored.
    EXPECT_EQ(DerivedKey(QByteArray(first.constData(), first.size())), key);
    // A shorter key is the beginning of the longer one, because the hash is simply cut off at the
    // requested size.
    EXPECT_EQ(DerivedKey(first, 8), key.left(8));
    EXPECT_NE(DerivedKey(SecondPassPhraseBytes()), key);

    // Every single-character change gives another key.
    for (int i = 0; i < first.size(); ++i) {
        QByteArray changed = first;
        // Flips the lowest bit, the smallest possible change, so a character the hash skipped
        // would show up as an unchanged key.
        changed[i] = char(changed[i] ^ 0x01);
        EXPECT_NE(DerivedKey(changed), key) << "character " << i;
    }
    EXPECT_NE(DerivedKey(first + 'x'), key);
    // One character short of the 155, as the line above has one too many.
    EXPECT_NE(DerivedKey(first.left(154)), key);
}

// ---------------------------------------------------------------- Base64

TEST(Base64, MatchesStandardEncoding)
{
    // Lengths 0 to 6 pass through all three remainders of a division by three, and so through
    // endings with no, one and two "=".
    const std::pair<const char *, const char *> rfc[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, text] : rfc) {
        EXPECT_EQ(EncodeBase64(plain), QByteArray(text));
        EXPECT_EQ(DecodeBase64(text), QByteArray(plain));
    }
    // Lengths around the encoder's and decoder's piece sizes, and one large text; Qt's
    // own codec is the reference.
    for (const std::size_t n : {44u, 45u, 46u, 65u, 66u, 67u, 89u, 90u, 255u, 256u, 257u, 1u << 20}) {
        // The length is also the seed, so each size has its own data. The large text has 1048576
        // bytes, which leaves remainder 1 and ends in "==".
        const QByteArray data = RandomBytes(n, unsigned(n));
        const QByteArray text = EncodeBase64(data);
        EXPECT_EQ(text, data.toBase64()) << n;
        EXPECT_EQ(DecodeBase64(text), data) << n;
    }
}

TEST(Base64, DecoderRules)
{
    struct Case {
        QByteArray text;
        const char *decoded; // nullptr: raises "Invalid Base64 Character"
    };
    // An incomplete group gives the whole bytes it holds. "Zg" stands for 25 and 32, twelve bits,
    // whose first eight are 102 or "f"; the single "Y" of "Zm9vY" has just six bits and gives
    // nothing. The "=" of "Zm9v=" stands first in a new group and is refused. In "Zm9vY:" the
    // character after the ignored one is still checked. The last case passes its length because a
    // C string would end at the zero byte.
    const Case cases[] = {
        {"Zg=", "f"},              // "=" in the third place ends the data
        {"Zg==Zm9v", "f"},         // the rest is ignored
        {"Zm8=::::", "fo"},        // ... even characters outside the alphabet
        {"Zg=x", "f"},
        {"Zg", "f"},               // trailing incomplete groups
        {"Zm8", "fo"},
        {"Zm9vY", "foo"},          // a single trailing character is ignored
        {"=Zm9", nullptr},         // "=" in the first or second place
        {"Z=m9", nullptr},
        {"Zm9v=", nullptr},
        {"Zm:v", nullptr},
        {"Zm[v", nullptr},
        {"Zm9v\n", nullptr},
        {"Zm9vY:", nullptr},
        {"Zm9-", nullptr},         // not the URL-safe alphabet
        {"Zm9_", nullptr},
        {QByteArray("Zm\0v", 4), nullptr},
    };
    for (const Case &c : cases) {
        if (c.decoded)
            EXPECT_EQ(DecodeBase64(c.text), QByteArray(c.decoded)) << c.text.constData();
        else
            EXPECT_EQ(ErrorOf([&] { DecodeBase64(c.text); }), kBase64) << c.text.toHex().constData();
    }
}

TEST(Base64, EveryByteValueClassified)
{
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int ch = 0; ch < 256; ++ch) {
        // "AAA" supplies 18 zero bits and the character under test the last six, so a valid one
        // gives two zero bytes and then its own value; "/" gives 00 00 3f.
        const QByteArray text = QByteArray("AAA") + char(ch);
        // The position in the alphabet is the character's value, and -1 marks a character outside
        // it. The zero byte is not found either, since the terminator is not part of the array.
        const qsizetype value = alphabet.indexOf(char(ch));
        if (value >= 0)
            EXPECT_EQ(DecodeBase64(text), QByteArray::fromHex("0000") + char(value)) << ch;
        else if (ch == '=')
            EXPECT_EQ(DecodeBase64(text), QByteArray(2, '\0'));
        else
            EXPECT_EQ(ErrorOf([&] { DecodeBase64(text); }), kBase64) << ch;
    }
}

// ---------------------------------------------------------------- one-byte XOR

TEST(XorMask, Kinds)
{
    const QByteArray text = Sample(200);
    // Kinds other than 1 and 2 leave the text as it is and raise no error.
    for (const int kind : {0, 3, -1, 101})
        EXPECT_EQ(XorTextWithMask(text, kind), text) << kind;

    const std::pair<int, std::uint8_t> masks[] = {{1, cipher_constants::MaskA}, {2, cipher_constants::MaskB}};
    for (const auto &[kind, mask] : masks) {
        // Covers the empty text and lengths on both sides of 64, so leftovers after a run of
        // larger steps are checked too.
        for (const int n : {0, 1, 63, 64, 65, 129, 200}) {
            const QByteArray t = text.left(n);
            const QByteArray once = XorTextWithMask(t, kind);
            // An assertion, because the loop below reads n bytes from the result and must not run
            // past a shorter one.
            ASSERT_EQ(once.size(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::uint8_t(once[i]), std::uint8_t(t[i] ^ mask)) << "kind " << kind << " byte " << i;
            // XOR with the same byte twice cancels out, so one function both hides and restores
            // the text.
            EXPECT_EQ(XorTextWithMask(once, kind), t);

            QByteArray inPlace = t;
            XorTextWithMaskInPlace(inPlace, kind);
            EXPECT_EQ(inPlace, once);
        }
    }
    // The in-place form leaves other texts sharing the data alone.
    const QByteArray original = text;
    // Both arrays share one buffer after this copy. The in-place call has to detach before it
    // writes, or the change would show in original and in text.
    QByteArray shared = original;
    XorTextWithMaskInPlace(shared, 1);
    EXPECT_EQ(original, text);
}

TEST(XorMask, XorMemCountsAndTail)
{
    const QByteArray b = Sample(16);
    // Counts 0 to 11 include nothing at all, whole groups of four and eight, and leftovers of one
    // to three bytes.
    for (std::size_t count = 0; count <= 11; ++count) {
        std::array<std::uint8_t, 16> a;
        // The buffer is longer than the largest count, so at least five bytes lie past the end and
        // must still be 0x5A.
        a.fill(0x5A);
        XorMem(a.data(), U8(b), count);
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], i < count ? std::uint8_t(0x5A ^ std::uint8_t(b[qsizetype(i)])) : 0x5A)
                << "count " << count << " byte " << i;
    }
}

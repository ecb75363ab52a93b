// The formatted-text container: its byte layout, the refusal of damaged and foreign
// bytes, and the plain form of its HTML.

#include <gtest/gtest.h>

#include "foundation/NVFormattedText.h"
#include "tests/support/TestSupport.h"

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The length is given because the data holds a zero byte, at which a constructor without a length
// would stop. 18 takes in the 17 bytes written here and the literal's closing zero; a larger count
// would read past the array.
const QByteArray kPicture("\x89PNG\r\n\x1a\n\x00\xff pixels", 18);

} // namespace

TEST(FormattedText, ContainerByteLayout)
{
    // All numbers are little-endian. The HTML length counts UTF-8 bytes, not characters: <p> is 3,
    // é is 2 and </p> is 4, which gives 09000000.
    const QByteArray bytes = BuildFormattedDocument(QStringLiteral("<p>é</p>"), {{QStringLiteral("a"), QByteArray("\x01\x02", 2)}});
    EXPECT_EQ(bytes, FromHex("515646444f43 0d0a 0100"    // signature, version 1
                             " 09000000 3c703ec3a93c2f703e" // HTML, UTF-8
                             " 01000000"                    // one picture
                             " 01000000 61 02000000 0102")); // its name and bytes
    EXPECT_TRUE(IsFormattedDocument(bytes));
}

TEST(FormattedText, DamagedContainersAreRefused)
{
    const QByteArray good = BuildFormattedDocument(QStringLiteral("<p>x</p>"), {{QStringLiteral("p"), kPicture}});
    ASSERT_TRUE(ReadFormattedDocument(good).has_value());
    // Covers each proper prefix, from the empty array to one byte short, so the reader has to
    // check the remaining length before each field.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ReadFormattedDocument(good.left(n)).has_value()) << "cut at " << n;
    // The reader must end exactly at the last byte; leftover input counts as damage.
    EXPECT_FALSE(ReadFormattedDocument(good + '\0').has_value()) << "a trailing byte";

    QByteArray newer = good;
    // Byte 8 is the low byte of the version, right after the 8-byte signature.
    newer[8] = 2;
    EXPECT_FALSE(ReadFormattedDocument(newer).has_value()) << "a newer version";

    QByteArray huge = BuildFormattedDocument(QString(), {});
    // With no pictures, the last four bytes are the picture count. They become 4294967295 with no
    // picture behind them.
    huge.chop(4);
    huge += FromHex("ffffffff");
    EXPECT_FALSE(ReadFormattedDocument(huge).has_value()) << "a picture count beyond the bytes";

    EXPECT_FALSE(IsFormattedDocument(QByteArray("{\\rtf1}")));
    EXPECT_FALSE(IsFormattedDocument(QByteArray()));
}

TEST(FormattedText, PlainFormOfHtml)
{
    struct TRow {
        QString Html;
        QString Plain;
    };
    // Blocks and table rows are parted by CRLF, cells by one space, and a run of white space
    // shrinks to one space. References work in decimal and hexadecimal (1071 is Я, 0x42 is B),
    // while an ampersand that starts no reference stays as it is.
    const TRow rows[] = {
        {QStringLiteral("a  \n  b"), QStringLiteral("a b")},
        {QStringLiteral("<p>one</p>\n<p>two</p>"), QStringLiteral("one\r\ntwo")},
        {QStringLiteral("x<br/>y<BR>z"), QStringLiteral("x\r\ny\r\nz")},
        {QStringLiteral("&lt;tag&gt; &quot;q&quot; &#1071; &#x42;"), QStringLiteral("<tag> \"q\" Я B")},
        {QStringLiteral("<head><title>T</title></head><body><!-- c --><script>s()</script>body</body>"), QStringLiteral("body")},
        {QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"), QStringLiteral("a b\r\nc")},
        {QStringLiteral("AT&T & co"), QStringLiteral("AT&T & co")},
    };
    for (const TRow &row : rows)
        EXPECT_EQ(PlainTextFromHtml(row.Html), row.Plain) << row.Html.toStdString();
}

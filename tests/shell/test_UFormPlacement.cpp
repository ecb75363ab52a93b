// Window placement in the registry store, and positions that lie on no screen.

#include <gtest/gtest.h>

#include "foundation/UProductInfo.h"
#include "platform/NVRegistry.h"
#include "shell/UFormPlacement.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The temporary registry is created first so that the reads and writes below go to it.
TEST(FormPlacement, GeometryAndNamedIntegersLiveUnderTheRegistryRoot)
{
    TTempRegistry registry;
    TFormPlacement placement(QStringLiteral("formSample"));
    EXPECT_EQ(placement.KeyPath(), GetRegistryRoot() + QStringLiteral("\\formSample"));
    // Without stored values geometry comes back empty, while a named integer gives the caller's
    // default.
    EXPECT_FALSE(placement.ReadGeometry());
    EXPECT_EQ(placement.ReadInteger(QStringLiteral("LastVideoViewHeight"), 340), 340);
    EXPECT_FALSE(TRegistry().KeyExists(placement.KeyPath())) << "reading creates nothing";

    placement.WriteGeometry(QRect(10, 20, 300, 200), true);
    placement.WriteInteger(QStringLiteral("LastVideoViewHeight"), 412);
    const auto stored = placement.ReadGeometry();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Geometry, QRect(10, 20, 300, 200));
    EXPECT_TRUE(stored->Maximized);
    // A second object finds the value, so it comes from the store and not from a copy kept in the
    // first.
    EXPECT_EQ(TFormPlacement(QStringLiteral("FORMSAMPLE")).ReadInteger(QStringLiteral("lastvideoviewheight"), 0), 412)
        << "names are compared without regard to letter case";

    // A catalogue-style key: root + "_3".
    TFormPlacement other(QStringLiteral("formSample"), GetRegistryRoot() + QStringLiteral("_3"));
    // A key path passed explicitly replaces the one derived from the form name, so the geometry
    // saved above is not visible here.
    EXPECT_FALSE(other.ReadGeometry());
}

TEST(FormPlacement, AValueOfAnotherTypeCountsAsMissing)
{
    TTempRegistry registry;
    TFormPlacement placement(QStringLiteral("formSample"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(placement.KeyPath(), true));
    reg.WriteString(QStringLiteral("LastVideoViewHeight"), QStringLiteral("tall"));
    reg.WriteInteger(QStringLiteral("Left"), 1);
    reg.WriteInteger(QStringLiteral("Top"), 2);
    // One value of the wrong type is enough to reject the whole geometry, although the other three
    // are valid integers.
    reg.WriteString(QStringLiteral("Width"), QStringLiteral("wide"));
    reg.WriteInteger(QStringLiteral("Height"), 3);
    EXPECT_EQ(placement.ReadInteger(QStringLiteral("LastVideoViewHeight"), 340), 340);
    EXPECT_FALSE(placement.ReadGeometry());
}

struct TScreenCase {
    QRect Rect;
    QRect Expected;
    const char *What;
};

// A window is pulled in by the smallest move. Beyond the right and bottom the corner becomes 1280
// - 400 = 880 and 1024 - 300 = 724; one that is too large is first cut down to the screen. Overlap
// alone is not enough: the last row covers y from -200 to 99, yet it moves down because its title
// bar is out of reach.
TEST(FormPlacement, APositionOnNoScreenMovesOntoThePrimaryOne)
{
    const QRect primary(0, 0, 1280, 1024);
    const QRect second(1280, 0, 1920, 1080);
    const TScreenCase cases[] = {
        {QRect(100, 100, 400, 300), QRect(100, 100, 400, 300), "on the primary screen"},
        {QRect(2000, 500, 400, 300), QRect(2000, 500, 400, 300), "on the second screen"},
        {QRect(1200, 10, 400, 300), QRect(1200, 10, 400, 300), "across both"},
        {QRect(-5000, -5000, 400, 300), QRect(0, 0, 400, 300), "far off to the top left"},
        {QRect(4000, 2000, 400, 300), QRect(880, 724, 400, 300), "beyond the right and bottom"},
        {QRect(100, 1500, 2000, 1500), QRect(0, 0, 1280, 1024), "larger than the primary screen"},
        {QRect(100, -200, 400, 300), QRect(100, 0, 400, 300), "title bar above every screen"},
    };
    for (const TScreenCase &c : cases)
        EXPECT_EQ(KeepOnScreens(c.Rect, {primary, second}, primary), c.Expected) << c.What;
}

TEST(FormPlacement, RestoreBringsAStrayWindowBack)
{
    TTempRegistry registry;
    TFormPlacement placement(QStringLiteral("formStray"));
    placement.WriteGeometry(QRect(-9000, 9000, 320, 240), false);
    QWidget window;
    ASSERT_TRUE(placement.Restore(&window));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The exact position depends on the screen of the test machine, so only containment is
    // checked. The size survives because 320 by 240 fits.
    EXPECT_TRUE(screen.contains(window.geometry())) << "restored inside the primary screen";
    EXPECT_EQ(window.size(), QSize(320, 240));

    window.setGeometry(30, 40, 200, 100);
    // Save overwrites the stray position stored at the start, and the window need not have been
    // shown.
    placement.Save(&window);
    EXPECT_EQ(placement.ReadGeometry()->Geometry, QRect(30, 40, 200, 100));
}

} // namespace

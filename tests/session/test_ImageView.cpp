// The shared picture viewer on the offscreen platform: placement, fit modes, the splash,
// a picture that cannot be read, and the viewer shown while a modal window runs.

#include <gtest/gtest.h>

#include "foundation/USettings.h"
#include "session/fImageView.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Drives the shared picture viewer through its free functions and checks the window they leave
// behind. Picture writes PNG files into a temporary directory, ShowImageFile and ShowSplashImage
// take their paths, and the tests then read the window through ImageView and the saved placement
// through Stored. The viewer is one shared object that outlives each call and its own closing, so
// a test can show several pictures in a row and watch how mode, frame and placement carry over.
// Timers are advanced by hand, so the splash delay takes no real time.
class ImageViewTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    TManualTimers timers;
    TUiHooksRecorder hooks;
    QTemporaryDir dir;

    // Runs while the fixture's members still exist: freeing a viewer stores its placement, so the
    // temporary registry must still be there. It also has to cope with no viewer, as after the
    // tests that never create one or that free it themselves.
    void TearDown() override { FreeImageView(); }

    // Writes a w by h PNG with a white outline and its own name in the middle, and returns its
    // path. A failed save is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QString Picture(const QString &name, int w, int h, const QColor &color = QColor(0x81, 0xA9, 0xE2))
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        QPainter p(&image);
        p.setPen(Qt::white);
        // A one-pixel outline covers one column and one row more than the size given, so a width
        // of 64 needs 63 to end on the last column, 63.
        p.drawRect(0, 0, w - 1, h - 1);
        p.drawText(image.rect(), Qt::AlignCenter, name);
        // Painting must be finished before the image is saved.
        p.end();
        const QString path = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The stored placement value, or -1 when there is none.
    static int Stored(const QString &name)
    {
        // A missing key and a missing value both give -1, which no test here stores as a
        // coordinate.
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(OptionsKeyPath()) || !reg.ValueExists(name))
            return -1;
        return reg.ReadInteger(name);
    }

    // The full screen area, not the available one, so panels and task bars are not subtracted.
    static QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }
};

TEST_F(ImageViewTest, FirstUseWithNothingStoredPlacesTheViewerFromTheScreen)
{
    ShowImageFile(Picture(QStringLiteral("map.png"), 64, 48), QStringLiteral("Карта"), kFitStretched);
    TformImageView *view = ImageView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isVisible());
    const QSize s = Screen();
    // Integer division throughout: a screen of 800 by 800 gives the corner 400, 400, the width 200
    // and the height 266.
    EXPECT_EQ(view->geometry(), QRect(s.width() / 2, s.height() / 2, s.width() / 4, s.height() / 3))
        << "top-left at the centre, a third high, a quarter wide";
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Карта"));
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt's window types share bits, so a plain AND with Qt::Tool would be nonzero even for an
    // ordinary window. The masked type has to be compared as a whole.
    EXPECT_EQ(view->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(view->Presenter().PictureWidth(), 64);
    EXPECT_EQ(view->Presenter().PictureHeight(), 48);
    EXPECT_EQ(view->Image1()->pixmap().size(), view->Image1()->size()) << "stretched over the client area";
    // Equal counts alone would also hold at zero and zero, so the next check asks for at least
    // one.
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));
    EXPECT_GE(hooks.Count(QStringLiteral("cursor+")), 1) << "loading under the hourglass";
    SaveScreenshot(view, QStringLiteral("image-viewer-stretched"));
}

TEST_F(ImageViewTest, ChangingTheFitModeWhileShownStoresThePlacementAndReopensSizedToThePicture)
{
    ShowImageFile(Picture(QStringLiteral("a.png"), 64, 48), QStringLiteral("A"), kFitStretched);
    TformImageView *view = ImageView();
    ASSERT_TRUE(view);
    // Four different numbers, so a mix-up of top, left, height and width would show.
    view->setGeometry(30, 40, 300, 200); // the person moved and sized it

    // The viewer is still open here: the change of mode itself must store the old placement before
    // the window takes its new size.
    ShowImageFile(Picture(QStringLiteral("b.png"), 90, 70), QStringLiteral("B"), kFitActualSize);
    EXPECT_EQ(Stored(kImageTopValue), 40);
    EXPECT_EQ(Stored(kImageLeftValue), 30);
    EXPECT_EQ(Stored(kImageHeightValue), 200);
    EXPECT_EQ(Stored(kImageWidthValue), 300);
    ASSERT_TRUE(view->isVisible());
    // One pixel of border on each side: 90 + 2 is 92 and 70 + 2 is 72.
    EXPECT_EQ(view->geometry(), QRect(30, 40, 92, 72)) << "the stored corner, the picture's size and the border";
    EXPECT_EQ(view->Image1()->pixmap().size(), QSize(90, 70)) << "actual size";
    SaveScreenshot(view, QStringLiteral("image-viewer-actual-size"));

    // Closing in mode 2 stores the corner only.
    view->setGeometry(50, 60, 92, 72);
    view->close();
    EXPECT_EQ(Stored(kImageTopValue), 60);
    EXPECT_EQ(Stored(kImageLeftValue), 50);
    // Still 300 and not the window's 92, so a later sizing mode does not inherit the size of a
    // picture.
    EXPECT_EQ(Stored(kImageWidthValue), 300);

    // Back to a sizing mode: the stored size again.
    ShowImageFile(Picture(QStringLiteral("c.png"), 40, 40), QStringLiteral("C"), kFitProportional);
    // The corner comes from the last close, the size from the earlier change of mode.
    EXPECT_EQ(view->geometry(), QRect(50, 60, 300, 200));
    const QSize shown = view->Image1()->pixmap().size();
    // A square picture in a window of 300 by 200 stays square only if it is not stretched.
    EXPECT_EQ(shown.width(), shown.height()) << "proportions kept";
}

TEST_F(ImageViewTest, ASplashIsCentredStoresNothingAndClosesAfterItsSeconds)
{
    ShowSplashImage(Picture(QStringLiteral("splash.png"), 120, 90, QColor(40, 120, 60)), 3);
    TformImageView *view = ImageView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(view->size(), QSize(122, 92));
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    // Rounding may move the centre by one pixel in each direction.
    EXPECT_LE((view->geometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(timers.ActiveIntervals(), std::vector<int>{3000});
    SaveScreenshot(view, QStringLiteral("image-viewer-splash"));

    // 2999 ms and then one more pin the deadline to exactly 3 * 1000 ms.
    timers.Advance(2999);
    EXPECT_TRUE(view->isVisible());
    timers.Advance(1);
    EXPECT_FALSE(view->isVisible()) << "closed after three seconds";
    // A timer left running could close a picture shown later.
    EXPECT_EQ(timers.ActiveCount(), 0);
    for (const QString &name : {kImageTopValue, kImageLeftValue, kImageHeightValue, kImageWidthValue})
        EXPECT_EQ(Stored(name), -1) << name.toStdString();
    EXPECT_TRUE(ImageView()) << "closing only hides the viewer";
}

TEST_F(ImageViewTest, ASplashWithoutSecondsStaysUntilEscOrAClick)
{
    const QString picture = Picture(QStringLiteral("splash.png"), 100, 80);
    ShowSplashImage(picture, 0);
    TformImageView *view = ImageView();
    ASSERT_TRUE(view && view->isVisible());
    // Zero seconds means no timer at all, not one that fires at once.
    EXPECT_EQ(timers.ActiveCount(), 0);
    timers.Advance(60000);
    EXPECT_TRUE(view->isVisible());
    KeyThroughWindow(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());

    ShowSplashImage(picture, 0);
    // The pointer taken at the first splash is still good, because closing hides the viewer and
    // does not destroy it.
    ASSERT_TRUE(view->isVisible());
    ClickThroughWindow(view);
    EXPECT_FALSE(view->isVisible());

    // A picture after the splash has its border again and is placed as stored.
    ShowImageFile(picture, QStringLiteral("Снова"), kFitStretched);
    EXPECT_FALSE(view->windowFlags() & Qt::FramelessWindowHint);
    // The splashes stored nothing, so the placement is again the one for first use.
    EXPECT_EQ(view->geometry().topLeft(), QPoint(Screen().width() / 2, Screen().height() / 2));
    ClickThroughWindow(view);
    EXPECT_TRUE(view->isVisible()) << "only a splash closes on a click";
}

TEST_F(ImageViewTest, AMissingOrRefusedNameShowsNothing)
{
    ShowImageFile(dir.path() + QStringLiteral("/none.png"), QStringLiteral("X"), kFitStretched);
    ShowImageFile(QString(), QStringLiteral("X"), kFitStretched); // the resolver refused it
    ShowSplashImage(dir.path(), 3);                               // a folder
    // No viewer exists at the start of a test, so a null one here means that none of the three
    // calls created it.
    EXPECT_FALSE(ImageView());
    EXPECT_TRUE(hooks.Events.empty());
}

TEST_F(ImageViewTest, APictureThatCannotBeReadGivesAWarningAndTheViewerStaysUsable)
{
    const QString good = Picture(QStringLiteral("good.png"), 64, 48);
    ShowImageFile(good, QStringLiteral("Хорошая"), kFitStretched);
    TformImageView *view = ImageView();
    ASSERT_TRUE(view);

    const QString bad = dir.path() + QStringLiteral("/broken.png");
    // The file exists and starts with a PNG signature, so it gets past the check for a missing
    // file and fails only when it is read.
    WriteFileBytes(bad, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("not really a picture"));
    ShowImageFile(bad, QStringLiteral("Испорченная"), kFitStretched);
    const QStringList warnings = hooks.Texts(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(bad)) << warnings[0].toStdString();
    // The first part names the file and the second gives the reason. Trimming drops a line feed
    // that may follow the carriage return.
    const QStringList lines = warnings[0].split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[1].trimmed().isEmpty()) << "the reader's error";
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-"))) << "the cursor is back";
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->Presenter().PictureWidth(), 64) << "the previous picture stays";

    ShowImageFile(Picture(QStringLiteral("next.png"), 30, 20), QStringLiteral("Следующая"), kFitStretched);
    EXPECT_EQ(view->Presenter().PictureWidth(), 30);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Следующая"));
}

TEST_F(ImageViewTest, AViewerShownDuringAModalWindowTakesItAsParentAndOutlivesIt)
{
    const QString picture = Picture(QStringLiteral("tip.png"), 50, 50);
    // On the heap, so that the test can delete it while the viewer is still its child.
    auto *dialog = new QDialog;
    bool parented = false;
    RunWhileModal(*dialog, [&] {
        ShowImageFile(picture, QStringLiteral("Подсказка"), kFitStretched);
        ASSERT_TRUE(ImageView());
        parented = ImageView()->parentWidget() == dialog;
        EXPECT_TRUE(ImageView()->isVisible());
        EXPECT_TRUE(ImageView()->isWindow());
        KeyThroughWindow(ImageView(), Qt::Key_Escape);
        EXPECT_FALSE(ImageView()->isVisible()) << "input reaches it while the dialog runs";
        // Shown again after Esc, so that the viewer is visible when its parent is destroyed.
        ShowImageFile(picture, QStringLiteral("Подсказка"), kFitStretched);
    });
    EXPECT_TRUE(parented);
    const QRect geometry = ImageView()->geometry();
    // Qt deletes children with their parent, and setParent hides a widget. The viewer must
    // therefore be detached in time and then shown again at the same place.
    delete dialog;
    ASSERT_TRUE(ImageView()) << "the viewer survives the dialog";
    EXPECT_EQ(ImageView()->parentWidget(), nullptr);
    EXPECT_TRUE(ImageView()->isVisible());
    EXPECT_EQ(ImageView()->geometry(), geometry);
}

TEST_F(ImageViewTest, FreeingClosesAndStoresThePlacement)
{
    ShowImageFile(Picture(QStringLiteral("a.png"), 20, 20), QStringLiteral("A"), kFitStretched);
    ASSERT_TRUE(ImageView());
    ImageView()->setGeometry(11, 22, 233, 144);
    // Freed without a close beforehand, so freeing alone has to store the placement.
    FreeImageView();
    EXPECT_FALSE(ImageView());
    EXPECT_EQ(Stored(kImageLeftValue), 11);
    EXPECT_EQ(Stored(kImageHeightValue), 144);
}

} // namespace

// The text view, the information window and the representation view on the offscreen
// platform: what each kind of text shows, pictures only from the text's own container,
// links only through the opening rule, the countdown on manual ticks, the media buttons,
// a view per call.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "session/UFormattedTextBrowser.h"
#include "session/UInform.h"
#include "session/fImageView.h"
#include "session/fMediaPlayer.h"
#include "session/fRepresentationView.h"
#include "session/fTextView.h"
#include "shell/UDecorWidgets.h"
#include "testmodel/QVTest.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Encodes a solid-colour picture to PNG in memory, so tests can put it into a document container
// or write it to disk without fixture files. PNG is lossless, so the colour survives the round
// trip and can be searched for in a screenshot.
QByteArray PngBytes(const QColor &color, int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device already open for writing; the buffer appends straight into
    // bytes, which is what gets returned.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pixels of the image close to the colour.
int CountNear(const QImage &image, const QColor &color, int tolerance = 12)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The whole conjunction is added as 0 or 1. The tolerance applies to each channel
            // separately and includes its limit: for a red value of 0xE0 (224) and tolerance 12,
            // pixels from 212 to 236 pass.
            n += std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                 && std::abs(c.blue() - color.blue()) <= tolerance;
        }
    return n;
}

// Builds a text item of kind 0, whose content is taken from Text. The caller owns it and has to
// keep it alive while passing the raw pointer on.
std::unique_ptr<TNorvaneTextData> PlainText(const QString &text)
{
    auto data = std::make_unique<TNorvaneTextData>();
    data->TextType = 0;
    data->Text = text;
    return data;
}

const QColor kRed(0xE0, 0x10, 0x10);

// Gives each test a freshly created, shown text view of fixed size, with fakes standing in for the
// registry, hooks and desktop. The view is freed in TearDown, which runs before the fixture's
// members are destroyed, so the fakes outlive it.
class TextViewTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    TUiHooksRecorder hooks;
    TDesktopRecorder desktop;
    QTemporaryDir dir;
    // A QPointer turns null by itself if the widget is deleted, so it can't dangle between
    // creation and release.
    QPointer<TformTextView> view;

    void SetUp() override
    {
        CreateTextView(view);
        // The fixed size matters to the pixel counts: the 200 by 120 placeholder and the 40 by 30
        // picture must fit into the grabbed viewport.
        view->resize(420, 260);
        view->show();
    }
    void TearDown() override { FreeTextView(view); }

    QImage GrabFormatted()
    {
        // Pending layout and paint events are run first, so the grab shows the text just set. Only
        // the viewport is grabbed, which keeps the frame and scroll bars out of the pixel counts.
        QCoreApplication::processEvents();
        return view->rveFormattedText()->viewport()->grab().toImage();
    }
};

TEST_F(TextViewTest, APlainTextShowsAfterTwoBlanksInBoldBlack)
{
    EXPECT_FALSE(view->nbText()->isVisible()) << "hidden until a kind is first set";
    // A null item is reported by the return value and leaves the page control hidden, as it was
    // before the call.
    EXPECT_FALSE(view->ShowTextData(nullptr));
    EXPECT_FALSE(view->nbText()->isVisible()) << "no text changes nothing";

    const auto text = PlainText(QStringLiteral("Первая строка\r\nвторая строка"));
    ASSERT_TRUE(view->ShowTextData(text.get()));
    EXPECT_TRUE(view->nbText()->isVisible());
    EXPECT_EQ(view->nbText()->currentIndex(), 0);
    QTextDocument *doc = view->reSimpleText()->document();
    // The CR LF pair becomes a single block break, which toPlainText gives back as one line feed.
    // The two blanks stand before the first line only.
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("  Первая строка\nвторая строка")) << "later lines not indented";
    // Plain text carries no formatting, so the test walks each block and each fragment in it; a
    // second line left in the default font would be caught here.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            EXPECT_EQ(f.fontWeight(), QFont::Bold);
            EXPECT_EQ(f.foreground().color(), QColor(Qt::black));
        }
    EXPECT_TRUE(view->reSimpleText()->isReadOnly());
    SaveScreenshot(view, QStringLiteral("text-view-plain"));
}

TEST_F(TextViewTest, AFormattedDocumentShowsItsEmbeddedPicture)
{
    TNorvaneTextData text;
    text.SetDocument(QStringLiteral("<p>Рисунок: <img src=\"red.png\"></p>"), {{QStringLiteral("red.png"), PngBytes(kRed)}});
    ASSERT_TRUE(view->ShowTextData(&text));
    EXPECT_EQ(view->nbText()->currentIndex(), 1);
    EXPECT_TRUE(view->rveFormattedText()->isReadOnly());
    const QImage shot = GrabFormatted();
    // The picture has 40 * 30 = 1200 pixels and 1080 of them must match, which leaves a tenth for
    // differences in rendering.
    EXPECT_GE(CountNear(shot, kRed), 40 * 30 * 9 / 10) << "the picture's pixels read back from the grab";
    // A picture found in the container must not be recorded as refused; the next test checks the
    // opposite case.
    EXPECT_TRUE(view->rveFormattedText()->ContainerDocument()->RefusedNames().isEmpty());
    SaveScreenshot(view, QStringLiteral("text-view-formatted"));
}

TEST_F(TextViewTest, PicturesNamedOutsideTheContainerLoadNothing)
{
    // A real picture on disk, named by its path, by a file address and relative to the
    // working folder; and a web address.
    const QString onDisk = dir.path() + QStringLiteral("/disk.png");
    WriteFileBytes(onDisk, PngBytes(kRed));
    const QString saved = QDir::currentPath();
    // Makes the bare name disk.png point at a real file, so a loader that fell back to the working
    // folder would be exposed by red pixels.
    QDir::setCurrent(dir.path());
    TNorvaneTextData text;
    // The two-argument arg() fills both places in one pass, so a percent sign inside the path
    // can't be taken for another placeholder. The style rule covers background pictures, which are
    // named in CSS and not in an img tag.
    text.SetDocument(QStringLiteral("<p><img src=\"%1\"><img src=\"%2\"><img src=\"disk.png\">"
                                    "<img src=\"http://127.0.0.1:9/x.png\"></p>"
                                    "<p style=\"background-image: url(disk.png)\">фон</p>")
                         .arg(onDisk, QUrl::fromLocalFile(onDisk).toString()));
    ASSERT_TRUE(view->ShowTextData(&text));
    const QImage shot = GrabFormatted();
    // The working folder is restored only after the grab, because pictures may be requested as
    // late as layout or painting. It is process-wide state that later tests would inherit.
    QDir::setCurrent(saved);
    EXPECT_EQ(CountNear(shot, kRed), 0) << "no picture came from the disk";
    // The count of red pixels shows that nothing was drawn; this list shows that the names were
    // asked for and turned down, not simply overlooked.
    const QStringList refused = view->rveFormattedText()->ContainerDocument()->RefusedNames();
    EXPECT_TRUE(refused.contains(onDisk));
    EXPECT_TRUE(refused.contains(QStringLiteral("http://127.0.0.1:9/x.png")));
}

TEST_F(TextViewTest, ForeignEmptyDamagedAndLineTexts)
{
    // One row gives the kind, the raw document bytes, the text stored beside them and what the
    // formatted page must show.
    struct TCase {
        const char *name;
        std::uint8_t type;
        QByteArray blob;
        QString text;
        QString shown;
    };
    // A valid document, from which the damaged case is made by cutting off the last two bytes.
    const QByteArray own = BuildFormattedDocument(QStringLiteral("<p>x</p>"), {});
    // For kind 2, bytes that can't be read as a document fall back to the stored text, while an
    // empty blob gives an empty page and ignores that text. Kind 1 shows the text itself, with CR
    // LF turned into a line break.
    const std::vector<TCase> cases = {
        {"foreign blob", 2, QByteArray("{\\rtf1 foreign}"), QStringLiteral("Обычный текст"), QStringLiteral("Обычный текст")},
        {"damaged document", 2, own.left(own.size() - 2), QStringLiteral("Копия"), QStringLiteral("Копия")},
        {"empty blob", 2, QByteArray(), QStringLiteral("не показывается"), QString()},
        {"kind 1 lines", 1, QByteArray(), QStringLiteral("а\r\nб"), QStringLiteral("а\nб")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Something shown before, so an empty page must really be empty.
        TNorvaneTextData before;
        before.SetDocument(QStringLiteral("<p>прежний</p>"));
        view->ShowTextData(&before);
        TNorvaneTextData text;
        text.TextType = c.type;
        text.Text = c.text;
        // The bytes are assigned directly instead of through SetDocument, which is how unreadable
        // content gets into the item.
        text.Data->Assign(c.blob);
        ASSERT_TRUE(view->ShowTextData(&text));
        // The four cases share the formatted page, including kind 1, which has no document; only
        // kind 0 in the earlier test uses page 0.
        EXPECT_EQ(view->nbText()->currentIndex(), 1);
        EXPECT_EQ(view->rveFormattedText()->toPlainText(), c.shown);
    }
}

TEST_F(TextViewTest, AFlashMovieIsAPlaceholderWithItsNameAndNoFileIsWritten)
{
    // The listing is taken beforehand and compared afterwards, so .swf files already in the
    // temporary folder don't upset the test.
    const QStringList before = QDir::temp().entryList({QStringLiteral("*.swf")}, QDir::Files);
    TNorvaneTextData text;
    text.SetDocument(QStringLiteral("<p><img src=\"intro.swf\" width=\"200\" height=\"120\"></p>"),
                     {{QStringLiteral("intro.swf"), QByteArray("FWS\x06") + QByteArray(40, '\0')}});
    ASSERT_TRUE(view->ShowTextData(&text));
    const QImage shot = GrabFormatted();
    // The movie is declared as 200 by 120, or 24000 pixels, and 15000 must be grey. The remainder
    // leaves room for whatever is drawn over the background. The tolerance of 2 keeps other light
    // shades from counting.
    EXPECT_GE(CountNear(shot, QColor(0xE4, 0xE4, 0xE4), 2), 150 * 100) << "the grey placeholder";
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("*.swf")}, QDir::Files), before);
    SaveScreenshot(view, QStringLiteral("text-view-flash-placeholder"));
}

// The centre of the link whose text is anchorText, in viewport coordinates.
QPoint LinkPoint(QTextBrowser *browser, const QString &anchorText)
{
    QTextDocument *doc = browser->document();
    // find() returns a null cursor when the text is absent. The check records a failure but
    // doesn't stop, so the caller still receives a point.
    const QTextCursor found = doc->find(anchorText);
    EXPECT_FALSE(found.isNull()) << anchorText.toStdString();
    QTextCursor at(doc);
    // Aims at the middle of the found text to stay clear of its edges. In the link test the third
    // anchor spans positions 19 to 23, so the cursor goes to 21.
    at.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    // cursorRect is already in viewport coordinates, which is why the clicks must be sent to the
    // viewport and not to the browser itself.
    return browser->cursorRect(at).center();
}

TEST_F(TextViewTest, LinksOpenOnlyThroughTheOpeningRule)
{
    TNorvaneTextData text;
    text.SetDocument(QStringLiteral("<p><a href=\"file:///bin/sh\">оболочка</a></p>"
                                    "<p><a href=\"/bin/sh\">программа</a></p>"
                                    "<p><a href=\"https://example.org/page?x=1\">сайт</a></p>"));
    ASSERT_TRUE(view->ShowTextData(&text));
    QTextBrowser *browser = view->rveFormattedText();
    // The layout has to be settled before cursor rectangles are read, or the clicks could miss
    // their links.
    QCoreApplication::processEvents();

    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, LinkPoint(browser, QStringLiteral("оболочка")));
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, LinkPoint(browser, QStringLiteral("программа")));
    EXPECT_TRUE(desktop.Opened.isEmpty()) << "no file address or program is opened";
    // The text was set directly and not loaded from an address, so source() stays empty unless a
    // click makes the browser navigate.
    EXPECT_TRUE(browser->source().isEmpty()) << "the browser followed nothing";

    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, LinkPoint(browser, QStringLiteral("сайт")));
    // The count is taken over the three clicks, so exactly one entry also confirms that the first
    // two left nothing behind.
    ASSERT_EQ(desktop.Opened.size(), 1);
    EXPECT_EQ(desktop.Opened[0], QUrl(QStringLiteral("https://example.org/page?x=1")));
    // A browser that followed the link itself would have replaced its document, so the unchanged
    // text rules that out.
    EXPECT_EQ(browser->toPlainText(), QStringLiteral("оболочка\nпрограмма\nсайт")) << "still the same text";
}

// ---------------------------------------------------------------------------------------

class InformWindowTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    // Time moves only through Advance, so the countdown tests need no real waiting and can look at
    // the window between ticks.
    TManualTimers timers;
    TUiHooksRecorder hooks;
};

TEST_F(InformWindowTest, TheCountdownShowsNToZeroAndClosesOnTickNPlusOne)
{
    QStringList labels;
    bool visibleAfterN = false;
    bool closedAfterN1 = false;
    QString title;
    // ShowInformWindow blocks until its window closes, so the checks have to run from this
    // callback while the window is open. Results are copied into outer variables to be compared
    // after the call returns.
    TModalWatcher watcher([&](QWidget *modal) {
        auto *form = qobject_cast<TInformForm *>(modal);
        // A failing ASSERT leaves only the lambda, not the test, so the test goes on after the
        // modal call ends.
        ASSERT_TRUE(form);
        title = form->GradientCaptionInfoTitle()->labelCaption();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Информация"));
        EXPECT_TRUE(form->labelTimeLeft()->isVisible());
        // Read before any tick, so it still holds the initial "0" that heads the expected list.
        labels << form->labelTimeLeft()->text();
        SaveScreenshot(form, QStringLiteral("inform-window-countdown"));
        // With 3 seconds the ticks show 03, 02 and 01, and the window is still open after the
        // third. The fourth tick shows 00 and closes it, so N seconds take N + 1 ticks.
        for (int i = 0; i < 3; ++i) {
            timers.Advance(1000);
            labels << form->labelTimeLeft()->text();
        }
        visibleAfterN = form->isVisible();
        timers.Advance(1000);
        labels << form->labelTimeLeft()->text();
        closedAfterN1 = !form->isVisible();
    });
    ShowInformWindow(QStringLiteral("Вступление к тесту"), QStringLiteral("Через три секунды окно закроется само."), nullptr, 3);
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(title, QStringLiteral("Вступление к тесту"));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("0"), QStringLiteral("Осталось: 03 сек"), QStringLiteral("Осталось: 02 сек"),
                                   QStringLiteral("Осталось: 01 сек"), QStringLiteral("Осталось: 00 сек")}));
    EXPECT_TRUE(visibleAfterN) << "open while the label counts down to 1";
    EXPECT_TRUE(closedAfterN1) << "closed by the tick that shows 0";
    // Closing must also stop the countdown timer; one left running would tick for a window that is
    // gone.
    EXPECT_EQ(timers.ActiveCount(), 0);
}

TEST_F(InformWindowTest, ZeroOrNegativeSecondsGiveNoCountdown)
{
    for (int seconds : {0, -5}) {
        SCOPED_TRACE(seconds);
        // Both flags start at the opposite of the expected value, so the test fails if the
        // callback never runs.
        bool stillOpen = false;
        bool labelShown = true;
        TModalWatcher watcher([&](QWidget *modal) {
            auto *form = qobject_cast<TInformForm *>(modal);
            ASSERT_TRUE(form);
            labelShown = form->labelTimeLeft()->isVisible();
            EXPECT_EQ(timers.ActiveCount(), 0);
            // A minute of manual time far exceeds either setting; a timer started by mistake would
            // have closed the window by then.
            timers.Advance(60000);
            stillOpen = form->isVisible();
            ClickThroughWindow(form->btnOK());
        });
        const auto text = PlainText(QStringLiteral("Текст"));
        ShowInformWindow(QStringLiteral("Инструкция к тесту"), QString(), text.get(), seconds);
        EXPECT_EQ(watcher.Seen(), 1);
        EXPECT_FALSE(labelShown);
        EXPECT_TRUE(stillOpen) << "only OK or closing ends it";
    }
}

TEST_F(InformWindowTest, AnEmptyItemOrTextShowsNothing)
{
    // Closes any window that does appear, so a wrong result ends in a failed count and not in a
    // test that hangs.
    TModalWatcher watcher([](QWidget *modal) { modal->close(); });
    // Blanks, tabs and line breaks alone count as empty. The string passed in the first call is
    // not used in place of an empty item.
    const auto blanks = PlainText(QStringLiteral("  \r\n\t "));
    TNorvaneTextData emptyDocument;
    // A kind 2 item is judged by its document bytes, so one without them is empty even though its
    // Text is filled in.
    emptyDocument.TextType = 2;
    emptyDocument.Text = QStringLiteral("копия без документа");
    ShowInformWindow(QStringLiteral("А"), QStringLiteral("текст при пустом элементе"), blanks.get(), 0);
    ShowInformWindow(QStringLiteral("Б"), QString(), &emptyDocument, 0);
    ShowInformWindow(QStringLiteral("В"), QString(), nullptr, 0);
    // Runs the event loop for a moment, so a window opened with a delay would still be counted.
    QTest::qWait(30);
    EXPECT_EQ(watcher.Seen(), 0);
}

// ---------------------------------------------------------------------------------------

class RepresentationViewTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    TManualTimers timers;
    TUiHooksRecorder hooks;
    TDesktopRecorder desktop;
    TMediaLog media;
    QTemporaryDir app;
    // The initialiser saves the global folder while the fixture is being constructed, before SetUp
    // overwrites it; TearDown puts it back.
    QString savedAppFolder = AppFolder;
    QString owner; // the test file owning the media

    void SetUp() override
    {
        // The global is redirected before the test files are written, and the trailing slash is
        // needed because names are appended directly, as in AppFolder + "secret.png".
        AppFolder = app.path() + QLatin1Char('/');
        QDir().mkpath(TestsFolder() + QStringLiteral("geo.files"));
        // Media for geo.test lie in the neighbouring geo.files folder, and the expected paths in
        // the tests below rely on that pairing.
        owner = TestsFolder() + QStringLiteral("geo.test");
        WriteFileBytes(owner, "test");
        WriteFileBytes(TestsFolder() + QStringLiteral("geo.files/map.png"), PngBytes(QColor(40, 120, 60), 64, 48));
        // The length 12 is explicit because the data contains zero bytes; without it the array
        // would end after the first four characters.
        WriteFileBytes(TestsFolder() + QStringLiteral("geo.files/hint.wav"), QByteArray("RIFF\0\0\0\0WAVE", 12));
        WriteFileBytes(TestsFolder() + QStringLiteral("geo.files/hint.mp4"), QByteArray(32, '\0'));
        // The back end records its calls in this fixture's log. The factory captures this, so it
        // must not stay installed once the fixture is gone.
        SetMediaBackEndFactory([this] { return std::make_unique<TFakeMediaBackEnd>(media); });
    }
    void TearDown() override
    {
        // The viewer and the player are reached through global functions and outlive a single test
        // unless freed. They go first, while the media log and temporary folder still exist.
        FreeImageView();
        FreeMediaPlayer();
        SetMediaBackEndFactory({});
        AppFolder = savedAppFolder;
    }

    // Adds a unit through the item's own list and fills it in place; the returned pointer is not
    // owned here.
    static void AddUnit(TNVRepresentationItem &item, std::uint8_t type, const QString &name)
    {
        TNVDataUnit *unit = item.DataUnits->Add();
        unit->ItemType = type;
        unit->ItemName = name;
    }
};

TEST_F(RepresentationViewTest, MediaButtonsFollowTheItemsUnits)
{
    struct TCase {
        const char *name;
        std::vector<std::uint8_t> types;
        bool image, audio, video;
    };
    // Unit kinds 1, 2 and 3 enable the picture, sound and video actions in turn, and kind 7
    // enables none of them. The last row lists the kinds out of order to show that their order has
    // no influence.
    const std::vector<TCase> cases = {
        {"no media", {}, false, false, false},
        {"picture", {1}, true, false, false},
        {"sound and video", {2, 3}, false, true, true},
        {"a document only", {7}, false, false, false},
        {"all three", {3, 1, 2}, true, true, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TNVRepresentationItem item;
        item.SetDocument(QStringLiteral("<p><b>Подсказка.</b> Посмотрите на карту и послушайте запись.</p>"));
        // The names file1, file2 and so on match no file the fixture writes, so the actions depend
        // on the units and not on the files being there.
        for (std::uint8_t type : c.types)
            AddUnit(item, type, QStringLiteral("file%1").arg(type));
        // The results start as the opposite of what is expected, so a callback that never ran
        // can't pass for a correct one.
        bool image = !c.image, audio = !c.audio, video = !c.video, document = true;
        bool titleHidden = false, buttonsShown = false;
        QString caption;
        TModalWatcher watcher([&](QWidget *modal) {
            auto *view = qobject_cast<TformRepresentationView *>(modal);
            ASSERT_TRUE(view);
            image = view->actShowImage()->isEnabled();
            audio = view->actShowAudio()->isEnabled();
            video = view->actShowVideo()->isEnabled();
            document = view->actShowOLEDocument()->isVisible();
            titleHidden = view->pnlRepresentationTitle()->isHidden();
            buttonsShown = view->pnlButtons()->isVisible();
            caption = view->windowTitle();
            if (c.types.size() == 3)
                SaveScreenshot(view, QStringLiteral("representation-view"));
            if (c.types.empty())
                SaveScreenshot(view, QStringLiteral("representation-view-no-media"));
            ClickThroughWindow(view->findChild<QPushButton *>(QStringLiteral("btnOK")));
        });
        // The result is false even though the window was shown and ended with OK, so it can't be
        // used to tell whether anything appeared.
        EXPECT_FALSE(ShowRepresentation(&item, QStringLiteral("Подсказка"), owner, TestsFolder()));
        ASSERT_EQ(watcher.Seen(), 1);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(audio, c.audio);
        EXPECT_EQ(video, c.video);
        EXPECT_FALSE(document);
        EXPECT_TRUE(titleHidden);
        EXPECT_TRUE(buttonsShown);
        EXPECT_EQ(caption, QStringLiteral("Подсказка"));
    }
    // A null item must come back at once: no watcher is alive here, so nothing in the test would
    // close a window if one opened.
    EXPECT_FALSE(ShowRepresentation(nullptr, QStringLiteral("Подсказка"), owner, TestsFolder()));
}

TEST_F(RepresentationViewTest, TheMediaActionsOpenTheResolvedFiles)
{
    TNVRepresentationItem item;
    item.TextType = 0;
    item.Text = QStringLiteral("Подсказка с картой");
    AddUnit(item, 1, QStringLiteral("map.png"));
    AddUnit(item, 2, QStringLiteral("hint.wav"));
    AddUnit(item, 3, QStringLiteral("hint.mp4"));
    QString viewerCaption;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *view = qobject_cast<TformRepresentationView *>(modal);
        ASSERT_TRUE(view);
        view->actShowImage()->trigger();
        // The caption is read while the representation view is still open, which shows that the
        // viewer comes up over a running modal window.
        if (ImageView())
            viewerCaption = ImageView()->windowTitle();
        view->actShowAudio()->trigger();
        view->actShowVideo()->trigger();
        view->accept();
    });
    ShowRepresentation(&item, QStringLiteral("Подсказка"), owner, TestsFolder());
    // The viewer must still exist after the view that started it has closed.
    ASSERT_TRUE(ImageView());
    EXPECT_EQ(viewerCaption, QStringLiteral("Изображение"));
    EXPECT_EQ(ImageView()->Presenter().FitMode(), kFitStretched);
    // The item holds only bare names. The log must show the full path below geo.files, rendered
    // exactly once for each of the two files.
    EXPECT_EQ(media.Count(QStringLiteral("render ") + TestsFolder() + QStringLiteral("geo.files/hint.wav")), 1);
    EXPECT_EQ(media.Count(QStringLiteral("render ") + TestsFolder() + QStringLiteral("geo.files/hint.mp4")), 1);
}

TEST_F(RepresentationViewTest, NamesLeadingOutOfTheTestsFoldersOpenNothing)
{
    // The picture really exists in the application folder, so a viewer that stays closed can't be
    // put down to a missing file.
    WriteFileBytes(AppFolder + QStringLiteral("secret.png"), PngBytes(Qt::black));
    TNVRepresentationItem item;
    AddUnit(item, 1, QStringLiteral("../../secret.png"));
    AddUnit(item, 2, QStringLiteral("/etc/passwd"));
    TModalWatcher watcher([&](QWidget *modal) {
        auto *view = qobject_cast<TformRepresentationView *>(modal);
        ASSERT_TRUE(view);
        // Enabling looks only at the unit's kind; the name is judged when the action is triggered.
        EXPECT_TRUE(view->actShowImage()->isEnabled()) << "the unit is there";
        view->actShowImage()->trigger();
        view->actShowAudio()->trigger();
        view->accept();
    });
    ShowRepresentation(&item, QStringLiteral("Подсказка"), owner, TestsFolder());
    // Passes either when no viewer was created or when one exists but is hidden.
    EXPECT_FALSE(ImageView() && ImageView()->isVisible());
    EXPECT_TRUE(media.Calls.filter(QStringLiteral("render")).isEmpty());
    EXPECT_TRUE(desktop.Opened.isEmpty());
}

TEST_F(RepresentationViewTest, ASecondViewStartedFromATimerWhileOneIsOpenEndsCleanly)
{
    TNVRepresentationItem outer;
    outer.TextType = 0;
    outer.Text = QStringLiteral("Внешняя подсказка");
    TNVRepresentationItem inner;
    inner.TextType = 0;
    inner.Text = QStringLiteral("Отзыв по таймеру");
    QStringList seen;
    QPointer<QWidget> outerView;
    bool outerAliveAfterInner = false;
    // Expected to run three times: for the outer view, for the inner one opened over it, and for
    // the outer one again once the inner has closed.
    TModalWatcher watcher([&](QWidget *modal) {
        auto *view = qobject_cast<TformRepresentationView *>(modal);
        ASSERT_TRUE(view);
        seen << view->windowTitle();
        if (seen.size() == 1) {
            outerView = view; // the timer opens the second view over it
            // Returning without closing keeps the outer view's event loop running, which is what
            // lets the timer fire.
            return;
        }
        if (seen.size() == 2) {
            view->accept();
            return;
        }
        // The pointer comparison proves that the third call sees the original outer view, not a
        // new one with the same title.
        outerAliveAfterInner = outerView && outerView == view && view->isVisible();
        view->accept();
    });
    // Must be armed before the next line, which blocks until the outer view ends. This is a real
    // Qt timer, unaffected by the manual ones, and what it captures by reference stays alive
    // during that call.
    QTimer::singleShot(60, [&] { ShowRepresentation(&inner, QStringLiteral("Второе"), owner, TestsFolder()); });
    ShowRepresentation(&outer, QStringLiteral("Первое"), owner, TestsFolder());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Первое"), QStringLiteral("Второе"), QStringLiteral("Первое")}));
    EXPECT_TRUE(outerAliveAfterInner) << "the inner call left the outer view alone";
    // The QPointer has become null, so the widget was deleted by the time the outer call returned,
    // not merely hidden.
    EXPECT_FALSE(outerView) << "each view freed by its own call";
}

// ---------------------------------------------------------------------------------------

class IntroductionWindowsTest : public RepresentationViewTest {};

TEST_F(IntroductionWindowsTest, ATestsIntroductionRunsItsRealWindowsInOrder)
{
    TScriptedClock clock;
    clock.NowValue = TDateTime(45000.5);
    WriteFileBytes(TestsFolder() + QStringLiteral("geo.files/splash.png"), PngBytes(QColor(200, 160, 40), 90, 60));
    WriteFileBytes(TestsFolder() + QStringLiteral("geo.files/guide.pdf"), "%PDF-1.4\n");
    TTest test;
    test.FileName = owner;
    test.Purpose->TextType = 0;
    test.Purpose->Text = QStringLiteral("Проверка знаний по географии.");
    test.LegalInfo->TextType = 0;
    test.LegalInfo->Text = QStringLiteral("Тест распространяется свободно.");
    test.IntroText->SetDocument(QStringLiteral("<p>Вступление с <b>форматом</b>.</p>"));
    test.Instruction->TextType = 0;
    test.Instruction->Text = QStringLiteral("Выберите один ответ.");
    test.HasIntro = true;
    test.IntroAutoClose = true;
    // TDateTime counts in days, so five seconds are written as 5 / 86400.
    test.IntroAutoCloseTime = TDateTime(5.0 / 86400.0);

    struct TCase {
        std::uint8_t type;
        QString name;
    };
    // One splash of each kind; the four windows are expected to be the same whichever one is used.
    const std::vector<TCase> cases = {{1, QStringLiteral("splash.png")}, {2, QStringLiteral("hint.wav")},
                                      {3, QStringLiteral("hint.mp4")},   {4, QStringLiteral("guide.pdf")}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.type));
        // The fixture and the test object are shared by the four cases, so the logs are emptied to
        // keep the counts below to a single run.
        media.Calls.clear();
        desktop.Opened.clear();
        test.Splash->ItemType = c.type;
        test.Splash->ItemName = c.name;
        QStringList titles;
        std::vector<int> countdowns;
        TModalWatcher watcher([&](QWidget *modal) {
            auto *form = qobject_cast<TInformForm *>(modal);
            ASSERT_TRUE(form);
            titles << form->GradientCaptionInfoTitle()->labelCaption();
            // The countdown is read before any manual tick, so the introduction gives its starting
            // value, 5 + 1 = 6. A window with a hidden label is recorded as 0.
            countdowns.push_back(form->labelTimeLeft()->isVisible() ? form->Presenter().CountdownValue() : 0);
            if (c.type == 1 && titles.size() == 1)
                SaveScreenshot(form, QStringLiteral("inform-window-purpose"));
            // Each window is ended with OK, since the manual timers are not advanced here and the
            // countdown would never close the third one.
            ClickThroughWindow(form->btnOK());
        });
        test.ShowIntroduction(IntroductionWindows());
        EXPECT_EQ(titles, (QStringList{QStringLiteral("О назначении теста"), QStringLiteral("Правовая информация"),
                                       QStringLiteral("Вступление к тесту"), QStringLiteral("Инструкция к тесту")}));
        EXPECT_EQ(countdowns, (std::vector<int>{0, 0, 6, 0})) << "only the introduction counts down (5 s + 1)";
        switch (c.type) {
        case 1:
            ASSERT_TRUE(ImageView());
            EXPECT_TRUE(ImageView()->isVisible());
            EXPECT_TRUE(ImageView()->Presenter().Splash());
            // The introduction's automatic closing must not carry over to the splash picture,
            // which gets no time limit of its own.
            EXPECT_EQ(ImageView()->Presenter().AutoCloseSeconds(), 0);
            // Closed here because the viewer is shared and would otherwise stay open during the
            // remaining cases.
            ImageView()->close();
            break;
        case 2:
        case 3:
            EXPECT_EQ(media.Count(QStringLiteral("render ") + TestsFolder() + QStringLiteral("geo.files/") + c.name), 1);
            break;
        case 4:
            // A document splash goes to the desktop as a local file address, whereas sound and
            // video go to the media back end.
            ASSERT_EQ(desktop.Opened.size(), 1);
            EXPECT_EQ(desktop.Opened[0], QUrl::fromLocalFile(TestsFolder() + QStringLiteral("geo.files/guide.pdf")));
            break;
        }
    }
}

} // namespace

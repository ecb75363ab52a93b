// The shared media player on the offscreen platform with a recording back end: modes and
// the stored video height, the four actions, the desktop fallback through the opening
// rule, and the player used while a modal window runs.

#include <gtest/gtest.h>

#include "session/fMediaPlayer.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QSizeGrip>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Runs the shared media player against a fake back end whose calls are recorded in media, so no
// real sound or video is needed. SetUp installs the factory for the fake and writes small sample
// files; the play functions then create or reuse the one player, and tests compare the recorded
// calls, the window and the controls found by name. Files the back end refuses may go on to the
// desktop, where desktop records what was opened. Timers are advanced by hand. The last test
// stands outside the fixture and uses the Qt Multimedia back end itself.
class MediaPlayerTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    TManualTimers timers;
    TUiHooksRecorder hooks;
    TDesktopRecorder desktop;
    TMediaLog media;
    QTemporaryDir dir;
    QString video, sound, pdf, script;

    void SetUp() override
    {
        // Must be in place before the first play call, because the player is created on first use.
        SetMediaBackEndFactory([this] { return std::make_unique<TFakeMediaBackEnd>(media); });
        // The explicit length keeps the zero bytes, which would otherwise end the string. The
        // literal is split because the f of ftyp would be read as one more hex digit of the escape
        // before it.
        video = Write(QStringLiteral("lesson.mp4"), QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(64, '\0'));
        sound = Write(QStringLiteral("anthem.wav"), QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) + QByteArray(64, '\0'));
        pdf = Write(QStringLiteral("notes.pdf"), "%PDF-1.4\n");
        // Name and content disagree on purpose: a video by its extension, a shell script by its
        // first line.
        script = Write(QStringLiteral("movie.avi"), "#!/bin/sh\necho\n");
    }
    void TearDown() override
    {
        // The player goes first, while the log its back end writes to still exists. Then the
        // factory is emptied, since it holds a pointer to this fixture.
        FreeMediaPlayer();
        SetMediaBackEndFactory({});
    }

    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        WriteFileBytes(path, bytes);
        return path;
    }

    TformMediaPlayer *Player() const { return MediaPlayer(); }
    // A control of the player by its designed name.
    template <class T>
    T *Control(const char *name) const
    {
        // Needs an existing player, since MediaPlayer() is dereferenced. An unknown name or a
        // wrong type is reported and returned as null.
        T *control = MediaPlayer()->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(control) << name;
        return control;
    }
    QFrame *PanelVideoWindow() const { return Control<QFrame>("panelVideoWindow"); }
    QWidget *VideoWindow() const { return Control<QVideoWidget>("VideoWindow"); }
    QFrame *ToolbarPlay() const { return Control<QFrame>("toolbarPlay"); }
    QSlider *TrackBarMedia() const { return Control<QSlider>("TrackBarMedia"); }
    QWidget *SizeGrip() const { return Control<QSizeGrip>("sizeGripPlay"); }
    QToolButton *Button(const char *name) const { return Control<QToolButton>(name); }
    QAction *Action(const char *name) const { return Control<QAction>(name); }
    int StoredVideoHeight() const
    {
        // Gives -1 when no video height has been stored.
        return TFormPlacement(QStringLiteral("formMediaPlayer")).ReadInteger(kLastVideoViewHeightValue, -1);
    }
};

TEST_F(MediaPlayerTest, AVideoOpensShownAtTheDefaultHeightAndPlays)
{
    PlayVideoFile(video);
    ASSERT_TRUE(Player());
    EXPECT_TRUE(Player()->isVisible());
    EXPECT_EQ(Player()->windowTitle(), QStringLiteral("Видео"));
    // The default, as no height is stored yet.
    EXPECT_EQ(Player()->height(), 340);
    EXPECT_TRUE(Player()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Player()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(PanelVideoWindow()->isVisible());
    // The order matters: whatever played before is stopped and cleared before the new file is
    // rendered, and the position is set to the start before playing.
    EXPECT_EQ(media.Calls, (QStringList{QStringLiteral("stop"), QStringLiteral("activate"), QStringLiteral("clear"),
                                        QStringLiteral("render ") + video, QStringLiteral("position 0"),
                                        QStringLiteral("play")}));
    EXPECT_EQ(Player()->Presenter().Mode(), kMediaVideo);

    // The track bar follows the position every 120 ms.
    EXPECT_EQ(timers.ActiveIntervals(), std::vector<int>{kTrackRefreshMs});
    // Changing the position does not move the bar by itself; the bar reads it at the next tick, so
    // it still shows 0 after 119 ms.
    media.Position = 42;
    timers.Advance(119);
    EXPECT_EQ(TrackBarMedia()->value(), 0);
    timers.Advance(1);
    EXPECT_EQ(TrackBarMedia()->value(), 42);
    SaveScreenshot(Player(), QStringLiteral("media-player-video"));
}

TEST_F(MediaPlayerTest, AudioAfterVideoStoresTheHeightAndTheNextVideoOpensAtIt)
{
    PlayVideoFile(video);
    ASSERT_TRUE(Player());
    // Differs from the default of 340, so the stored value can be told from it.
    Player()->resize(Player()->width(), 400);

    PlayAudioFile(sound);
    EXPECT_EQ(Player()->windowTitle(), QStringLiteral("Аудио"));
    // Stored by the switch to audio, before the window shrinks to the play bar. The player has not
    // been closed.
    EXPECT_EQ(StoredVideoHeight(), 400);
    EXPECT_FALSE(PanelVideoWindow()->isVisible()) << "no video area";
    EXPECT_FALSE(SizeGrip()->isVisible());
    EXPECT_LE(Player()->height(), ToolbarPlay()->sizeHint().height() + 2) << "sized to the play bar";
    EXPECT_TRUE(media.Calls.contains(QStringLiteral("render ") + sound));
    SaveScreenshot(Player(), QStringLiteral("media-player-audio"));

    PlayVideoFile(video);
    // The height stored at the switch, not the small one of the audio mode.
    EXPECT_EQ(Player()->height(), 400);
    EXPECT_TRUE(PanelVideoWindow()->isVisible());
    EXPECT_TRUE(SizeGrip()->isVisible());
}

TEST_F(MediaPlayerTest, AMissingFileShowsTheRetitledPlayerAndPlaysNothing)
{
    PlayAudioFile(dir.path() + QStringLiteral("/gone.wav"));
    ASSERT_TRUE(Player());
    EXPECT_TRUE(Player()->isVisible());
    EXPECT_EQ(Player()->windowTitle(), QStringLiteral("Аудио"));
    // The player is already open, so this call only changes the title.
    PlayVideoInPlayer(QString(), QStringLiteral("Ролик")); // a name the resolver refused
    EXPECT_EQ(Player()->windowTitle(), QStringLiteral("Ролик"));
    EXPECT_EQ(media.Count(QStringLiteral("play")), 0);
    // Looks at every recorded call, because a missing file must not even be offered to the back
    // end.
    for (const QString &call : media.Calls)
        EXPECT_FALSE(call.startsWith(QLatin1String("render"))) << call.toStdString();
    // A missing file is not handed to the desktop either.
    EXPECT_TRUE(desktop.Opened.isEmpty());
}

TEST_F(MediaPlayerTest, AFileThatCannotBePlayedGoesToTheDesktopOnlyWhenItIsMedia)
{
    // From here on the fake refuses every file it is asked to render.
    media.RenderResult = false;
    PlayVideoFile(video);
    ASSERT_EQ(desktop.Opened.size(), 1);
    // Compared with the canonical path, since the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(desktop.Opened[0].toLocalFile(), QFileInfo(video).canonicalFilePath());
    EXPECT_EQ(media.Count(QStringLiteral("play")), 0);

    PlayVideoFile(pdf);    // not audio, video or image
    PlayVideoFile(script); // a script named as a video
    // Still the one video: the opening rule turned both later files away.
    EXPECT_EQ(desktop.Opened.size(), 1);
    // Counts attempts, not openings: the video, the PDF and the script make 3, though only the
    // first was opened.
    EXPECT_EQ(Player()->Presenter().DesktopFallbacks(), 3);

    // A back end that finds out later: one fallback per file.
    media.RenderResult = true;
    PlayAudioFile(sound);
    // The cast holds because the factory set in SetUp makes nothing else.
    auto *fake = static_cast<TFakeMediaBackEnd *>(&Player()->Media());
    fake->FailLater();
    fake->FailLater();
    // Two failures reported for the same file add one opening: 1 + 1 is 2.
    ASSERT_EQ(desktop.Opened.size(), 2);
    EXPECT_EQ(desktop.Opened[1].toLocalFile(), QFileInfo(sound).canonicalFilePath());
    EXPECT_EQ(timers.ActiveCount(), 0) << "the track bar stops following";
}

TEST_F(MediaPlayerTest, PlayPauseStopAndClose)
{
    PlayVideoFile(video);
    ASSERT_TRUE(Player());
    // Drops the calls of the opening, so that the next comparison sees the button's effect alone.
    media.Calls.clear();

    ClickThroughWindow(Button("btnMediaPause"));
    EXPECT_TRUE(Action("actMediaPause")->isChecked());
    EXPECT_EQ(media.Calls, QStringList{QStringLiteral("pause")});
    ClickThroughWindow(Button("btnMediaPlay")); // resumes a paused file
    EXPECT_FALSE(Action("actMediaPause")->isChecked());
    EXPECT_EQ(media.Calls.last(), QStringLiteral("play"));

    ClickThroughWindow(VideoWindow()); // a click on the picture toggles Pause
    EXPECT_TRUE(Action("actMediaPause")->isChecked());
    EXPECT_EQ(media.Calls.last(), QStringLiteral("pause"));
    ClickThroughWindow(VideoWindow());
    EXPECT_FALSE(Action("actMediaPause")->isChecked());
    EXPECT_EQ(media.Calls.last(), QStringLiteral("play"));

    // Away from 0, so that the rewind by Stop can be seen.
    TrackBarMedia()->setValue(70);
    media.Calls.clear();
    ClickThroughWindow(Button("btnMediaStop"));
    // Stop also rewinds, and the file stays loaded: no clear is recorded here, unlike at closing.
    EXPECT_EQ(media.Calls, (QStringList{QStringLiteral("stop"), QStringLiteral("position 0")}));
    EXPECT_EQ(TrackBarMedia()->value(), 0) << "rewound";

    media.Calls.clear();
    ClickThroughWindow(Button("btnMediaPlay")); // not paused: the file again from the start
    // Shorter than a first opening: the file is rendered anew, but stop and activate are not
    // called again.
    EXPECT_EQ(media.Calls, (QStringList{QStringLiteral("clear"), QStringLiteral("render ") + video,
                                        QStringLiteral("position 0"), QStringLiteral("play")}));

    media.Calls.clear();
    KeyThroughWindow(Player(), Qt::Key_Escape); // actFileExit
    EXPECT_FALSE(Player()->isVisible());
    // Clearing follows stopping, and nothing is rewound because the file is let go.
    EXPECT_EQ(media.Calls, (QStringList{QStringLiteral("stop"), QStringLiteral("clear")})) << "the file is released";
    EXPECT_EQ(timers.ActiveCount(), 0);
}

TEST_F(MediaPlayerTest, KeptHiddenItStillPlays)
{
    // The last argument keeps the window hidden. The title is still set and the file still plays.
    PlayAudioInPlayer(sound, QStringLiteral("Заставка"), true);
    ASSERT_TRUE(Player());
    EXPECT_FALSE(Player()->isVisible());
    EXPECT_EQ(Player()->windowTitle(), QStringLiteral("Заставка"));
    EXPECT_EQ(media.Count(QStringLiteral("play")), 1);
}

TEST_F(MediaPlayerTest, StopWorksWhileAModalDialogRuns)
{
    PlayVideoFile(video);
    ASSERT_TRUE(Player());
    auto *dialog = new QDialog;
    dialog->resize(200, 120);
    int stopsBefore = 0, stopsAfter = 0;
    bool parented = false;
    RunWhileModal(*dialog, [&] {
        PlayAudioFile(sound); // the session window shows a sound while it runs modally
        parented = Player()->parentWidget() == dialog;
        EXPECT_EQ(static_cast<TFakeMediaBackEnd &>(Player()->Media()).VideoOutput(), VideoWindow())
            << "the back end shows its picture in the player's video widget";
        // Counted just before the click, because opening the sound records a stop of its own.
        stopsBefore = media.Count(QStringLiteral("stop"));
        ClickThroughWindow(Button("btnMediaStop"));
        stopsAfter = media.Count(QStringLiteral("stop"));
    });
    EXPECT_TRUE(parented) << "the active modal window is the parent";
    EXPECT_EQ(stopsAfter, stopsBefore + 1) << "the click reached Stop";

    // The dialog is freed: the player lives on as a top-level window where it was.
    const QRect geometry = Player()->geometry();
    // The player is a child of the dialog at this moment and would be deleted with it unless it is
    // detached first.
    delete dialog;
    ASSERT_TRUE(Player());
    EXPECT_EQ(Player()->parentWidget(), nullptr);
    EXPECT_TRUE(Player()->isVisible());
    EXPECT_EQ(Player()->geometry(), geometry);
    // The change of parent must not cost the back end its video widget.
    EXPECT_EQ(static_cast<TFakeMediaBackEnd &>(Player()->Media()).VideoOutput(), VideoWindow());
    ClickThroughWindow(Button("btnMediaStop"));
    EXPECT_EQ(media.Count(QStringLiteral("stop")), stopsAfter + 1);
}

TEST_F(MediaPlayerTest, ThePlacementIsRestoredOnFirstShowAndStoredOnClose)
{
    // Written before the player exists, because the placement is read at the first show.
    TFormPlacement(QStringLiteral("formMediaPlayer")).WriteGeometry(QRect(25, 35, 480, 300), false);
    PlayVideoFile(video);
    ASSERT_TRUE(Player());
    EXPECT_EQ(Player()->geometry().topLeft(), QPoint(25, 35));
    // The height is not compared, as the video height is kept under a value of its own.
    EXPECT_EQ(Player()->width(), 480);
    Player()->setGeometry(60, 70, 500, 310);
    Player()->close();
    const auto stored = TFormPlacement(QStringLiteral("formMediaPlayer")).ReadGeometry();
    // Stops the test here if nothing was stored, since the next line dereferences the result.
    ASSERT_TRUE(stored);
    // Here the whole rectangle counts, height included.
    EXPECT_EQ(stored->Geometry, QRect(60, 70, 500, 310));
}

TEST(MediaBackEnd, QtMultimediaReportsAFileItCannotPlay)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/broken.mp4");
    WriteFileBytes(path, "these bytes are no video at all");
    TQtMediaBackEnd media;
    int failures = 0;
    media.OnPlaybackFailed = [&failures] { ++failures; };
    media.Activate();
    EXPECT_TRUE(media.IsActive());
    EXPECT_FALSE(media.RenderFile(dir.path() + QStringLiteral("/missing.mp4")));
    // The result is ignored: a file that exists may be accepted now and fail only later, through
    // OnPlaybackFailed.
    media.RenderFile(path);
    media.Play();
    // Processes events while waiting, which a failure reported later needs in order to arrive. It
    // returns at the first failure and gives up after 15 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&failures] { return failures > 0; }, 15000))
        << "the media back end reports the file (gstreamer1.0-plugins-base and -good installed?)";
    media.Stop();
    media.ClearGraph();
}

} // namespace

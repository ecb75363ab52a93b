/*
 * Shows a test's opening material in a fixed order: the splash attachment, then the purpose,
 * legal, introduction and instruction windows. The caller's views do the displaying, except for a
 * splash document, which is opened directly. The test itself is not changed.
 */
#include "testmodel/QVIntroduction.h"

#include "foundation/NVClock.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "platform/NVShellOpen.h"
#include "testmodel/QVTest.h"

namespace quorvina {

namespace {

enum : std::uint8_t { kSplashImage = 1, kSplashAudio = 2, kSplashVideo = 3, kSplashDocument = 4 };

// True when today (the injected clock) lies before the date's day.
bool TodayIsBefore(TDateTime date)
{
    const QDate today = Clock().Now().Date();
    const QDate until = date.Date();
    // An invalid date on either side gives false, so an introduction limited by an invalid
    // IntroDate is not shown.
    return today.isValid() && until.isValid() && today < until;
}

} // namespace

void TTest::ShowIntroduction(ITestIntroductionViews &views) const
{
    if (Splash && !Splash->ItemName.isEmpty()) {
        const std::uint8_t type = Splash->ItemType;
        if (type == kSplashDocument) {
            OpenTestAttachment(Splash->ItemName, FileName);
        } else if (type == kSplashImage || type == kSplashAudio || type == kSplashVideo) {
            const QString path = ResolveTestAttachmentPath(Splash->ItemName, FileName);
            // An empty path skips the splash, and the windows below still follow.
            if (!path.isEmpty()) {
                if (type == kSplashImage)
                    views.ShowSplashImage(path);
                else if (type == kSplashAudio)
                    views.PlayAudioFile(path);
                else
                    views.PlayVideoFile(path);
            }
        }
    }

    views.ShowInformWindow(kPurposeTitle, Purpose.get(), 0, FileName);
    UiHooks().ProcessMessages();
    views.ShowInformWindow(kLegalInfoTitle, LegalInfo.get(), 0, FileName);
    UiHooks().ProcessMessages();
    // With an end date, the introduction is last shown on the day before it. Without
    // IntroAutoClose the window gets 0 seconds, like the other windows.
    if (HasIntro && (!IntroUntilDate || TodayIsBefore(IntroDate)))
        views.ShowInformWindow(kIntroductionTitle, IntroText.get(), IntroAutoClose ? TimeToSeconds(IntroAutoCloseTime) : 0,
                               FileName);
    views.ShowInformWindow(kInstructionTitle, Instruction.get(), 0, FileName);
    UiHooks().ProcessMessages();
}

} // namespace quorvina

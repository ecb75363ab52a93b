// The about box, the developer card and the shared file dialogs on the offscreen
// platform: one about box however often it opens, its links through the opening rule,
// the card of no test, the card read-only, filters converted and matched without regard
// to letter case in a real dialog.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UProductInfo.h"
#include "shell/UCommDlgs.h"
#include "shell/fAbout.h"
#include "shell/fDeveloperCard.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The about box lives outside the fixture and is reached through AboutBox(), so one left open by a
// test would still be there for the next. TearDown frees it after each test, also when an ASSERT
// ended the test early, and before the registry and desktop members are destroyed.
class AboutBoxTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    TDesktopRecorder desktop;
    // The first test below has already freed the box when this runs, so FreeAboutBox is also
    // called with no box present.
    void TearDown() override { FreeAboutBox(); }
    // Counts the about boxes on screen by walking all top-level widgets. The cast gives null for
    // other windows and a hidden box fails the second half, so a box that was closed but not freed
    // adds nothing to the sum.
    static int AboutWindows()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<TformAbout *>(w) && w->isVisible();
        return n;
    }
};

TEST(AboutVersion, TheVersionLine)
{
    EXPECT_EQ(AboutVersionLine(QStringLiteral("0.1")), QStringLiteral("Версия 0.1 (2008)"));
    EXPECT_EQ(AboutVersionLine(QStringLiteral("4.2.1")), QStringLiteral("Версия 4.2.1 (2008)"));
    EXPECT_EQ(AboutVersionLine(QString()), QString()) << "no version: an empty line";
    // The number itself is not pinned, so a new version does not break this test.
    EXPECT_FALSE(BuildVersion().isEmpty()) << "the build names its version";
}

TEST_F(AboutBoxTest, OpeningItTwiceShowsOneWindow)
{
    // Asking for the box must not create it: before the first ShowAboutBox there is none.
    EXPECT_EQ(AboutBox(), nullptr);
    ShowAboutBox();
    TformAbout *first = AboutBox();
    ASSERT_TRUE(first);
    ShowAboutBox();
    // The pointer and the window count are both needed: the same pointer alone would not show that
    // a second window had been left on screen beside it.
    EXPECT_EQ(AboutBox(), first);
    EXPECT_EQ(AboutWindows(), 1);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(first->size(), QSize(524, 358));
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(first->labelTitle()->text(), QStringLiteral("Norvane Quorvina Agent 2008"));
    EXPECT_EQ(first->labelVersion()->text(), AboutVersionLine(BuildVersion()));
    EXPECT_FALSE(first->labelStatus()->isVisible());
    SaveScreenshot(first, QStringLiteral("about-box"));
    // The pointer kept in first is compared again after this close. A box that deleted itself on
    // closing would give null or another object at the next ShowAboutBox.
    first->close();
    ShowAboutBox();
    EXPECT_EQ(AboutBox(), first) << "closing only hides it";
    FreeAboutBox();
    EXPECT_EQ(AboutBox(), nullptr);
}

TEST_F(AboutBoxTest, LinksOpenThroughTheOpeningRuleAndABackgroundPressCloses)
{
    ShowAboutBox();
    TformAbout *box = AboutBox();
    // Lets the pending show and layout events run, so that the labels have their final geometry
    // before the mouse events are aimed at them.
    QCoreApplication::processEvents();
    QTest::mouseClick(box->labelSite(), Qt::LeftButton);
    QTest::mouseClick(box->imageBanner(), Qt::LeftButton);
    QTest::mouseClick(box->labelMail(), Qt::LeftButton);
    QTest::mouseClick(box->imageMail(), Qt::LeftButton);
    // The addresses must come in click order: site label and banner both give the site, mail label
    // and mail picture both give the mailto address. A click that opened something twice or not at
    // all would change the length of the list.
    EXPECT_EQ(desktop.Opened, (QList<QUrl>{QUrl(kMakerSiteAddress), QUrl(kMakerSiteAddress),
                                           QUrl(QStringLiteral("mailto:") + kSupportMailAddress),
                                           QUrl(QStringLiteral("mailto:") + kSupportMailAddress)}));
    EXPECT_TRUE(box->isVisible()) << "a link is not the background";
    EXPECT_EQ(box->labelSite()->toolTip(), kMakerSiteAddress);
    EXPECT_EQ(box->imageMail()->toolTip(), kSupportMailAddress);

    // The enter event is sent by hand because a simulated click does not guarantee one. It drives
    // the hover state that IsLinkHot reports and the red text colour shows.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(box->labelSite(), &enter);
    EXPECT_TRUE(box->IsLinkHot(box->labelSite()));
    EXPECT_EQ(box->labelSite()->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The box is 524 by 358, so (5, 340) lies 5 pixels from the left edge and 18 above the bottom,
    // away from the links. Moving there must undo the hover state although no leave event is sent
    // here.
    QTest::mouseMove(box, QPoint(5, 340));
    EXPECT_FALSE(box->IsLinkHot(box->labelSite())) << "the rest of the box returns the links to black";
    EXPECT_EQ(box->labelSite()->palette().color(QPalette::WindowText), QColor(Qt::black));

    // A press without a release is enough to close the box, at the same point that the mouse move
    // used.
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 340));
    EXPECT_FALSE(box->isVisible());
    // The press above hid the box, so it has to be shown again before the legal notice can be
    // tried. The pointer in box stays valid because closing keeps the object.
    ShowAboutBox();
    QTest::mousePress(box->labelLegal(), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible()) << "the legal notice closes it too";
}

// ---------------------------------------------------------------------------------------

class DeveloperCardTest : public ::testing::Test {
protected:
    TTempRegistry registry;
    TUiHooksRecorder hooks;
};

TEST_F(DeveloperCardTest, NoRecordOpensNothing)
{
    // If a card did open, this closes it, so the test would fail on the count below instead of
    // waiting for a person.
    TModalWatcher watcher([](QWidget *modal) { modal->close(); });
    ShowDeveloperCard(nullptr);
    // Runs the event loop for 20 ms, which gives the watcher time to notice a window that opens
    // late.
    QTest::qWait(20);
    EXPECT_EQ(watcher.Seen(), 0);
}

TEST_F(DeveloperCardTest, TheCardIsReadOnlyWithClose)
{
    TDeveloper developer;
    developer.Name = QStringLiteral("Иван Петров");
    developer.Organisation = QStringLiteral("Школа № 5");
    developer.WWW = QStringLiteral("https://school5.example/");
    developer.EMail = QStringLiteral("petrov@school5.example");
    // The line break is CR LF here, as a file may hold it, but the memo's toPlainText gives a
    // plain LF. The expected list below therefore spells this text out instead of using the field.
    developer.OtherContacts = QStringLiteral("Телефон: 123-45-67\r\nФакс: 765-43-21");
    // Tags as data. If the memo read them as markup, toPlainText would lose the tags and toHtml
    // would contain the bold weight; both are checked below.
    developer.Awards = QStringLiteral("<b>Учитель года</b>");
    developer.Additional = QStringLiteral("Автор сорока тестов.");
    developer.CopyrightText = QStringLiteral("© И. Петров, 2008");
    QStringList texts;
    bool readOnly = false, okHidden = false, faceColour = false;
    QString closeCaption, caption, awards;
    QSize size;
    // ShowDeveloperCard returns after the card has closed, so the widgets can be read only in
    // here. The callback copies what it sees into the locals above, and the checks follow once the
    // call has returned.
    TModalWatcher watcher([&](QWidget *modal) {
        auto *card = qobject_cast<TDeveloperForm *>(modal);
        ASSERT_TRUE(card);
        caption = card->windowTitle();
        size = card->size();
        texts << card->editDeveloperName()->text() << card->editDeveloperOrg()->text() << card->editDeveloperWWW()->text()
              << card->editDeveloperEMail()->text() << card->memoOtherContacts()->toPlainText()
              << card->memoAwards()->toPlainText() << card->editTestCopyright()->text()
              << card->memoAdditional()->toPlainText();
        readOnly = card->editDeveloperName()->isReadOnly() && card->editTestCopyright()->isReadOnly()
                   && card->memoAwards()->isReadOnly() && card->memoAdditional()->isReadOnly();
        // The fields that cannot be edited are painted in the colour of the card's own face: their
        // Base colour must equal its Button colour.
        const QColor face = card->palette().color(QPalette::Button);
        faceColour = card->editDeveloperWWW()->palette().color(QPalette::Base) == face
                     && card->memoOtherContacts()->palette().color(QPalette::Base) == face;
        okHidden = !card->btnOK()->isVisible();
        closeCaption = card->btnCancel()->text();
        awards = card->memoAwards()->toHtml();
        SaveScreenshot(card, QStringLiteral("developer-card"));
        // Must come before the closing click. The box it raises goes to the hooks recorder, which
        // is why exactly one "information" is expected at the end.
        card->btnHelp()->click(); // no help file here: the information box
        // Ends the modal card. Without it ShowDeveloperCard would not return.
        ClickThroughWindow(card->btnCancel());
    });
    ShowDeveloperCard(&developer);
    ASSERT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(caption, QStringLiteral("Учетная карта разработчика"));
    // Lower bounds: a card larger than 510 by 450 passes too.
    EXPECT_GE(size.width(), 510);
    EXPECT_GE(size.height(), 450);
    EXPECT_EQ(texts, (QStringList{developer.Name, developer.Organisation, developer.WWW, developer.EMail,
                                  QStringLiteral("Телефон: 123-45-67\nФакс: 765-43-21"), developer.Awards,
                                  developer.CopyrightText, developer.Additional}));
    EXPECT_FALSE(awards.contains(QStringLiteral("font-weight:700"))) << "a text from a file is never markup";
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(faceColour);
    EXPECT_TRUE(okHidden);
    EXPECT_EQ(closeCaption, QStringLiteral("Закрыть"));
    EXPECT_EQ(hooks.Count(QStringLiteral("information")), 1);
}

// ---------------------------------------------------------------------------------------

TEST(FileDialogFilters, ConvertedFromDescriptionAndPattern)
{
    struct TCase {
        QString filter;
        QStringList converted;
    };
    // The source alternates description and pattern, split by bars, and each pair gives one entry.
    // "Pictures|*.png;*.jpg" becomes "Pictures (*.png *.jpg)", a pattern already in the
    // description is not doubled, and "*.*" turns into "*" so that names without a dot match. An
    // empty description is replaced by the pattern; text without a bar gives no entry.
    const std::vector<TCase> cases = {
        {QStringLiteral("Norvane Test Files (*.test)|*.test"), {QStringLiteral("Norvane Test Files (*.test)")}},
        {QStringLiteral("Import Data Files|*.itf"), {QStringLiteral("Import Data Files (*.itf)")}},
        {QStringLiteral("Pictures|*.png;*.jpg|All Files (*.*)|*.*"),
         {QStringLiteral("Pictures (*.png *.jpg)"), QStringLiteral("All Files (*)")}},
        {QStringLiteral("|*.tsf"), {QStringLiteral("*.tsf (*.tsf)")}},
        {QStringLiteral("Broken"), {}},
        {QString(), {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        EXPECT_EQ(ConvertDialogFilter(c.filter), c.converted);
    }
    const QStringList tests = ConvertDialogFilter(QStringLiteral("Norvane Test Files (*.test)|*.test"));
    // Letter case is ignored, but the pattern must cover the whole name: below, "a.test.bak" goes
    // on after the extension and "test" has no dot.
    for (const char *name : {"a.test", "A.TEST", "Экзамен.Test"})
        EXPECT_TRUE(DialogFilterMatches(tests, QString::fromUtf8(name))) << name;
    for (const char *name : {"a.test.bak", "a.tst", "test"})
        EXPECT_FALSE(DialogFilterMatches(tests, QString::fromUtf8(name))) << name;
    // The suffix is what follows the dot, a bare extension is taken as it is, and "*.*" names no
    // extension and gives an empty string.
    EXPECT_EQ(DialogDefaultSuffix(QStringLiteral("*.avi")), QStringLiteral("avi"));
    EXPECT_EQ(DialogDefaultSuffix(QStringLiteral("tsf")), QStringLiteral("tsf"));
    EXPECT_EQ(DialogDefaultSuffix(QStringLiteral("*.*")), QString());
}

class SharedDialogs : public ::testing::Test {
protected:
    TTempRegistry registry;
    QTemporaryDir dir;
    void SetUp() override
    {
        // Three names differ in the case of their extension and must all be listed; c.txt must be
        // filtered out.
        for (const char *name : {"A.TEST", "b.test", "Mixed.Test", "c.txt"})
            WriteFileBytes(dir.path() + QLatin1Char('/') + QString::fromLatin1(name), "x");
        CreateCommDlgsForm();
    }
    void TearDown() override { FreeCommDlgsForm(); }

    // The names the dialog lists in its folder, once it has read it.
    static QStringList Listed(QFileDialog *dialog)
    {
        // These are the child object names of Qt's own file dialog. A native dialog has no such
        // children, and the result is then an empty list.
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        auto *model = dialog->findChild<QFileSystemModel *>();
        if (!list || !model)
            return {};
        QStringList names;
        // QFileSystemModel reads the folder on a background thread, so the rows arrive later. Up
        // to 200 waits of 10 ms give it about two seconds; the loop stops at the first pass that
        // finds a name. An empty folder uses up all the waits.
        for (int attempt = 0; attempt < 200 && names.isEmpty(); ++attempt) {
            QTest::qWait(10);
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                names << list->model()->index(row, 0, root).data().toString();
        }
        // QString compares by character code, so capitals come first: A.TEST, Mixed.Test, b.test.
        names.sort();
        return names;
    }
};

TEST_F(SharedDialogs, TheTestDialogListsUpperCaseNamesAndReturnsTheChosenFiles)
{
    // A copy, so the changed folder does not reach the form's own setup.
    TFileDialogSetup setup = CommDlgsForm()->OpenDialog;
    setup.InitialDir = dir.path();
    QStringList listed;
    QString filter;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_TRUE(dialog);
        filter = dialog->selectedNameFilter();
        listed = Listed(dialog);
        SaveScreenshot(dialog, QStringLiteral("file-dialog-tests"));
        // As the person types it.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("A.TEST"));
        // QFileDialog declares accept as protected while QDialog has it public. The cast gets past
        // that, and the virtual call still runs the file dialog's version.
        static_cast<QDialog *>(dialog)->accept();
    });
    QStringList files;
    EXPECT_TRUE(ExecuteFileDialog(setup, files));
    EXPECT_EQ(filter, QStringLiteral("Norvane Test Files (*.test)"));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("A.TEST"), QStringLiteral("Mixed.Test"), QStringLiteral("b.test")}));
    EXPECT_EQ(files, QStringList{dir.path() + QStringLiteral("/A.TEST")});
}

TEST_F(SharedDialogs, TheSessionFileDialogAppendsItsExtension)
{
    TFileDialogSetup setup = CommDlgsForm()->SaveTSFDialog;
    setup.InitialDir = dir.path();
    TModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The typed name has no extension and no such file exists. Accepting it must still
        // succeed, with ".tsf" added from the setup.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("session1"));
        static_cast<QDialog *>(dialog)->accept();
    });
    QStringList files;
    EXPECT_TRUE(ExecuteFileDialog(setup, files));
    EXPECT_EQ(files, QStringList{dir.path() + QStringLiteral("/session1.tsf")});
}

TEST_F(SharedDialogs, TheInitialFolders)
{
    // AppFolder is a global, so it is put back straight after the call that reads it. The folders
    // worked out from it stay in the form, which is what the checks read.
    const QString saved = AppFolder;
    AppFolder = QStringLiteral("/srv/quorvina/");
    CommDlgsForm()->SetInitialFolders();
    AppFolder = saved;
    const TCommDlgsForm &d = *CommDlgsForm();
    EXPECT_EQ(d.MainOpenDialog.InitialDir, QStringLiteral("/srv/quorvina/Data/Tests"));
    EXPECT_EQ(d.OpenDialog1.InitialDir, QStringLiteral("/srv/quorvina/Data/Tests"));
    EXPECT_EQ(d.OpenPictureDialog.InitialDir, QStringLiteral("/srv/quorvina/Multimedia/Image"));
    EXPECT_EQ(d.OpenAudioDialog.InitialDir, QStringLiteral("/srv/quorvina/Multimedia/Audio"));
    EXPECT_EQ(d.OpenVideoDialog.InitialDir, QStringLiteral("/srv/quorvina/Multimedia/Video"));
    EXPECT_EQ(d.OpenDialog2.InitialDir, QStringLiteral("/srv/quorvina/Data/Exchange"));
    EXPECT_EQ(d.SaveTSFDialog.InitialDir, QStringLiteral("/srv/quorvina/Data/Exchange"));
    EXPECT_TRUE(d.OpenDialog.MultiSelect && d.OpenDialog.MustExist);
    EXPECT_EQ(d.SaveDialog1.DefaultExt, QStringLiteral("itf"));
}

} // namespace

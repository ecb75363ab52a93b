// The preferences dialog offscreen: the page tree and "SelOptionID", the mapping of every
// control to its setting (the random scheme, the saturation slider, the locale list, the
// character sets of a font, the font sample, the e-mail page, the settings password
// rule), live applying, the registered tests (registering by relative name and TID, the
// registration password, refresh, remove, the Used column) and the centres (one import
// of a file however often), the four ways out: OK saves, Apply then Cancel restores,
// Cancel alone changes nothing, and what the catalogue downloads once the dialog is gone
// registered in the storage by the same rules. Screenshots of every page.

#include <gtest/gtest.h>

#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UStorageFiles.h"
#include "platform/NVRegistry.h"
#include "session/UGridViewProcessing.h"
#include "session/UPasswordRules.h"
#include "session/fAskPassword.h"
#include "shell/UDecorColors.h"
#include "shell/UDecorWidgets.h"
#include "shell/UFormAppearance.h"
#include "shell/fQVAgentConfig.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSettings.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/QVTypes.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Drives the preferences dialog without a user: tests set its controls, then compare what it holds
// as a working copy with the global settings, test list and centre list. The fixture gives the
// globals a temporary folder and default values before a test and puts them back afterwards. Most
// tests build the dialog through Dialog() and call StoreControls() themselves. Those about OK,
// Apply and Cancel run it modally, with a watcher created beforehand that acts inside the modal
// window. Messages, questions, progress and random draws go through recording or scripted helpers,
// so they can be counted and answered.
class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir App;
    TTempRegistry Registry;
    TUiHooksRecorder Hooks;
    TScriptedRandom Random;
    // The value AppFolder had before the test. SetUp takes it before the folder is replaced, and
    // TearDown writes it back.
    QString savedFolder_;
    // The list in force that the dialog is opened on. Registering a test in the dialog changes
    // TestsCopy, and this list follows on Apply.
    TNVCollection<TTestAccount> Tests;

    // AppFolder has to point at the temporary folder before TestsFolder() is used, because the
    // tests folder is created under it. The slash at the end matters too: file paths are made by
    // appending a name directly to AppFolder.
    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        AppFolder = App.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(TestsFolder()));
        ResetSettingsToDefaults();
        WebCenters.Clear();
    }
    // Settings, centres and the character set enumerator are process-wide, so what one test leaves
    // there would reach the next. FileDataStorage is not among the things reset here; the tests
    // that fill it clear it themselves.
    void TearDown() override
    {
        SetFontCharsetEnumerator({});
        WebCenters.Clear();
        ResetSettingsToDefaults();
        AppFolder = savedFolder_;
    }
    // Builds the dialog and loads its controls without running it modally, so a test keeps control
    // and can read the working copies between steps. The default onApply does nothing; a test that
    // passes its own has to keep whatever it captures alive as long as the dialog.
    std::unique_ptr<TQVAgentConfigForm> Dialog(std::function<void()> onApply = [] {})
    {
        auto dialog = std::make_unique<TQVAgentConfigForm>(Tests, WebCenters, std::move(onApply));
        dialog->LoadControls();
        return dialog;
    }
    // Writes a valid test file below the tests folder and returns its full path. The name may
    // contain a subfolder, as in "sub/chem.test", so the parent folder is created first. An empty
    // password means the file is marked as having no registration password.
    QString WriteTest(const QString &name, const QString &tid, const QString &testName, const QString &password = QString())
    {
        TTest t;
        t.SetTestKind(3);
        t.TestName = testName;
        t.TID = tid;
        t.IsValid = true;
        t.HasRegistrationPassword = !password.isEmpty();
        t.RegistrationPassword = password;
        const QString path = TestsFolder() + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        t.SaveToFile(path);
        return path;
    }
    // Writes an importable centre file directly below AppFolder, not in the tests folder, and
    // returns its full path. The section opened by BeginOwnFile has to be closed by EndSection
    // after the centre is written, and Commit comes last. The password goes in its plain form,
    // which lets the import test read "centre-secret" back.
    QString WriteCentreFile(const QString &name, const QString &centreName, const QString &host)
    {
        TServerConn centre;
        centre.Name = centreName;
        centre.Host1 = host;
        centre.Host2 = host;
        centre.DatabaseName = QStringLiteral("webtesting");
        centre.Password2 = QStringLiteral("centre-secret");
        const QString path = AppFolder + name;
        TNVFileStream s(path, TOpenMode::Create);
        s.FileName = path;
        BeginOwnFile(s, DistantCenterSignature);
        s.WriteInteger(1);
        centre.SaveToStream(&s, TCenterPasswordForm::Plain);
        s.WriteByte(0);
        s.EndSection(smXorMaskB);
        s.Commit();
        return path;
    }
    // Looks through all levels of the tree for an exact caption and returns the first match, or
    // null when there is none. Callers hand the result straight to setCurrentItem, so the caption
    // must match the tree letter for letter.
    static QTreeWidgetItem *Node(TQVAgentConfigForm &dialog, const QString &text)
    {
        const auto found = dialog.ParamTreeView()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Finds a row by the test name in column 2, or returns -1. The grid is sorted by name while
    // TestsCopy keeps the order of registration, so a row number can't be taken from the order in
    // which a test registered its files.
    static int RowOfTest(TQVAgentConfigForm &dialog, const QString &name)
    {
        for (int row = 0; row < dialog.gridTests()->rowCount(); ++row)
            if (dialog.gridTests()->item(row, 2)->text() == name)
                return row;
        return -1;
    }
    // Returns the first fully selected row, or -1 when no row is selected.
    static int SelectedRow(QTableWidget *grid)
    {
        const auto rows = grid->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    // Reads the state number kept beside the icon in column 0. The refresh test pins two of its
    // values: 2 for a usable test and 0 for one whose file is missing.
    static int Picture(TQVAgentConfigForm &dialog, int row)
    {
        return dialog.gridTests()->item(row, 0)->data(Qt::UserRole + 1).toInt();
    }
    static bool Used(TQVAgentConfigForm &dialog, int row) { return dialog.gridTests()->item(row, 1)->checkState() == Qt::Checked; }
};

// ---- pages

TEST_F(PreferencesTest, TheTreeItsPagesAndTheLastPageKept)
{
    {
        auto dialog = Dialog();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Настройка программы"));
        QStringList nodes;
        QList<int> pages;
        // The iterator visits a parent before its children, so the captions and page numbers come
        // out in the order the tree shows them. The two lists are matched by position.
        for (QTreeWidgetItemIterator it(dialog->ParamTreeView()); *it; ++it) {
            nodes.append((*it)->text(0));
            pages.append((*it)->data(0, Qt::UserRole).toInt());
        }
        EXPECT_EQ(nodes, (QStringList{QStringLiteral("Общее"), QStringLiteral("Интерфейс"), QStringLiteral("Шрифт"), QStringLiteral("Стиль"),
                                      QStringLiteral("Локальные тесты"), QStringLiteral("E-Mail-тестирование"),
                                      QStringLiteral("Удаленные центры")}));
        // "Интерфейс" and "Шрифт" both carry page 2. A stored page number therefore can't tell the
        // two nodes apart, which is why the last block ends up on the parent after "Шрифт" was
        // chosen.
        EXPECT_EQ(pages, (QList<int>{0, 2, 2, 1, 3, 19, 5}));
        EXPECT_FALSE(dialog->actQuorvinaChannel()->isVisible()) << "the catalogue action stays hidden";
        // The first opening shows the style page.
        EXPECT_EQ(dialog->SelectedPage(), 1);
        // The header of a child node is the parent's caption, a dash and its own caption. A
        // top-level node such as the e-mail one shows its caption alone.
        EXPECT_EQ(dialog->HeaderText(), QStringLiteral("Интерфейс - Стиль"));
        EXPECT_EQ(dialog->nbSettings()->currentWidget()->objectName(), QStringLiteral("pageStyle"));
        dialog->ParamTreeView()->setCurrentItem(Node(*dialog, QStringLiteral("Шрифт")));
        EXPECT_EQ(dialog->nbSettings()->currentWidget()->objectName(), QStringLiteral("pageFont"));
        EXPECT_EQ(dialog->HeaderText(), QStringLiteral("Интерфейс - Шрифт"));
        dialog->ParamTreeView()->setCurrentItem(Node(*dialog, QStringLiteral("E-Mail-тестирование")));
        EXPECT_EQ(dialog->nbSettings()->currentWidget()->objectName(), QStringLiteral("pageEMail"));
        dialog->reject();
    }
    {
        auto dialog = Dialog();
        EXPECT_EQ(dialog->SelectedPage(), 19) << "the page of the last time";
        EXPECT_EQ(dialog->HeaderText(), QStringLiteral("E-Mail-тестирование"));
        dialog->ParamTreeView()->setCurrentItem(Node(*dialog, QStringLiteral("Шрифт")));
        dialog->reject();
    }
    {
        auto dialog = Dialog();
        EXPECT_EQ(dialog->ParamTreeView()->currentItem()->text(0), QStringLiteral("Интерфейс"))
            << "page 2: the first node that shows it";
        EXPECT_EQ(dialog->nbSettings()->currentWidget()->objectName(), QStringLiteral("pageFont"));
    }
}

// ---- style

TEST_F(PreferencesTest, TheRandomSchemeIsShownAndDrawnOnStore)
{
    AppSettings.DecorTheme = 7;
    AppSettings.DecorThemeRandom = true;
    auto dialog = Dialog();
    EXPECT_EQ(dialog->cbDecorTheme()->count(), 13);
    EXPECT_EQ(dialog->cbDecorTheme()->currentIndex(), 0);
    EXPECT_EQ(dialog->cbDecorTheme()->currentText(), QStringLiteral("Произвольно выбранная"));
    EXPECT_FALSE(dialog->SaturationShown()) << "no slider for the random scheme";
    EXPECT_EQ(AppSettings.DecorTheme, 7) << "opening changes nothing";

    // The scripted draw returns 4 from a range of 12, and the scheme is the draw plus one: 4 + 1 =
    // 5. Without the added one a draw of 0 would give no valid scheme.
    Random.Ints = {4};
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.DecorTheme, 5) << "a scheme 1..12 drawn";
    EXPECT_TRUE(AppSettings.DecorThemeRandom);
    // One recorded range means one draw in total. Since the list is read after StoreControls, this
    // also shows that loading the controls drew nothing.
    EXPECT_EQ(Random.Ranges, std::vector<std::int32_t>{12});

    // Choosing a concrete scheme stores its number and clears the random flag in the same step.
    dialog->cbDecorTheme()->setCurrentIndex(9);
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.DecorTheme, 9);
    EXPECT_FALSE(AppSettings.DecorThemeRandom);
}

TEST_F(PreferencesTest, TheSaturationSliderStoresTheCurrentSchemesDeltaOnly)
{
    AppSettings.DecorTheme = 5;
    auto dialog = Dialog();
    // isVisible() is true only for a widget whose window is shown and whose page is on top, so the
    // dialog must be shown before the slider's visibility means anything. The first opening puts
    // the style page on top.
    dialog->show();
    EXPECT_TRUE(dialog->SaturationShown());
    EXPECT_TRUE(dialog->sliderSaturation()->isVisible());
    // The slider runs opposite to the stored delta: value = 100 - delta. Schemes count from 1 and
    // the array from 0, so scheme 5 uses element 4.
    EXPECT_EQ(dialog->sliderSaturation()->value(), 20) << "100 - the scheme's 80";
    EXPECT_EQ(dialog->labelSaturationValue()->text(), QStringLiteral("20 %"));

    // Moving the slider to 76 stores 100 - 76 = 24 for scheme 5. The other eleven deltas in the
    // expected array must stay as they were.
    dialog->sliderSaturation()->setValue(76);
    EXPECT_EQ(dialog->labelSaturationValue()->text(), QStringLiteral("76 %"));
    std::array<std::int32_t, 12> expected = {75, 78, 60, 80, 24, 80, 80, 75, 70, 70, 90, 50};
    EXPECT_EQ(dialog->Deltas(), expected);
    EXPECT_EQ(AppSettings.OddGridColorDeltas[4], 80) << "not in force before OK or Apply";
    // The odd sample strip shows scheme 5's odd-row colour at delta 24.
    const TColor main = ComputeDecorColors(5)->MainColor;
    EXPECT_EQ(FromQColor(dialog->panelSampleOdd()->gradientEndColor()), BlendColor(main, colors::clWhite, 24));
    // Storing writes the deltas in two forms, the array and the text joined with semicolons. Both
    // have to be updated together, or they would disagree about scheme 5.
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.OddGridColorDeltas, expected);
    EXPECT_EQ(AppSettings.OddGridColorDelta, QStringLiteral("75;78;60;80;24;80;80;75;70;70;90;50"));

    // Scheme 3 stores and shows its entry, but its odd colour is the fixed mix.
    dialog->cbDecorTheme()->setCurrentIndex(3);
    EXPECT_EQ(dialog->sliderSaturation()->value(), 40);
    // Scheme 3 starts at delta 60, so its slider shows 40; moving it to 10 gives 100 - 10 = 90 in
    // element 2. The sample colour is expected to ignore that number.
    dialog->sliderSaturation()->setValue(10);
    EXPECT_EQ(dialog->Deltas()[2], 90);
    EXPECT_EQ(dialog->panelSampleOdd()->gradientEndColor(), QColor(205, 221, 243));

    // Two conditions hide the slider: the random scheme, which has no single delta to edit, and
    // list colouring switched off. Going back to scheme 5 in between shows that the first one can
    // be undone.
    dialog->cbDecorTheme()->setCurrentIndex(0);
    EXPECT_FALSE(dialog->sliderSaturation()->isVisible()) << "hidden for the random scheme";
    dialog->cbDecorTheme()->setCurrentIndex(5);
    EXPECT_TRUE(dialog->sliderSaturation()->isVisible());
    dialog->cbOddItemColoring()->setChecked(false);
    EXPECT_FALSE(dialog->sliderSaturation()->isVisible()) << "hidden without list colouring";
}

// A plain widget with a gradient header plays the main window. The end colour of the header tells
// which scheme was last applied: (129, 169, 226) for 3, (192, 192, 192) for 12 and (90, 90, 90)
// for 11.
TEST_F(PreferencesTest, LiveApplyingRecoloursTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("formQVAgentLiteUI"));
    auto *layout = new QVBoxLayout(&mainWindow);
    auto *header = new TGradientHeaderPanel(&mainWindow);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setGradientStyle(TGradientHeaderPanel::grVertical);
    layout->addWidget(header);
    ApplyCommonSettings(&mainWindow);
    EXPECT_EQ(header->gradientEndColor(), QColor(129, 169, 226)) << "scheme 3 at start";

    int applied = 0;
    // The callback captures the counter and the window by reference. Both are declared before the
    // dialog, so they are destroyed after it.
    auto dialog = Dialog([&] {
        ++applied;
        ApplyCommonSettings(&mainWindow);
    });
    dialog->cbDecorTheme()->setCurrentIndex(11);
    EXPECT_EQ(applied, 0) << "without live applying nothing is applied";
    EXPECT_EQ(header->gradientEndColor(), QColor(129, 169, 226));

    // Switching live applying on does not apply anything by itself: scheme 11 was already chosen,
    // yet the counter reads 1 only after the next change.
    dialog->cbAutoApply()->setChecked(true);
    dialog->cbDecorTheme()->setCurrentIndex(12);
    // A new scheme also moves the slider, here from 10 for scheme 11 to 50 for scheme 12. That
    // move must not count as a change by the user, or one choice would apply twice and this would
    // read 2.
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(dialog->ApplyPressed);
    EXPECT_EQ(AppSettings.DecorTheme, 12);
    EXPECT_EQ(header->gradientEndColor(), QColor(192, 192, 192)) << "the main window takes the new scheme";
    dialog->cbDecorTheme()->setCurrentIndex(11);
    EXPECT_EQ(header->gradientEndColor(), QColor(90, 90, 90));
    dialog->sliderSaturation()->setValue(50);
    dialog->cbOddItemColoring()->setChecked(false);
    // The total is one for each change made while live applying is on: scheme 12, scheme 11, the
    // slider, and the colouring switch.
    EXPECT_EQ(applied, 4) << "the slider and the list colouring apply too";
    EXPECT_FALSE(AppSettings.IsUsingOtherOddItemBrushColor);
}

// ---- font page

TEST_F(PreferencesTest, TheLocaleList)
{
    struct {
        int stored;
        int entry;
    } shown[] = {{3400, 34}, {3450, 34}, {0, 0}, {-100, 0}, {4300, 43}, {4400, 0}, {99999, 0}};
    for (const auto &c : shown) {
        AppSettings.ThreadLocale = c.stored;
        auto dialog = Dialog();
        EXPECT_EQ(dialog->cbLocale()->currentIndex(), c.entry) << c.stored;
    }
    // The loop left 99999 in the setting, so this dialog opens on entry 0 and choosing 34 is a
    // real change. Storing multiplies back by 100, and the default entry stores 0.
    auto dialog = Dialog();
    ASSERT_EQ(dialog->cbLocale()->count(), 44);
    EXPECT_EQ(dialog->cbLocale()->itemText(0), QStringLiteral("* DEFAULT *"));
    EXPECT_EQ(dialog->cbLocale()->itemText(34), QStringLiteral("RUSSIAN"));
    dialog->cbLocale()->setCurrentIndex(34);
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.ThreadLocale, 3400);
    dialog->cbLocale()->setCurrentIndex(0);
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.ThreadLocale, 0);
}

TEST_F(PreferencesTest, CharacterSetsOfAFont)
{
    // The list by itself: each code once, by name, Macintosh left out, the default last.
    const auto list = CharsetList({{QStringLiteral("Кириллица"), 204}, {QStringLiteral("латиница"), 0},
                                   {QStringLiteral("Greek"), 161}, {QStringLiteral("Кириллица 2"), 204},
                                   {QStringLiteral("Mac"), 77}});
    QStringList names;
    for (const TFontCharset &set : list)
        names.append(set.Name + QLatin1Char('=') + QString::number(set.Code));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Greek=161"), QStringLiteral("Кириллица=204"), QStringLiteral("латиница=0"),
                                  QStringLiteral("По умолчанию=1")}));

    // The system's: a font of the machine with Cyrillic letters offers code 204.
    bool cyrillic = false;
    // This reads the fonts of the machine that runs the test, so it needs one whose "DejaVu Sans"
    // request is met by a font with Cyrillic letters.
    for (const TFontCharset &set : SystemFontCharsets(QStringLiteral("DejaVu Sans")))
        cyrillic |= set.Code == 204;
    EXPECT_TRUE(cyrillic);

    // From here the answers are fixed per family, so the counts below don't depend on installed
    // fonts. It has to be in place before the dialog is built, because loading the controls
    // already fills the list for the stored font name. TearDown takes it out again.
    SetFontCharsetEnumerator([](const QString &family) -> std::vector<TFontCharset> {
        if (family == QLatin1String("MacOnly"))
            return {{QStringLiteral("Mac"), 77}};
        if (family == QLatin1String("Multi"))
            return {{QStringLiteral("Кириллица"), 204}, {QStringLiteral("Латиница"), 0}, {QStringLiteral("Mac"), 77}};
        if (family == QLatin1String("LatinOnly"))
            return {{QStringLiteral("Латиница"), 0}};
        return {};
    });
    AppSettings.FontName = QStringLiteral("Multi");
    AppSettings.FontCharSet = 204;
    auto dialog = Dialog();
    QComboBox *sets = dialog->cbCharset();
    // "Multi" offers three sets, but the Macintosh one is dropped and the default one is added: 3
    // - 1 + 1 = 3.
    ASSERT_EQ(sets->count(), 3);
    EXPECT_EQ(sets->currentData().toInt(), 204) << "the stored code chosen";
    EXPECT_EQ(sets->itemText(2), kDefaultCharsetName);

    // The only set of this font is the one that is left out, so the list would be empty without
    // the default entry, and there would be nothing to choose or store.
    dialog->FillCharsets(QStringLiteral("MacOnly"));
    ASSERT_EQ(sets->count(), 1) << "only the default entry";
    EXPECT_EQ(sets->itemData(0).toInt(), 1);
    // A refill looks for the code that was chosen before it. Going from "Multi" to "Multi" finds
    // code 0 again; going to "LatinOnly" with 204 chosen finds nothing and falls back to the first
    // entry.
    dialog->FillCharsets(QStringLiteral("Multi"));
    sets->setCurrentIndex(sets->findData(0));
    dialog->FillCharsets(QStringLiteral("Multi"));
    EXPECT_EQ(sets->currentData().toInt(), 0) << "kept when the font offers it";
    sets->setCurrentIndex(sets->findData(204));
    dialog->FillCharsets(QStringLiteral("LatinOnly"));
    EXPECT_EQ(sets->currentIndex(), 0) << "else the first entry";

    // Typed font names get their list from the picture button.
    dialog->FillCharsets(QStringLiteral("Multi"));
    sets->setCurrentIndex(sets->findData(204));
    // What is stored is the code kept as item data, not the position in the list, which differs
    // from font to font.
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.FontCharSet, 204);
    EXPECT_EQ(AppSettings.FontName, QStringLiteral("Multi"));
}

TEST_F(PreferencesTest, TheFontSampleFollowsTheSizeDelta)
{
    auto dialog = Dialog();
    QLabel *sample = dialog->labelFontSample();
    EXPECT_EQ(sample->text(), QStringLiteral("Пример текста"));
    // The starting size is measured rather than assumed, since it depends on the application font.
    // The checks that follow are all relative to it.
    const int start = sample->font().pointSize();
    dialog->spinFontSizeDelta()->setValue(3);
    EXPECT_EQ(sample->font().pointSize(), start + 3);
    // The sample's font already contains the delta shown before, so the new one can't simply be
    // added. Going from 3 to 1 changes the size by 1 - 3 = -2, which gives start + 1; adding the
    // full delta again would give start + 4.
    dialog->spinFontSizeDelta()->setValue(1);
    EXPECT_EQ(sample->font().pointSize(), start + 1) << "by the difference to the delta shown";
    EXPECT_EQ(dialog->ShownFontSizeDelta, 1);
    // A new family must keep the size reached so far, or the sample would lose the delta when the
    // font changes.
    dialog->cbFontName()->setEditText(QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(sample->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(sample->font().pointSize(), start + 1);
    dialog->StoreControls();
    EXPECT_EQ(AppSettings.FontSizeDelta, 1);
}

// ---- general and e-mail

TEST_F(PreferencesTest, ThePasswordSwitchNeedsAPassword)
{
    auto dialog = Dialog();
    EXPECT_FALSE(dialog->btnSettingsPassword()->isEnabled());
    dialog->cbUseSettingsPassword()->setChecked(true);
    EXPECT_TRUE(dialog->btnSettingsPassword()->isEnabled());
    // The switch is checked in the dialog, but storing turns it on in the settings only together
    // with a non-empty password. The same call succeeds below once SettingsPassword is filled.
    dialog->StoreControls();
    EXPECT_FALSE(AppSettings.UseNow2) << "no password: nothing to ask for, the switch stays off";
    dialog->SettingsPassword = QStringLiteral("Секрет");
    dialog->StoreControls();
    EXPECT_TRUE(AppSettings.UseNow2);
    EXPECT_EQ(AppSettings.Cond2Value, QStringLiteral("Секрет"));

    // The password button edits the working copy.
    TModalWatcher watcher([](QWidget *modal) {
        const auto edits = modal->findChildren<QLineEdit *>();
        ASSERT_EQ(edits.size(), 2);
        for (QLineEdit *edit : edits) {
            edit->clear();
            TypeText(edit, QStringLiteral("Новый"));
        }
        modal->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    dialog->btnSettingsPassword()->click();
    // The button changes the dialog's SettingsPassword field. The value in force stays "Секрет"
    // because StoreControls is not called again.
    EXPECT_EQ(dialog->SettingsPassword, QStringLiteral("Новый"));
    EXPECT_EQ(AppSettings.Cond2Value, QStringLiteral("Секрет")) << "in force on OK or Apply";
}

TEST_F(PreferencesTest, OkStoresAndSavesTheEMailPageAndTheRest)
{
    ASSERT_TRUE(SaveSettings());
    TModalWatcher watcher([](QWidget *modal) {
        auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
        ASSERT_TRUE(dialog);
        dialog->editAgentPID()->setText(QStringLiteral("1-080101120000-AGENT0000001"));
        dialog->editSMTPServer()->setText(QStringLiteral("smtp.example.test"));
        // The user name can be edited only while the authorisation switch is on, so the test turns
        // the switch on before it fills in the name.
        EXPECT_FALSE(dialog->editSMTPUserName()->isEnabled());
        dialog->cbSMTPNeedAuthorize()->setChecked(true);
        EXPECT_TRUE(dialog->editSMTPUserName()->isEnabled());
        EXPECT_EQ(dialog->editSMTPPassword()->echoMode(), QLineEdit::Password);
        dialog->editSMTPUserName()->setText(QStringLiteral("agent"));
        dialog->editSMTPPassword()->setText(QStringLiteral("mail-secret"));
        dialog->editSMTPFromAddress()->setText(QStringLiteral("agent@example.test"));
        dialog->editSMTPSuccessMessage()->setText(QStringLiteral("Отправлено"));
        dialog->cbDecorTheme()->setCurrentIndex(8);
        dialog->btnOK()->click();
    });
    // EditPreferences runs the dialog modally and returns true when something was changed. One
    // window seen means that OK closed the dialog without any further question.
    EXPECT_TRUE(EditPreferences(Tests, WebCenters, [] {}));
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(AppSettings.EMail_SMTPServer, QStringLiteral("smtp.example.test"));

    // Saved: a load from the store brings them back.
    ResetSettingsToDefaults();
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.AgentPID, QStringLiteral("1-080101120000-AGENT0000001"));
    EXPECT_EQ(AppSettings.EMail_SMTPServer, QStringLiteral("smtp.example.test"));
    EXPECT_TRUE(AppSettings.EMail_SMTPNeedAuthorize);
    EXPECT_EQ(AppSettings.EMail_SMTPUserName, QStringLiteral("agent"));
    EXPECT_EQ(AppSettings.EMail_SMTPPassword, QStringLiteral("mail-secret"));
    EXPECT_EQ(AppSettings.EMail_SMTPFromAddress, QStringLiteral("agent@example.test"));
    EXPECT_EQ(AppSettings.EMail_SMTPSuccessMessage, QStringLiteral("Отправлено"));
    EXPECT_EQ(AppSettings.DecorTheme, 8);
}

TEST_F(PreferencesTest, CancelAfterApplyRestoresAndReportsAChange)
{
    AppSettings.AgentPID = QStringLiteral("saved-pid");
    // Cancel after Apply goes back to the saved settings, so there has to be a saved state that
    // differs from the applied one: "saved-pid" against "applied-pid".
    ASSERT_TRUE(SaveSettings());
    const QString first = WriteTest(QStringLiteral("first.test"), QStringLiteral("1-080101120000-FIRST0000001"), QStringLiteral("Первый"));
    const QString second = WriteTest(QStringLiteral("second.test"), QStringLiteral("1-080101120000-SECND0000001"), QStringLiteral("Второй"));
    int applied = 0;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
        ASSERT_TRUE(dialog);
        dialog->editAgentPID()->setText(QStringLiteral("applied-pid"));
        EXPECT_TRUE(dialog->RegisterTestFile(first, true));
        // Apply is pressed between the two registrations. That splits them: the first test is
        // committed to Tests, while the second exists only in the dialog's working copy when
        // Cancel comes.
        dialog->btnApply()->click();
        EXPECT_EQ(AppSettings.AgentPID, QStringLiteral("applied-pid")) << "Apply puts it in force";
        EXPECT_EQ(Tests.Count(), 1) << "Apply commits the tests";
        EXPECT_TRUE(dialog->RegisterTestFile(second, true));
        dialog->btnCancel()->click();
    });
    // The result is true although the dialog was cancelled, since the test committed by Apply
    // stays in the list. The settings go back and the tests do not. The callback ran for Apply and
    // not again for Cancel.
    EXPECT_TRUE(EditPreferences(Tests, WebCenters, [&] { ++applied; }));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(AppSettings.AgentPID, QStringLiteral("saved-pid")) << "the saved settings come back";
    ASSERT_EQ(Tests.Count(), 1) << "what came after Apply is discarded";
    EXPECT_EQ(Tests.Items(0)->TestName, QStringLiteral("Первый"));
}

TEST_F(PreferencesTest, CancelAloneChangesNothing)
{
    AppSettings.DecorTheme = 4;
    AppSettings.DecorThemeRandom = true;
    AppSettings.AgentPID = QStringLiteral("kept");
    // A full copy of the settings, to compare the fields the dialog touches whose starting values
    // are not set here, such as the deltas and the font size.
    const TAppSettings before = AppSettings;
    const QString file = WriteTest(QStringLiteral("t.test"), QStringLiteral("1-080101120000-CANCL0000001"), QStringLiteral("Тест"));
    TModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
        ASSERT_TRUE(dialog);
        // Every kind of change is made in the dialog before Cancel: a text field, a scheme, a
        // slider, a number, a test and a centre. The slider move alone puts 100 - 33 = 67 into the
        // working deltas.
        dialog->editAgentPID()->setText(QStringLiteral("changed"));
        dialog->cbDecorTheme()->setCurrentIndex(2);
        dialog->sliderSaturation()->setValue(33);
        dialog->spinFontSizeDelta()->setValue(5);
        EXPECT_TRUE(dialog->RegisterTestFile(file, true));
        EXPECT_TRUE(dialog->AddCenterFile(WriteCentreFile(QStringLiteral("c.dtc"), QStringLiteral("Центр"), QStringLiteral("db.test"))));
        dialog->btnCancel()->click();
    });
    EXPECT_FALSE(EditPreferences(Tests, WebCenters, [] {}));
    EXPECT_EQ(Tests.Count(), 0);
    EXPECT_EQ(WebCenters.Count(), 0);
    EXPECT_EQ(AppSettings.AgentPID, QStringLiteral("kept"));
    EXPECT_EQ(AppSettings.DecorTheme, 4);
    EXPECT_TRUE(AppSettings.DecorThemeRandom);
    EXPECT_EQ(AppSettings.OddGridColorDeltas, before.OddGridColorDeltas);
    EXPECT_EQ(AppSettings.FontSizeDelta, before.FontSizeDelta);
    // A draw happens when a random scheme is stored. Cancelling must not get that far, or the
    // colours would change although nothing was accepted.
    EXPECT_EQ(Random.Ranges.size(), 0u) << "no scheme was drawn";
}

TEST_F(PreferencesTest, TheMainWindowsActionAsksOnlyForAPasswordThatIsSet)
{
    // A switch on without a password: the dialog opens at once.
    AppSettings.UseNow2 = true;
    QStringList seen;
    TModalWatcher watcher([&](QWidget *modal) {
        // The class name of each modal window is recorded in the order they appear, so the test
        // sees both which windows opened and that no other did. The prompt gets a wrong password;
        // the preferences dialog is simply rejected.
        seen.append(QString::fromLatin1(modal->metaObject()->className()));
        if (auto *prompt = qobject_cast<TformAskPassword *>(modal)) {
            TypeText(prompt->editPassword(), QStringLiteral("неверный"));
            prompt->btnOK()->click();
            return;
        }
        qobject_cast<QDialog *>(modal)->reject();
    });
    EXPECT_FALSE(OpenPreferences([] {}));
    EXPECT_EQ(seen, QStringList{QStringLiteral("quorvina::TQVAgentConfigForm")});

    AppSettings.Cond2Value = QStringLiteral("верный");
    // The earlier window is removed from the list, so the second call must account for what
    // follows: one prompt and no preferences dialog behind it.
    seen.clear();
    EXPECT_FALSE(OpenPreferences([] {}));
    EXPECT_EQ(seen, QStringList{QStringLiteral("quorvina::TformAskPassword")}) << "a wrong password: no dialog";
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{kWrongPasswordMessage});
}

// ---- local tests

TEST_F(PreferencesTest, RegisteringRefusesADuplicateByRelativeNameAndByTID)
{
    const QString chem = WriteTest(QStringLiteral("sub/chem.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Химия"));
    const QString bio = WriteTest(QStringLiteral("bio.test"), QStringLiteral("1-080101120000-BIOLO0000001"), QStringLiteral("Биология"));
    // This file has another name but the same TID as the chemistry test. It separates the two
    // duplicate rules, since a check by name alone would let it in.
    const QString copy = WriteTest(QStringLiteral("copy.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Копия"));
    auto dialog = Dialog();
    EXPECT_TRUE(dialog->RegisterTestFile(chem, true));
    EXPECT_TRUE(dialog->RegisterTestFile(bio, true));
    ASSERT_EQ(dialog->gridTests()->rowCount(), 2);
    EXPECT_EQ(dialog->gridTests()->item(0, 2)->text(), QStringLiteral("Биология")) << "sorted by name";
    // The grid shows "Биология" first while item 0 of the working copy is still the chemistry
    // test, registered first. Its name is stored relative to the tests folder, although the full
    // path was passed in.
    EXPECT_EQ(dialog->TestsCopy.Items(0)->FileName, QStringLiteral("sub/chem.test"));
    EXPECT_TRUE(dialog->TestsCopy.Items(0)->IsUsing);
    bool sawCaption = false;
    for (const auto &e : Hooks.Events)
        sawCaption |= e.Kind == QLatin1String("progress-begin") && e.Caption == QStringLiteral("Регистрируется тест \"Химия\"...") && e.Value == 0;
    EXPECT_TRUE(sawCaption);

    // The other row is selected first, so that finding "Химия" selected afterwards can only be the
    // work of the refused registration.
    SelectGridRow(dialog->gridTests(), RowOfTest(*dialog, QStringLiteral("Биология")));
    EXPECT_FALSE(dialog->RegisterTestFile(chem, true));
    EXPECT_EQ(SelectedRow(dialog->gridTests()), RowOfTest(*dialog, QStringLiteral("Химия"))) << "its row is selected";
    EXPECT_FALSE(dialog->RegisterTestFile(copy, true)) << "another file, the same TID";
    EXPECT_EQ(Hooks.Texts(QStringLiteral("information")),
              (QStringList{QStringLiteral("Данный тест уже зарегистрирован"), QStringLiteral("Данный тест уже зарегистрирован")}));
    EXPECT_EQ(dialog->TestsCopy.Count(), 2);

    // The catalogue's callback registers quietly, by names relative to the tests folder.
    WriteTest(QStringLiteral("geo.test"), QStringLiteral("1-080101120000-GEOGR0000001"), QStringLiteral("География"));
    // Of the three names one is new, one is registered already and one has no file. The count goes
    // from 2 to 3, and the number of information messages stays at 2, so the duplicate was passed
    // over silently.
    dialog->RegisterTestFiles({QStringLiteral("geo.test"), QStringLiteral("sub/chem.test"), QStringLiteral("missing.test")});
    EXPECT_EQ(dialog->TestsCopy.Count(), 3);
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 2);
    EXPECT_FALSE(dialog->RegisterTestFile(TestsFolder() + QStringLiteral("missing.test"), true)) << "no file: nothing";
}

TEST_F(PreferencesTest, ARegistrationPasswordIsAskedFor)
{
    const QString locked = WriteTest(QStringLiteral("locked.test"), QStringLiteral("1-080101120000-LOCKD0000001"), QStringLiteral("Закрытый"),
                                     QStringLiteral("Ключ"));
    auto dialog = Dialog();
    QString prompt;
    // The watcher captures this by reference. Changing it between the two attempts changes what is
    // typed, without a second watcher.
    QString typed = QStringLiteral("ключ");
    TModalWatcher watcher([&](QWidget *modal) {
        auto *form = qobject_cast<TformAskPassword *>(modal);
        ASSERT_TRUE(form);
        prompt = form->labelInfo()->text();
        TypeText(form->editPassword(), typed);
        form->btnOK()->click();
    });
    EXPECT_FALSE(dialog->RegisterTestFile(locked, true)) << "letter case counts";
    EXPECT_EQ(prompt, PasswordProtectedPrompt(QStringLiteral("Регистрация данного теста (locked.test)")));
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{kWrongPasswordMessage});
    EXPECT_EQ(dialog->TestsCopy.Count(), 0);
    typed = QStringLiteral("Ключ");
    EXPECT_TRUE(dialog->RegisterTestFile(locked, true));
    EXPECT_EQ(dialog->TestsCopy.Count(), 1);
    // Two attempts and two prompts: a wrong password ends the attempt instead of asking again.
    EXPECT_EQ(watcher.Seen(), 2);
}

TEST_F(PreferencesTest, RefreshWithADeletedAndARestoredFile)
{
    const QString chem = WriteTest(QStringLiteral("chem.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Химия"));
    const QString bio = WriteTest(QStringLiteral("bio.test"), QStringLiteral("1-080101120000-BIOLO0000001"), QStringLiteral("Биология"));
    auto dialog = Dialog();
    EXPECT_FALSE(dialog->btnRefreshTests()->isEnabled()) << "no rows";
    ASSERT_TRUE(dialog->RegisterTestFile(chem, true));
    ASSERT_TRUE(dialog->RegisterTestFile(bio, true));
    EXPECT_TRUE(dialog->btnRefreshTests()->isEnabled());
    // The row can be kept for the whole test. Refreshing changes the state of the tests but not
    // their names, so the sorting leaves "Химия" in row 1.
    const int row = RowOfTest(*dialog, QStringLiteral("Химия"));
    EXPECT_EQ(Picture(*dialog, row), 2) << "usable";
    // The contents are kept so that the same file can be put back later, with the same TID and
    // name.
    const QByteArray bytes = ReadFileBytes(chem);
    ASSERT_TRUE(QFile::remove(chem));

    // Both registrations reported progress as well. Their events are dropped so that the counts
    // below belong to the refresh alone.
    Hooks.Events.clear();
    dialog->btnRefreshTests()->click();
    EXPECT_EQ(Picture(*dialog, row), 0) << "the file is missing";
    EXPECT_FALSE(Used(*dialog, row));
    EXPECT_EQ(Picture(*dialog, RowOfTest(*dialog, QStringLiteral("Биология"))), 2);
    ASSERT_GE(Hooks.Events.size(), 1u);
    int begins = 0;
    for (const auto &e : Hooks.Events)
        if (e.Kind == QLatin1String("progress-begin")) {
            ++begins;
            EXPECT_EQ(e.Caption, QStringLiteral("Обновление реестра тестов"));
            // The announced total is the number of rows, 2, and it has to match the number of
            // steps counted below.
            EXPECT_EQ(e.Value, 2);
        }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-step")), 2) << "one step per row";
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-end")), 1);
    EXPECT_EQ(SelectedRow(dialog->gridTests()), 1) << "the last row";

    WriteFileBytes(chem, bytes);
    // The refresh takes a test out of use when its file is gone, but does not put it back into use
    // when the file returns. Only the picture recovers, so the user has to tick the test again.
    dialog->RefreshTests();
    EXPECT_EQ(Picture(*dialog, row), 2) << "back";
    EXPECT_FALSE(Used(*dialog, row)) << "taken out of use, it stays out";
}

TEST_F(PreferencesTest, TheUsedColumnRemoveAndRemoveAll)
{
    const QString chem = WriteTest(QStringLiteral("chem.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Химия"));
    const QString bio = WriteTest(QStringLiteral("bio.test"), QStringLiteral("1-080101120000-BIOLO0000001"), QStringLiteral("Биология"));
    const QString geo = WriteTest(QStringLiteral("geo.test"), QStringLiteral("1-080101120000-GEOGR0000001"), QStringLiteral("География"));
    auto dialog = Dialog();
    for (const QString &file : {chem, bio, geo})
        ASSERT_TRUE(dialog->RegisterTestFile(file, true));
    QTableWidget *grid = dialog->gridTests();
    grid->item(RowOfTest(*dialog, QStringLiteral("География")), 1)->setCheckState(Qt::Unchecked);
    // Item 2 is the third test registered, "География", although it stands in the second row of
    // the sorted grid. The tick reaches the right test through the row's binding, not its
    // position.
    EXPECT_FALSE(dialog->TestsCopy.Items(2)->IsUsing);
    EXPECT_FALSE(grid->item(0, 2)->flags() & Qt::ItemIsEditable) << "only the Used column changes";

    SelectGridRow(grid, RowOfTest(*dialog, QStringLiteral("Биология")));
    EXPECT_TRUE(dialog->btnRemoveTest()->isEnabled());
    // The list holds the answers to coming questions and is used up as they are asked. The first
    // click is refused and leaves three rows, the second is accepted.
    Hooks.Answers = {false};
    dialog->btnRemoveTest()->click();
    EXPECT_EQ(grid->rowCount(), 3);
    Hooks.Answers = {true};
    dialog->btnRemoveTest()->click();
    ASSERT_EQ(grid->rowCount(), 2);
    ASSERT_EQ(dialog->TestsCopy.Count(), 2);
    EXPECT_EQ(dialog->TestsCopy.Items(0)->TestName, QStringLiteral("Химия"));
    EXPECT_EQ(dialog->TestsCopy.Items(1)->TestName, QStringLiteral("География"));
    // Removing item 1 moves "География" from index 2 to 1, so the index bound to its row must be
    // lowered too. A stale binding would point past the end of a list of two.
    for (int row = 0; row < grid->rowCount(); ++row)
        EXPECT_EQ(dialog->TestsCopy.Items(GridRowBinding(grid, row))->TestName, grid->item(row, 2)->text()) << "bindings follow";

    dialog->btnRemoveAllTests()->click(); // No is the default answer
    EXPECT_EQ(grid->rowCount(), 2);
    Hooks.Answers = {true};
    dialog->btnRemoveAllTests()->click();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(dialog->TestsCopy.Count(), 0);
    // All four questions were asked, including the two that were refused. The one answered by
    // default shows that an unanswered question deletes nothing.
    EXPECT_EQ(Hooks.Texts(QStringLiteral("question")),
              (QStringList{kDeleteGridRowQuestion, kDeleteGridRowQuestion, kDeleteAllGridRowsQuestion, kDeleteAllGridRowsQuestion}));
    EXPECT_FALSE(dialog->btnRemoveAllTests()->isEnabled());
}

// ---- centres

TEST_F(PreferencesTest, CatalogueDownloadsAfterTheDialogRegisterInTheStorageAsTheDialogWould)
{
    // The storage is global and not covered by the fixture, so it is emptied here and again at the
    // end. One test is registered before the handler is set, to give the batch below something to
    // collide with and keep the counter at zero.
    FileDataStorage.TestAccounts.Clear();
    WriteTest(QStringLiteral("chem.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Химия"));
    FileDataStorage.LoadTestAccounts();
    ASSERT_TRUE(RegisterDownloadedTests({QStringLiteral("chem.test")}));
    WriteTest(QStringLiteral("sub/copy.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Копия"));
    WriteTest(QStringLiteral("locked.test"), QStringLiteral("1-080101120000-LOCKD0000001"), QStringLiteral("Закрытый"), QStringLiteral("Ключ"));
    WriteTest(QStringLiteral("sub/geo.test"), QStringLiteral("1-080101120000-GEOGR0000001"), QStringLiteral("География"));
    // A file that exists but is no test, as opposed to "gone.test", which does not exist. Both
    // must be skipped without stopping the batch, because the one good name comes last.
    WriteFileBytes(TestsFolder() + QStringLiteral("broken.test"), "no test");
    int handled = 0;
    SetTestsRegisteredHandler([&] { ++handled; });
    QStringList prompts;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *form = qobject_cast<TformAskPassword *>(modal);
        ASSERT_TRUE(form);
        prompts.append(form->labelInfo()->text());
        // Rejecting the prompt counts as not knowing the password: the locked test is left out and
        // the batch goes on.
        form->reject();
    });

    // Registered already by name (letter case aside) or by TID, refused by its password,
    // not a test, missing: skipped; the one left is added, used, and saved.
    EXPECT_TRUE(RegisterDownloadedTests({QStringLiteral("CHEM.test"), QStringLiteral("sub/copy.test"), QStringLiteral("locked.test"),
                                         QStringLiteral("broken.test"), QStringLiteral("gone.test"), QStringLiteral("sub/geo.test")}));
    EXPECT_EQ(prompts, QStringList{PasswordProtectedPrompt(QStringLiteral("Регистрация данного теста (locked.test)"))});
    // The handler runs once for the batch, not once for each file.
    EXPECT_EQ(handled, 1);
    // The list is emptied and read again from disk, so the names below prove what was saved and
    // not just what is in memory.
    FileDataStorage.TestAccounts.Clear();
    FileDataStorage.LoadTestAccounts();
    QStringList names;
    for (int i = 0; i < FileDataStorage.TestAccounts.Count(); ++i) {
        names.append(FileDataStorage.TestAccounts.Items(i)->FileName);
        EXPECT_TRUE(FileDataStorage.TestAccounts.Items(i)->IsUsing);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("chem.test"), QStringLiteral("sub/geo.test")}));

    // Nothing new: nothing written, the handler not called.
    const QString file = DataFilePath(TDataFile::TestAccounts);
    const QDateTime written = QFileInfo(file).lastModified();
    // The backup is removed so that a new one would give a save away. That is a firmer sign than
    // the modification time, which could look the same after a quick rewrite.
    QFile::remove(BackupFileName(file));
    EXPECT_FALSE(RegisterDownloadedTests({QStringLiteral("sub/geo.test")}));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(QFileInfo::exists(BackupFileName(file)));
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    // The handler captures a local counter by reference and would outlive it, so it has to be
    // taken out before the test ends.
    SetTestsRegisteredHandler({});
    FileDataStorage.TestAccounts.Clear();
}

TEST_F(PreferencesTest, TheCataloguesCallbackRegistersInTheDialogThatIsOpenElseInTheStorage)
{
    FileDataStorage.TestAccounts.Clear();
    WriteTest(QStringLiteral("chem.test"), QStringLiteral("1-080101120000-CHEMI0000001"), QStringLiteral("Химия"));
    WriteTest(QStringLiteral("geo.test"), QStringLiteral("1-080101120000-GEOGR0000001"), QStringLiteral("География"));
    // One callback is fetched before any dialog exists and used for both cases. Where a test goes
    // is therefore decided when the callback runs, not when it is obtained.
    const auto callback = CatalogueRegisterCallback();
    // Counts what is on disk: the list in memory is dropped and loaded again. It also leaves the
    // storage filled with that content, which the check of the name at the end relies on.
    const auto stored = [] {
        FileDataStorage.TestAccounts.Clear();
        FileDataStorage.LoadTestAccounts();
        return FileDataStorage.TestAccounts.Count();
    };

    // A download that ends while a dialog is open (even one that did not open the
    // catalogue) joins that dialog's list, not the storage its OK would overwrite.
    {
        auto dialog = Dialog();
        callback({QStringLiteral("chem.test")});
        ASSERT_EQ(dialog->TestsCopy.Count(), 1);
        EXPECT_EQ(dialog->TestsCopy.Items(0)->TestName, QStringLiteral("Химия"));
        EXPECT_EQ(dialog->gridTests()->rowCount(), 1);
        EXPECT_EQ(stored(), 0);
    }
    // None open: the storage.
    callback({QStringLiteral("geo.test")});
    // One and not two: the chemistry test went into the dialog's list, and that dialog was
    // destroyed without being stored.
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(FileDataStorage.TestAccounts.Items(0)->TestName, QStringLiteral("География"));
    FileDataStorage.TestAccounts.Clear();
}

TEST_F(PreferencesTest, ImportingOneCentreFileTwiceAddsOneCentre)
{
    // The name is written with a space at both ends. The grid is expected to show it trimmed,
    // followed by the host in square brackets.
    const QString file = WriteCentreFile(QStringLiteral("centre.dtc"), QStringLiteral(" Центр тестирования "), QStringLiteral("db.example.test"));
    auto dialog = Dialog();
    EXPECT_FALSE(dialog->btnRemoveCenter()->isEnabled());
    EXPECT_TRUE(dialog->AddCenterFile(file));
    EXPECT_FALSE(dialog->AddCenterFile(file)) << "a duplicate is skipped without a message";
    ASSERT_EQ(dialog->gridServers()->rowCount(), 1);
    EXPECT_EQ(dialog->gridServers()->item(0, 1)->text(), QStringLiteral("Центр тестирования [db.example.test]"));
    EXPECT_EQ(dialog->CentersCopy.Count(), 1);
    EXPECT_EQ(dialog->CentersCopy.Items(0)->Password2, QStringLiteral("centre-secret"));
    EXPECT_TRUE(dialog->btnRemoveCenter()->isEnabled());
    EXPECT_EQ(WebCenters.Count(), 0) << "in force on OK or Apply";

    // A damaged file adds nothing and says so.
    const QString damaged = AppFolder + QStringLiteral("damaged.dtc");
    // The first 40 bytes of a good file, so it begins correctly and then breaks off.
    WriteFileBytes(damaged, ReadFileBytes(file).left(40));
    EXPECT_FALSE(dialog->AddCenterFile(damaged));
    // The count is exactly one, which also proves that the duplicate above gave no warning.
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_FALSE(dialog->AddCenterFile(AppFolder + QStringLiteral("none.dtc")));
    EXPECT_EQ(dialog->CentersCopy.Count(), 1);

    // Storing copies the dialog's centres into the global list. The removal that follows affects
    // the working copy again, so WebCenters keeps its one centre until the next store.
    dialog->StoreControls();
    ASSERT_EQ(WebCenters.Count(), 1);
    EXPECT_EQ(WebCenters.Items(0)->Host1, QStringLiteral("db.example.test"));
    Hooks.Answers = {true};
    dialog->btnRemoveCenter()->click();
    EXPECT_EQ(dialog->CentersCopy.Count(), 0);
    EXPECT_EQ(WebCenters.Count(), 1);
}

// ---- the look of every page

TEST_F(PreferencesTest, ScreenshotsOfEveryPage)
{
    AppSettings.AgentPID = QStringLiteral("0-040521110812-Z9999Z999999");
    AppSettings.EMail_SMTPServer = QStringLiteral("smtp.example.test");
    AppSettings.EMail_SMTPFromAddress = QStringLiteral("agent@example.test");
    AppSettings.DecorTheme = 5;
    auto dialog = Dialog();
    // std::tuple turns the literals into plain character pointers, so all three have the same type
    // in spite of their different lengths, which the list in the loop needs.
    for (const auto &[file, tid, name] : {std::tuple{"chem.test", "1-080101120000-CHEMI0000001", "Основы химии"},
                                          std::tuple{"bio.test", "1-080101120000-BIOLO0000001", "Биология, 9 класс"},
                                          std::tuple{"geo.test", "1-080101120000-GEOGR0000001", "География материков и океанов"}})
        ASSERT_TRUE(dialog->RegisterTestFile(WriteTest(QString::fromUtf8(file), QString::fromUtf8(tid), QString::fromUtf8(name)), true));
    // The three tests are brought into different states for the picture: one usable, one out of
    // use by its tick, and one whose file is deleted before the refresh.
    dialog->gridTests()->item(RowOfTest(*dialog, QStringLiteral("Биология, 9 класс")), 1)->setCheckState(Qt::Unchecked);
    QFile::remove(TestsFolder() + QStringLiteral("geo.test"));
    dialog->RefreshTests();
    ASSERT_TRUE(dialog->AddCenterFile(WriteCentreFile(QStringLiteral("a.dtc"), QStringLiteral("Областной центр"), QStringLiteral("db.region.test"))));
    ASSERT_TRUE(dialog->AddCenterFile(WriteCentreFile(QStringLiteral("b.dtc"), QStringLiteral("Школа 57"), QStringLiteral("10.0.0.5"))));
    dialog->show();
    // Six nodes for seven in the tree: "Интерфейс" is left out because it shows the same page as
    // "Шрифт".
    const std::vector<std::pair<const char *, const char *>> pages = {
        {"Общее", "preferences-general"},       {"Стиль", "preferences-style"},
        {"Шрифт", "preferences-font"},          {"Локальные тесты", "preferences-local-tests"},
        {"E-Mail-тестирование", "preferences-email"}, {"Удаленные центры", "preferences-centres"}};
    for (const auto &[node, name] : pages) {
        dialog->ParamTreeView()->setCurrentItem(Node(*dialog, QString::fromUtf8(node)));
        // Lets the page just chosen be laid out and painted before its widths are measured and the
        // picture is taken.
        QApplication::processEvents();
        // Every caption of the page fits its label.
        for (QLabel *label : dialog->nbSettings()->currentWidget()->findChildren<QLabel *>()) {
            // Hidden labels have no meaningful width, empty ones have nothing to cut off, and
            // wrapping ones may rightly be narrower than their text on one line.
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
                continue;
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->objectName().toStdString();
        }
        for (QAbstractButton *button : dialog->nbSettings()->currentWidget()->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                // The size hint includes the frame or the check mark besides the text, so for
                // buttons it is compared instead of the width of the text.
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
            }
        }
        SaveScreenshot(dialog.get(), QString::fromUtf8(name));
    }
    EXPECT_EQ(dialog->btnCancel()->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(dialog->btnApply()->text(), QStringLiteral("Применить"));
    EXPECT_EQ(dialog->btnHelp()->text(), QStringLiteral("Помощь"));
}

} // namespace

// Settings: every setting with its built-in default, the registry helpers, the collection
// convention, the protected passwords, and the start-up defaults.

#include <gtest/gtest.h>

#include "foundation/NVIdentifiers.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UProductInfo.h"
#include "foundation/USettings.h"
#include "platform/NVProtectedSecret.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <stdexcept>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Minimal collection item for the collection tests. The reader builds each item's prefix from the
// collection name, RegistryTag and a number counted from 1, so item 2 of InstalledReports reads
// its field from InstalledReports_ReportItem2_FileName.
class TReportLike : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    QString FileName;
    QString RegistryTag() const override { return QStringLiteral("ReportItem"); }
    void LoadFromRegistry(const QString &prefix) override
    {
        // The empty default matters: an item whose value is missing from the key still loads, with
        // an empty name, and the gap case further down relies on that.
        FileName = ReadOptionString(RegistryValueName(prefix, QStringLiteral("FileName")), QString());
    }
};

// A value of the field's own type that differs from its default (collections are left
// alone: they live outside the settings).
void ChangeEverySetting(TAppSettings &s)
{
    // Each table row carries an accessor in a variant, so one generic lambda can reach a field of
    // whatever type. The branches are picked at compile time for each alternative of the variant.
    for (const TSettingInfo &info : SettingsTable())
        std::visit(
            [&](const auto &field) {
                using R = decltype(field(s));
                // An accessor that returns something other than a reference gives no variable that
                // could be assigned, so such a row is passed over instead of failing to compile.
                if constexpr (std::is_reference_v<R>) {
                    auto &v = field(s);
                    using V = std::decay_t<decltype(v)>;
                    // Each branch is sure to change the value: a flag is inverted, 17 is added to
                    // a number, a non-zero mask is XORed into a colour and text grows by a suffix.
                    // The last branch takes every remaining type, so a new field type that cannot
                    // be joined to a QString needs its own branch above it.
                    if constexpr (std::is_same_v<V, bool>)
                        v = !v;
                    else if constexpr (std::is_same_v<V, std::int32_t>)
                        v = v + 17;
                    else if constexpr (std::is_same_v<V, TColor>)
                        v = v ^ 0x00102030;
                    else
                        v = v + QStringLiteral("·изм");
                }
            },
            info.Field);
    // The strengths exist twice, as text and as twelve parsed numbers. The visitor reached the
    // text, so the numbers are changed here on their own; with the defaults the first goes from 75
    // to 78.
    for (std::int32_t &entry : s.OddGridColorDeltas)
        entry += 3;
}

// Whether the setting holds the same value in both.
bool SameSetting(const TSettingInfo &info, TAppSettings &a, TAppSettings &b)
{
    // The numbers are compared instead of the text. ChangeEverySetting leaves a suffix in the text
    // that is no number, while a read builds the text anew from the numbers, so the two texts
    // would differ even after a faultless round trip.
    if (info.Name == QLatin1String("OddGridColorDelta"))
        return a.OddGridColorDeltas == b.OddGridColorDeltas;
    return std::visit([&](const auto &field) { return field(a) == field(b); }, info.Field);
}

} // namespace

// Guards the table against a row that is lost, doubled or filed under the wrong place. A new
// setting has to be added to the sum below as well, which now comes to 171.
TEST(SettingsTable, EverySettingOnceWithItsPlace)
{
    const auto &table = SettingsTable();
    QSet<QString> names;
    for (const TSettingInfo &info : table) {
        // Names are compared in lower case because registry value names ignore case: two rows
        // differing just in case would share one stored value and overwrite each other.
        EXPECT_FALSE(names.contains(info.Name.toLower())) << info.Name.toStdString();
        names.insert(info.Name.toLower());
    }
    // 2 secondary + 47 options (InstalledReports and the six catalogue addresses among
    // them) + 72 storage-dependent + 50 action flags.
    EXPECT_EQ(table.size(), 2u + 47u + 72u + 50u);
    // Two sample names for each of the three places, enough to notice a group of rows that has
    // moved.
    const std::vector<std::pair<const char *, TSettingPlace>> places = {
        {"UseNow2", TSettingPlace::Secondary},          {"Cond2Value", TSettingPlace::Secondary},
        {"AgentPID", TSettingPlace::Options},           {"EMail_SMTPPassword", TSettingPlace::Options},
        {"DefaultUserPID", TSettingPlace::StorageDependent}, {"Action50Logged", TSettingPlace::StorageDependent},
    };
    for (const auto &[name, place] : places) {
        const TSettingInfo *info = FindSetting(QString::fromLatin1(name));
        // ASSERT rather than EXPECT, since the next line dereferences the pointer.
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->Place, place) << name;
    }
    // From here single attributes of chosen rows are checked. A column name may differ from the
    // setting name, as in this row, so code that talks to the table must use Column and not Name.
    EXPECT_EQ(FindSetting(QStringLiteral("AutoRecognizeTestedPersonByAccessAccount"))->Column, QStringLiteral("AutoRecognizeTested1"));
    EXPECT_TRUE(FindSetting(QStringLiteral("edu_SystemSettingsScope"))->ColumnOnly);
    EXPECT_TRUE(FindSetting(QStringLiteral("SaveUncompletedSessions"))->IntegerColumn);
    // The legacy form tells the reader how to interpret a stored password that does not carry the
    // protected marker. PasswordsProtectedAndLegacyForms below exercises both forms.
    EXPECT_EQ(FindSetting(QStringLiteral("Cond2Value"))->Legacy, TLegacySecretForm::Scrambled);
    EXPECT_EQ(FindSetting(QStringLiteral("EMail_SMTPPassword"))->Legacy, TLegacySecretForm::Plain);
    // Saved is no filter inside WriteSettingToRegistry: the round trip below writes and reads back
    // MRUCount like any other row. Code that wants to leave out unsaved settings has to look at
    // this flag itself.
    EXPECT_FALSE(FindSetting(QStringLiteral("MRUCount"))->Saved);
    EXPECT_TRUE(FindSetting(QStringLiteral("DecorTheme"))->Saved);
}

TEST(SettingsDefaults, BuiltInValues)
{
    // AppSettings is global and may carry values from an earlier test, so it is reset before the
    // built-in values are read.
    ResetSettingsToDefaults();
    const TAppSettings &s = AppSettings;
    EXPECT_FALSE(s.UseNow2);
    EXPECT_EQ(s.MRUCount, 10);
    EXPECT_EQ(s.DefaultNewTestCryptoLevel, 1);
    EXPECT_EQ(ColorToString(s.DecorFillColor), QStringLiteral("clBtnFace"));
    EXPECT_EQ(ColorToString(s.DecorFontColor), QStringLiteral("clBlack"));
    EXPECT_EQ(s.OddGridColorDelta, QStringLiteral("75;78;60;80;80;80;80;75;70;70;90;50"));
    // Text and parsed numbers must agree from the start, otherwise the grid strengths in use and
    // the ones shown as text would differ until the first load.
    EXPECT_EQ(s.OddGridColorDeltas, ParseOddGridColorDelta(s.OddGridColorDelta));
    EXPECT_EQ(s.DecorTheme, 3);
    EXPECT_EQ(s.TBXTheme, QStringLiteral("NorvaneColorAdaptive2"));
    EXPECT_EQ(s.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(s.LS[1], QStringLiteral("Скорее да, чем нет"));
    EXPECT_EQ(s.DefaultUserPID, QStringLiteral("0-040521110812-Z9999Z999999"));
    // The array counts from 0 and the captions from 1, hence "Field 5" at index 4.
    EXPECT_EQ(s.AdditionalUserFieldCaption[4], QStringLiteral("Additional Field 5"));
    EXPECT_EQ(s.edu_RightAnswerMessage, QStringLiteral("Правильный ответ"));
    EXPECT_EQ(s.ResendEMailCount, 3);
    EXPECT_EQ(s.ActionLogLimitType, 3);
    EXPECT_EQ(s.SessionResultReport, QStringLiteral("Результаты тестирования - Детализированный отчет 1.frf"));
    for (const QString *address : {&s.DirectNewsListURL, &s.DirectLatestVersionURL, &s.DirectTestsListURL,
                                   &s.DirectNewsBaseURL, &s.DirectPackagesBaseURL, &s.DirectHomePageURL})
        EXPECT_TRUE(address->isEmpty()) << "the catalogue's addresses are empty until set";
    EXPECT_FALSE(FindSetting(QStringLiteral("DirectTestsListURL"))->Saved);
    for (bool logged : s.ActionLogged)
        EXPECT_FALSE(logged);
    EXPECT_EQ(StorageMode, 0);
}

// Two passes over the whole table. The first reads an empty store into an object full of changed
// values, which shows that a missing value resets the field. The second writes changed values and
// reads them into an object full of defaults, so a row that is not written or not read stands out
// as a default.
TEST(SettingsRegistry, EmptyStoreReadsDefaultsAndEveryTypeRoundTrips)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    TAppSettings fromEmpty;
    ChangeEverySetting(fromEmpty); // reading an empty store must bring back every default...
    // A copy taken after the change and before the read. It is the expected result for the
    // settings that keep their current value when the store has none.
    TAppSettings before = fromEmpty;
    for (const TSettingInfo &info : SettingsTable())
        ReadSettingFromRegistry(OptionsRegistry.get(), info, fromEmpty);
    TAppSettings defaults;
    fromEmpty.edu_SystemSettingsScope = defaults.edu_SystemSettingsScope; // a table column only
    for (const TSettingInfo &info : SettingsTable()) {
        // Such a setting has no registry value, so neither reading nor writing here says anything
        // about it.
        if (info.ColumnOnly)
            continue;
        // ...but the colours and the odd-row strengths, whose default is the current value.
        const bool keepsCurrent = info.Type == TSettingType::Colour || info.Name == QLatin1String("OddGridColorDelta");
        EXPECT_TRUE(SameSetting(info, fromEmpty, keepsCurrent ? before : defaults)) << info.Name.toStdString();
    }

    TAppSettings changed;
    ChangeEverySetting(changed);
    for (const TSettingInfo &info : SettingsTable())
        WriteSettingToRegistry(OptionsRegistry.get(), info, changed);
    // Closing and opening again makes sure that the values come from the store and not from
    // something the first registry object still holds.
    CloseOptionsKey();

    ASSERT_TRUE(OpenOptionsKey()); // a new object: read back from the store
    TAppSettings back;
    for (const TSettingInfo &info : SettingsTable())
        ReadSettingFromRegistry(OptionsRegistry.get(), info, back);
    for (const TSettingInfo &info : SettingsTable()) {
        if (info.ColumnOnly)
            continue;
        EXPECT_TRUE(SameSetting(info, back, changed)) << info.Name.toStdString();
    }
    // Reads the raw stored text, past the setting reader, which would have returned the opened
    // password.
    EXPECT_TRUE(IsProtectedSecret(OptionsRegistry->ReadString(QStringLiteral("EMail_SMTPPassword"))))
        << "a password is never stored in the clear";
    CloseOptionsKey();
}

// The low-level helpers work on the global OptionsRegistry. Without an open key they return the
// default they are given; with one, a missing value gives the default too, but a value of another
// type throws.
TEST(SettingsRegistry, HelpersDefaultsCaseAndWrongType)
{
    TTempRegistry store;
    EXPECT_EQ(ReadOptionInteger(QStringLiteral("MRUCount"), 10), 10) << "no key open: the default";
    ASSERT_TRUE(OpenOptionsKey());
    // Just the end of the path is compared, and without regard to case, so the test does not
    // depend on what stands before it.
    EXPECT_TRUE(OptionsRegistry->CurrentPath().endsWith(QStringLiteral("SOFTWARE\\Norvane\\QuorvinaAgent2008\\Options"),
                                                        Qt::CaseInsensitive));
    WriteOptionString(QStringLiteral("FontName"), QStringLiteral("Arial"));
    // 0.125 is a power of two and exact in binary, so the exact comparison below is valid.
    WriteOptionFloat(QStringLiteral("Ratio"), 0.125);
    WriteOptionBool(QStringLiteral("Flag"), true);
    EXPECT_EQ(ReadOptionString(QStringLiteral("FONTNAME"), QString()), QStringLiteral("Arial"));
    // Writing under another spelling must replace the value instead of adding a second one; the
    // next read, under the first spelling, therefore gives Verdana.
    WriteOptionString(QStringLiteral("fontname"), QStringLiteral("Verdana")); // the same value
    EXPECT_EQ(ReadOptionString(QStringLiteral("FontName"), QString()), QStringLiteral("Verdana"));
    EXPECT_EQ(ReadOptionFloat(QStringLiteral("ratio"), 0), 0.125);
    EXPECT_TRUE(ReadOptionBool(QStringLiteral("Flag"), false));
    EXPECT_EQ(ReadOptionInteger(QStringLiteral("Missing"), -4), -4);
    EXPECT_THROW(ReadOptionInteger(QStringLiteral("FontName"), 0), ERegistryException)
        << "a value of another type is an error, not the default";
    // The failed integer read must leave the value as it was.
    EXPECT_EQ(ReadOptionString(QStringLiteral("FontName"), QString()), QStringLiteral("Verdana"));
    CloseOptionsKey();
    // Closing also clears the global pointer. That is what makes the next read return its default
    // "d" although Verdana is still in the store.
    EXPECT_EQ(OptionsRegistry, nullptr);
    EXPECT_EQ(ReadOptionString(QStringLiteral("FontName"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(SettingsRegistry, CollectionConvention)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    TNVCollection<TReportLike> reports;
    // An item put in beforehand shows that the reader empties the collection first, even when it
    // finds no count.
    reports.Add();
    ReadOptionCollection(QStringLiteral("InstalledReports"), &reports);
    EXPECT_EQ(reports.Count(), 0) << "no count value: empty";

    // The count lives in its own value beside the items. Item numbers in the key start at 1, while
    // Items() counts from 0.
    WriteOptionInteger(QStringLiteral("InstalledReports_ItemCount"), 2);
    WriteOptionString(QStringLiteral("InstalledReports_ReportItem1_FileName"), QStringLiteral("a.frf"));
    WriteOptionString(QStringLiteral("InstalledReports_ReportItem2_FileName"), QStringLiteral("b.frf"));
    // Created after the first read, so its count covers the two items of the next one.
    TUiHooksRecorder hooks;
    ReadOptionCollection(QStringLiteral("InstalledReports"), &reports);
    ASSERT_EQ(reports.Count(), 2);
    EXPECT_EQ(reports.Items(0)->FileName, QStringLiteral("a.frf"));
    EXPECT_EQ(reports.Items(1)->FileName, QStringLiteral("b.frf"));
    // The reader lets messages be processed once for each item, so a long load does not freeze the
    // window. The next test uses this call as its brake.
    EXPECT_EQ(hooks.Count(QStringLiteral("messages")), 2);

    // The item values are still in the key. The count alone decides here, and zero gives an empty
    // collection.
    WriteOptionInteger(QStringLiteral("InstalledReports_ItemCount"), 0);
    ReadOptionCollection(QStringLiteral("InstalledReports"), &reports);
    EXPECT_EQ(reports.Count(), 0);
    CloseOptionsKey();
}

// The stored count is not believed beyond the number of items that have values in the key. Without
// that bound a damaged count near 2^31 would make the reader create items until memory ran out.
TEST(SettingsRegistry, CollectionCountIsBoundedByTheItemsPresent)
{
    constexpr std::int32_t kDamaged = 2147483647; // 2^31 - 1
    struct Case {
        const char *label;
        std::int32_t count;
        std::vector<int> items; // item numbers that have their value in the key
        QStringList expected;   // the file names read, in order
    };
    // The number read is the smaller of the count and the number of items present, not the highest
    // item number. With count 3 and items 1, 3 and 4, three are present, so numbers 1 to 3 are
    // read: 2 comes out empty and 4 is left out. With just item 2147483647 present, one item is
    // read, number 1, which has no value and so an empty name. A negative count reads nothing.
    const std::vector<Case> cases = {
        {"damaged count, two items", kDamaged, {1, 2}, {QStringLiteral("1.frf"), QStringLiteral("2.frf")}},
        {"damaged count, no items", kDamaged, {}, {}},
        {"damaged count, one item with a huge number", kDamaged, {kDamaged}, {QString()}},
        {"count as written", 3, {1, 2, 3}, {QStringLiteral("1.frf"), QStringLiteral("2.frf"), QStringLiteral("3.frf")}},
        {"count below the items present", 2, {1, 2, 3}, {QStringLiteral("1.frf"), QStringLiteral("2.frf")}},
        {"a gap keeps the items after it", 3, {1, 3, 4}, {QStringLiteral("1.frf"), QString(), QStringLiteral("3.frf")}},
        {"negative count", -5, {1}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new store for each case, because items left from the case before would raise the
        // number present.
        TTempRegistry store;
        ASSERT_TRUE(OpenOptionsKey());
        WriteOptionInteger(QStringLiteral("InstalledReports_ItemCount"), c.count);
        for (const int n : c.items)
            WriteOptionString(QStringLiteral("InstalledReports_ReportItem%1_FileName").arg(n),
                              QStringLiteral("%1.frf").arg(n));
        // Values of other collections and settings do not count as items.
        WriteOptionString(QStringLiteral("InstalledReportsOld_ReportItem7_FileName"), QStringLiteral("x"));
        // The value before this one begins with the same letters as the collection but has no
        // underscore after them, so a match on the bare name would count it. This one has the
        // right shape but belongs to another collection.
        WriteOptionString(QStringLiteral("pa_AnalyseItems_AnalyseItem8_Name"), QStringLiteral("x"));
        WriteOptionString(QStringLiteral("FontName"), QStringLiteral("Tahoma"));

        // Stops the reader long before a runaway count could exhaust memory.
        TUiHooksRecorder hooks;
        int items = 0;
        hooks.OnMessages = [&] {
            // No case expects more than three items, so 100 leaves ample room and still stops a
            // runaway loop at once. The exception then fails the EXPECT_NO_THROW below instead of
            // hanging the run.
            if (++items > 100)
                throw std::runtime_error("more items read than the key holds");
        };
        TNVCollection<TReportLike> reports;
        reports.Add();
        EXPECT_NO_THROW(ReadOptionCollection(QStringLiteral("InstalledReports"), &reports));
        QStringList names;
        for (int i = 0; i < reports.Count(); ++i)
            names.append(reports.Items(i)->FileName);
        EXPECT_EQ(names, c.expected);
        CloseOptionsKey();
    }
}

// Follows one password through its life: stored in a legacy form, read, written back sealed, read
// again, and finally unreadable because the key has been replaced.
TEST(SettingsRegistry, PasswordsProtectedAndLegacyForms)
{
    TTempRegistry store;
    std::unique_ptr<TRegistry> secondary;
    ASSERT_TRUE(OpenRegistryKey(secondary, SecondaryKeyPath()));
    // The rows are dereferenced straight away, so both names must exist in the table.
    const TSettingInfo &cond2 = *FindSetting(QStringLiteral("Cond2Value"));
    const TSettingInfo &smtp = *FindSetting(QStringLiteral("EMail_SMTPPassword"));

    // Legacy forms: the preferences password scrambled, the SMTP password plain.
    secondary->WriteString(QStringLiteral("Cond2Value"), XorScramble(QStringLiteral("секрет")));
    secondary->WriteString(QStringLiteral("EMail_SMTPPassword"), QStringLiteral("plain-pass"));
    TAppSettings s;
    // Set by the reader when a stored password cannot be opened. Reading then goes on instead of
    // throwing, so the caller has to look at the flag to tell a lost password from an empty one.
    bool failed = false;
    ReadSettingFromRegistry(secondary.get(), cond2, s, &failed);
    // Neither stored text has the protected marker, so each row's legacy form applies: the first
    // is unscrambled, this one is taken as it stands.
    ReadSettingFromRegistry(secondary.get(), smtp, s, &failed);
    EXPECT_EQ(s.Cond2Value, QStringLiteral("секрет"));
    EXPECT_EQ(s.EMail_SMTPPassword, QStringLiteral("plain-pass"));
    EXPECT_FALSE(failed);

    // Written back protected, read back plain.
    WriteSettingToRegistry(secondary.get(), cond2, s);
    EXPECT_TRUE(IsProtectedSecret(secondary->ReadString(QStringLiteral("Cond2Value"))));
    TAppSettings back;
    ReadSettingFromRegistry(secondary.get(), cond2, back, &failed);
    EXPECT_EQ(back.Cond2Value, QStringLiteral("секрет"));

    // Another user's key: the value cannot be opened, reads empty, loading goes on.
    QFile::remove(store.Folder() + QStringLiteral("/secret.key"));
    // With the key file gone, sealing any text creates a new key. The result is dropped; what
    // counts is that Cond2Value is still sealed with the old key, which no longer exists.
    ProtectSecret(QStringLiteral("makes a new key"));
    TAppSettings lost;
    ReadSettingFromRegistry(secondary.get(), cond2, lost, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(lost.Cond2Value.isEmpty());
    CloseRegistry(secondary);
}

TEST(StartUpDefaults, ApplicationFolder)
{
    struct Case {
        QString folder;
        QString appFolder;
    };
    // A last folder named Bin, in any case and with or without a closing slash, is dropped, and
    // the result ends in exactly one slash. The whole folder name has to match, so Cabin stays,
    // and /bin leaves just the root.
    const std::vector<Case> cases = {
        {QStringLiteral("/opt/Tool/Bin"), QStringLiteral("/opt/Tool/")},
        {QStringLiteral("/opt/Tool/BIN/"), QStringLiteral("/opt/Tool/")},
        {QStringLiteral("/opt/Tool"), QStringLiteral("/opt/Tool/")},
        {QStringLiteral("/opt/Cabin"), QStringLiteral("/opt/Cabin/")}, // not a folder named Bin
        {QStringLiteral("/bin"), QStringLiteral("/")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppFolderFromExecutableFolder(c.folder), c.appFolder) << c.folder.toStdString();

    // The option is accepted both joined with an equals sign and as two arguments, and a missing
    // closing slash is added.
    EXPECT_EQ(ComputeAppFolder({QStringLiteral("agent"), QStringLiteral("--app-folder=/srv/demo")}), QStringLiteral("/srv/demo/"));
    EXPECT_EQ(ComputeAppFolder({QStringLiteral("agent"), QStringLiteral("--app-folder"), QStringLiteral("/srv/d2/")}),
              QStringLiteral("/srv/d2/"));
    qputenv("QUORVINA_APP_FOLDER", "/srv/from-env");
    EXPECT_EQ(ComputeAppFolder({QStringLiteral("agent")}), QStringLiteral("/srv/from-env/"));
    EXPECT_EQ(ComputeAppFolder({QStringLiteral("agent"), QStringLiteral("--app-folder=/srv/x")}), QStringLiteral("/srv/x/"))
        << "the option wins over the variable";
    // The environment belongs to the whole process, so the variable is removed before it can steer
    // a later test that calls ComputeAppFolder.
    qunsetenv("QUORVINA_APP_FOLDER");
}

TEST(StartUpDefaults, ProductIdentityAndRegistryRoot)
{
    // With no product chosen the root ends in a backslash; with the agent chosen the product key
    // is appended and there is no closing backslash. Code that adds a subkey must allow for both.
    CurrentProduct = 0;
    EXPECT_EQ(GetRegistryRoot(), QStringLiteral("\\SOFTWARE\\Norvane\\"));
    SetAgentProductIdentity();
    EXPECT_EQ(GetRegistryRoot(), QStringLiteral("\\SOFTWARE\\Norvane\\QuorvinaAgent2008"));
    EXPECT_EQ(GetProductTitle(), QStringLiteral("Norvane Quorvina Agent 2008"));
    EXPECT_EQ(CurrentStage, 9);
    EXPECT_TRUE(GetEditionText().isEmpty());
}

TEST(StartUpDefaults, InstallationIdIsMadeOnceAndKept)
{
    TTempRegistry store;
    TScriptedRandom random;
    // Each number picks one of 36 characters, 0 to 9 and then A to Z. So 1, 2, 3 give "123", 10
    // gives A, 35 gives Z, 0 and 9 stand for themselves and 11 to 15 give BCDEF, together
    // 123AZ09BCDEF.
    random.Ints = {1, 2, 3, 10, 35, 0, 9, 11, 12, 13, 14, 15};
    InitCommonDefs({QStringLiteral("agent"), QStringLiteral("--app-folder=/srv/demo")});
    EXPECT_EQ(InstallationId, QStringLiteral("123AZ09BCDEF"));
    // Twelve draws, each from a range of 36, so the identifier is twelve characters long.
    EXPECT_EQ(random.Ranges, std::vector<std::int32_t>(12, 36));
    EXPECT_EQ(AppFolder, QStringLiteral("/srv/demo/"));
    EXPECT_EQ(ProductMemberId, QStringLiteral("QVA0000X0000"));

    // Other numbers are laid ready, so an identifier made a second time would begin with 555 and
    // be noticed.
    random.Ints = {5, 5, 5};
    InitCommonDefs({QStringLiteral("agent")});
    EXPECT_EQ(InstallationId, QStringLiteral("123AZ09BCDEF")) << "read back from the store";

    // A store that cannot be written: the identifier made serves this run.
    qputenv("QUORVINA_REGISTRY_DIR", "/proc/no-such-folder");
    // Nothing can be created below /proc, so storing fails. The call must still return the new
    // identifier, here twelve draws of 7.
    random.Ints = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(LoadOrCreateInstallationId(), QStringLiteral("777777777777"));
    InstallationId = QStringLiteral("000000000000");
}

TEST(SettingsColours, TextsOfTheClassLibrary)
{
    // The value returned for a text that is no colour. It differs from every colour expected
    // below, so a refusal cannot be mistaken for a parsed value.
    constexpr TColor kCurrent = 0x00336699;
    struct Case {
        const char *Text;
        TColor Colour;
    };
    // Names ignore case and outer spaces but must match whole. Numbers may be hexadecimal after $
    // or 0x, or decimal, and have to fit 32 bits: -16777201 wraps to 0xFF00000F, 4294967295 is the
    // largest accepted and 4294967296 is one too many. Digits of other scripts are refused. Blue
    // is the high byte of the three, which is why clNavy is 0x800000.
    const std::vector<Case> cases = {
        {"clBtnFace", 0xFF00000F},  {"clBlack", 0x000000},      {"CLWHITE", 0xFFFFFF},     {" clNavy ", 0x800000},
        {"clDesktop", 0xFF000001},  {"clNone", 0x1FFFFFFF},     {"$00FF0000", 0xFF0000},   {"$ff00000f", 0xFF00000F},
        {"0x0000FF", 0x0000FF},     {"255", 0x0000FF},          {"-16777201", 0xFF00000F}, {"+16", 16},
        {"4294967295", 0xFFFFFFFF}, {"nonsense", kCurrent},     {"", kCurrent},            {"$", kCurrent},
        {"12a", kCurrent},          {"4294967296", kCurrent},   {"$1FFFFFFFF", kCurrent},  {"3.5", kCurrent},
        {"clBtnFaces", kCurrent},   {"٣", kCurrent},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringToColor(QString::fromUtf8(c.Text), kCurrent), c.Colour) << '"' << c.Text << '"';

    EXPECT_EQ(ColorToString(0xFF00000F), QStringLiteral("clBtnFace"));
    EXPECT_EQ(ColorToString(0xC0C0C0), QStringLiteral("clSilver")) << "the first name of a shared value";
    // clDesktop has this value too, so a text read as clDesktop is written back as clBackground:
    // the colour survives, the spelling may not.
    EXPECT_EQ(ColorToString(0xFF000001), QStringLiteral("clBackground"));
    // A colour without a name is written as $ and eight hexadecimal digits, a form StringToColor
    // accepts.
    EXPECT_EQ(ColorToString(0x00C08040), QStringLiteral("$00C08040"));
    EXPECT_EQ(ColorToString(0xFF0000FF), QStringLiteral("$FF0000FF"));
    // The fallback 1 is none of these colours, so a text that could not be read back would show up
    // as a difference.
    for (const TColor colour : {TColor(0), TColor(0x123456), TColor(0xFF000018), TColor(0x80000001)})
        EXPECT_EQ(StringToColor(ColorToString(colour), 1), colour) << ColorToString(colour).toStdString();
}

TEST(SettingsRegistry, ColoursAndOddRowStrengthsKeepTheCurrentValue)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    const TSettingInfo &fill = *FindSetting(QStringLiteral("DecorFillColor"));
    const TSettingInfo &font = *FindSetting(QStringLiteral("DecorFontColor"));
    const TSettingInfo &odd = *FindSetting(QStringLiteral("OddGridColorDelta"));
    TAppSettings s;
    // Values unlike the built-in defaults, so that keeping the current value can be told from
    // falling back to the default.
    s.DecorFillColor = 0x00112233;
    s.DecorFontColor = 0x00445566;
    s.OddGridColorDeltas = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    WriteOptionString(QStringLiteral("DecorFillColor"), QStringLiteral("clSkyBlue"));
    WriteOptionString(QStringLiteral("DecorFontColor"), QStringLiteral("nonsense"));
    WriteOptionString(QStringLiteral("OddGridColorDelta"), QStringLiteral("40;x"));
    for (const TSettingInfo *info : {&fill, &font, &odd})
        ReadSettingFromRegistry(OptionsRegistry.get(), *info, s);
    EXPECT_EQ(s.DecorFillColor, 0xF0CAA6u);
    EXPECT_EQ(s.DecorFontColor, 0x00445566u) << "a text that is no colour keeps the colour";
    // Each position is judged alone: 40 replaces the first, "x" is no number and keeps the 2, and
    // the ten positions missing from the text keep 3 to 12.
    EXPECT_EQ(s.OddGridColorDeltas, (std::array<std::int32_t, 12>{40, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // The text is rebuilt from the numbers after the read, so the broken "40;x" is gone and the
    // next write stores all twelve.
    EXPECT_EQ(s.OddGridColorDelta, QStringLiteral("40;2;3;4;5;6;7;8;9;10;11;12"));

    WriteSettingToRegistry(OptionsRegistry.get(), fill, s);
    WriteSettingToRegistry(OptionsRegistry.get(), odd, s);
    EXPECT_EQ(ReadOptionString(QStringLiteral("DecorFillColor"), QString()), QStringLiteral("clSkyBlue"));
    EXPECT_EQ(ReadOptionString(QStringLiteral("OddGridColorDelta"), QString()), QStringLiteral("40;2;3;4;5;6;7;8;9;10;11;12"));
    CloseOptionsKey();
}

// While a TSettingsReadScope exists, a value of the wrong type yields the default and its name is
// noted, so one bad value does not stop a whole load. Outside a scope the same read throws.
TEST(SettingsRegistry, ReadScopeGivesTheDefaultForAWrongTypeAndNotesIt)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    WriteOptionString(QStringLiteral("MRUCount"), QStringLiteral("ten"));
    WriteOptionInteger(QStringLiteral("FontName"), 5);
    WriteOptionString(QStringLiteral("Ratio"), QStringLiteral("x"));
    // Three bytes cannot hold a double, so this value has a suitable kind but the wrong size.
    OptionsRegistry->WriteBinaryData(QStringLiteral("Short"), QByteArray("abc"));
    WriteOptionInteger(QStringLiteral("Good"), 4);

    EXPECT_THROW(ReadOptionInteger(QStringLiteral("MRUCount"), 10), ERegistryException) << "outside a load";
    {
        // The scope works through its lifetime: the braces around it decide when reads stop
        // throwing and when they start again.
        TSettingsReadScope scope;
        EXPECT_EQ(ReadOptionInteger(QStringLiteral("MRUCount"), 10), 10);
        EXPECT_EQ(ReadOptionString(QStringLiteral("FontName"), QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
        EXPECT_EQ(ReadOptionFloat(QStringLiteral("Ratio"), 0.25), 0.25);
        EXPECT_EQ(ReadOptionFloat(QStringLiteral("Short"), 0.5), 0.5) << "a binary value of the wrong size";
        // MRUCount holds text, so the flag falls back to its default. The name is already noted,
        // and the comparison ignores case, so the list below has it once, in its first spelling.
        EXPECT_TRUE(ReadOptionBool(QStringLiteral("mrucount"), true)); // noted once
        EXPECT_EQ(ReadOptionInteger(QStringLiteral("Good"), 0), 4);
        {
            // A nested scope keeps its own list: it notes MRUCount although the outer one already
            // has it.
            TSettingsReadScope inner;
            EXPECT_EQ(ReadOptionInteger(QStringLiteral("MRUCount"), 3), 3);
            EXPECT_EQ(inner.WrongTypeNames(), QStringList{QStringLiteral("MRUCount")});
        }
        // Names stand in the order they were first met, and Good is absent because it was read
        // normally.
        EXPECT_EQ(scope.WrongTypeNames(), (QStringList{QStringLiteral("MRUCount"), QStringLiteral("FontName"),
                                                       QStringLiteral("Ratio"), QStringLiteral("Short")}));
        EXPECT_TRUE(WrongTypeSettingsMessage(scope.WrongTypeNames()).endsWith(QStringLiteral("\rMRUCount, FontName, Ratio, Short")));
    }
    EXPECT_THROW(ReadOptionString(QStringLiteral("FontName"), QString()), ERegistryException) << "after the load";
    CloseOptionsKey();
}

TEST(SettingsRegistry, UnchangedPasswordKeepsItsSealedForm)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    const QString name = QStringLiteral("EMail_SMTPPassword");
    RegWriteProtected(OptionsRegistry.get(), name, QStringLiteral("пароль"));
    // Reads the raw sealed text, so the check after the second write compares what is stored and
    // not the password it opens to.
    const QString sealed = ReadOptionString(name, QString());
    ASSERT_TRUE(sealed.startsWith(kProtectedMarker));
    RegWriteProtected(OptionsRegistry.get(), name, QStringLiteral("пароль"));
    EXPECT_EQ(ReadOptionString(name, QString()), sealed);

    RegWriteProtected(OptionsRegistry.get(), name, QStringLiteral("другой"));
    EXPECT_NE(ReadOptionString(name, QString()), sealed);
    EXPECT_EQ(UnprotectSecret(ReadOptionString(name, QString())), QStringLiteral("другой"));

    // The plain legacy form of the same password is sealed.
    WriteOptionString(name, QStringLiteral("другой"));
    // Comparing passwords is not enough to skip a write: the stored text already equals the
    // password but is unsealed, so it has to be replaced.
    RegWriteProtected(OptionsRegistry.get(), name, QStringLiteral("другой"));
    EXPECT_TRUE(IsProtectedSecret(ReadOptionString(name, QString())));
    RegWriteProtected(OptionsRegistry.get(), name, QString());
    // The fallback "x" would come back if the value were missing, so this shows that an empty
    // password is stored as an empty text, neither sealed nor deleted.
    EXPECT_EQ(ReadOptionString(name, QStringLiteral("x")), QString());
    CloseOptionsKey();
}

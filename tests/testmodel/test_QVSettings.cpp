// The settings load and save: every setting, in every storage mode, with the global
// score system, the action flags, the user groups, the installed reports and the centre
// list; wrong-type values, lost passwords, damaged stores and lists, the random theme.

#include <gtest/gtest.h>

#include "foundation/NVIdentifiers.h"
#include "foundation/NVTestPoints.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonValues.h"
#include "foundation/UPeople.h"
#include "foundation/USettings.h"
#include "foundation/UdmDB.h"
#include "platform/NVProtectedSecret.h"
#include "platform/NVRegistry.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVSettings.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

using TextField = std::function<QString &(TAppSettings &)>;

// Keeps the order of the settings table, so callers that compare with the names in a key must sort
// the result first.
QStringList SavedNames(TSettingPlace place)
{
    QStringList names;
    for (const TSettingInfo &info : SettingsTable())
        if (info.Place == place && info.Saved)
            names.append(info.Name);
    return names;
}

// Ignores letter case to match the order in which ValuesOf returns the names; a case-sensitive
// sort would put capitals first and fail the list comparisons. The list is taken by value, so the
// caller's own stays unsorted.
QStringList Sorted(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Whether the setting holds the same value in both.
bool SameSetting(const TSettingInfo &info, TAppSettings &a, TAppSettings &b)
{
    // The strengths are an array of twelve numbers, so they are compared as a whole here and not
    // through the accessor in info.Field.
    if (info.Name == QLatin1String("OddGridColorDelta"))
        return a.OddGridColorDeltas == b.OddGridColorDeltas;
    return std::visit([&](const auto &field) { return field(a) == field(b); }, info.Field);
}

// Every setting of the given places changed to a value of its own type that differs from
// its default (DecorTheme to another valid theme).
void ChangeSettings(TAppSettings &s, std::initializer_list<TSettingPlace> places, const QString &mark)
{
    // Changes are relative to what s holds now. Numbers move by one, while Booleans and colours
    // flip, so a second call would turn those back. The result differs from the defaults only if s
    // starts at them.
    for (const TSettingInfo &info : SettingsTable()) {
        if (std::find(places.begin(), places.end(), info.Place) == places.end())
            continue;
        if (info.Name == QLatin1String("OddGridColorDelta")) {
            for (std::int32_t &entry : s.OddGridColorDeltas)
                entry += 1;
            continue;
        }
        std::visit(
            [&](const auto &field) {
                // Some accessors return a plain value, not a reference. Such a setting cannot be
                // assigned through its accessor, so it is passed over and keeps what it had.
                if constexpr (std::is_reference_v<decltype(field(s))>) {
                    auto &v = field(s);
                    using V = std::decay_t<decltype(v)>;
                    // The branch is chosen at compile time for each field type, since the
                    // assignments would not compile for the others. The colour mask changes all
                    // three low bytes and leaves the top one. Texts carry the setting's own name,
                    // so two settings read into each other's place would show.
                    if constexpr (std::is_same_v<V, bool>)
                        v = !v;
                    else if constexpr (std::is_same_v<V, std::int32_t>)
                        v = info.Name == QLatin1String("DecorTheme") ? 7 : v + 1;
                    else if constexpr (std::is_same_v<V, TColor>)
                        v = v ^ 0x00010203;
                    else
                        v = mark + QLatin1Char(' ') + info.Name;
                }
            },
            info.Field);
    }
}

// The names and types the key holds; empty when it is missing.
QStringList ValuesOf(const QString &key)
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.GetValueNames() : QStringList();
}

// The type is checked before reading, so an empty result can mean a missing key, a value of
// another type or a stored empty text. Tests that need to tell these apart must look at the value
// names as well.
QString StoredString(const QString &key, const QString &name)
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) && reg.GetDataType(name) == TRegDataType::String ? reg.ReadString(name) : QString();
}

// The agent's state that a load fills, back to the start of a run.
void ResetRunState()
{
    // Tests call this between a save and a second load, so that what they then find in memory must
    // have come from the store. The score system's outcome list is cleared on its own after
    // SetDefaults, and the two user group lists are emptied together because they are parallel.
    ResetSettingsToDefaults();
    GlobalScoreSystem.SetDefaults();
    GlobalScoreSystem.pa_AnalyseItems.Clear();
    InstalledReports.Clear();
    WebCenters.Clear();
    UserGroupList.Clear();
    UserGroupIdList.clear();
}

// Counts the test points passed while it lives.
class TPointCounter {
public:
    TPointCounter()
    {
        // The map is static and outlives each counter, so the counts of an earlier one have to go
        // before the hook is set.
        Points().clear();
        SetTestPointHook([](const char *point) { ++Points()[point]; });
    }
    ~TPointCounter() { SetTestPointHook(nullptr); }
    // A point that was never passed reads as 0, because looking it up in the map adds an entry
    // with that count.
    int operator[](const char *point) const { return Points()[point]; }

private:
    // The hook captures nothing and so has no object to write to; the counts live in a function
    // static that it can reach. Two counters alive together would therefore share them.
    static std::map<std::string, int> &Points()
    {
        static std::map<std::string, int> points;
        return points;
    }
};

// The members exist before SetUp and until after TearDown, so the temporary store and folder
// outlast each load and save of a test, as well as the clean-up.
class SettingsFixture : public ::testing::Test {
protected:
    TTempRegistry store;
    QTemporaryDir app;
    TUiHooksRecorder hooks;
    TScriptedRandom random;
    QString savedFolder;

    void SetUp() override
    {
        savedFolder = AppFolder;
        AppFolder = app.path() + QLatin1Char('/');
        ResetRunState();
    }
    // The options key is closed and its registry object replaced first, so no open key passes to
    // the next test. AppFolder is restored last, while the temporary folder still exists.
    void TearDown() override
    {
        CloseOptionsKey();
        OptionsRegistry = std::make_unique<TRegistry>();
        ResetRunState();
        AppFolder = savedFolder;
    }

    // Writes values straight into a key of the store.
    void Put(const QString &key, const std::function<void(TRegistry &)> &write)
    {
        TRegistry reg;
        // A failed assertion here leaves only this helper, not the test that called it. The second
        // argument lets the key be created, which the first write into an empty store needs.
        ASSERT_TRUE(reg.OpenKey(key, true));
        write(reg);
    }
    QString ListPath() const { return WebCentersListPath(); }
};

// ---- mode 0: the registry

class SettingsRegistryMode : public SettingsFixture {};

TEST_F(SettingsRegistryMode, EmptyStoreLoadsEveryDefaultAndMakesOnlyTheOptionsKey)
{
    // Everything is moved off its default beforehand; otherwise a load that did nothing would
    // pass. The colours and the strengths are put back below, because a missing value leaves them
    // as they are.
    ChangeSettings(AppSettings, {TSettingPlace::Secondary, TSettingPlace::Options, TSettingPlace::StorageDependent}, QStringLiteral("old"));
    AppSettings.DecorFillColor = 0xFF00000F; // the colours keep their current value when missing
    AppSettings.DecorFontColor = 0;
    AppSettings.OddGridColorDeltas = TAppSettings{}.OddGridColorDeltas;
    GlobalScoreSystem.pa_PassLevel = 1;

    EXPECT_TRUE(LoadSettings());
    TAppSettings defaults;
    for (const TSettingInfo &info : SettingsTable())
        EXPECT_TRUE(SameSetting(info, AppSettings, defaults)) << info.Name.toStdString();
    EXPECT_FALSE(AppSettings.DecorThemeRandom);
    EXPECT_EQ(GlobalScoreSystem.pa_PassLevel, 70);
    EXPECT_EQ(InstalledReports.Count(), 0);
    EXPECT_EQ(WebCenters.Count(), 0);
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
    // Each busy cursor that is shown must be taken away again, so both counts have to agree
    // whatever the load does.
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));

    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(OptionsKeyPath()));
    EXPECT_FALSE(reg.KeyExists(SecondaryKeyPath()));
    EXPECT_TRUE(ValuesOf(OptionsKeyPath()).isEmpty()) << "a load wrote a value";
    EXPECT_FALSE(QFileInfo::exists(ListPath()));
}

TEST_F(SettingsRegistryMode, LoadSaveLoadRoundTripsEverySavedSettingAndWritesNoOther)
{
    ASSERT_TRUE(LoadSettings());
    ChangeSettings(AppSettings, {TSettingPlace::Secondary, TSettingPlace::Options, TSettingPlace::StorageDependent}, QStringLiteral("изм"));
    // The copy is taken before saving, so a change that the save itself made to the variables
    // would show up in the final comparison.
    TAppSettings changed = AppSettings;
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);

    // The comparison covers the full list of names in order, so it fails both for a saved setting
    // that is missing and for a value that should not be there.
    EXPECT_EQ(ValuesOf(SecondaryKeyPath()), Sorted(SavedNames(TSettingPlace::Secondary)));
    EXPECT_EQ(ValuesOf(OptionsKeyPath()), Sorted(SavedNames(TSettingPlace::Options)))
        << "a setting that is not saved, or a storage-dependent one, was written";
    EXPECT_TRUE(IsProtectedSecret(StoredString(SecondaryKeyPath(), QStringLiteral("Cond2Value"))));
    EXPECT_TRUE(IsProtectedSecret(StoredString(OptionsKeyPath(), QStringLiteral("EMail_SMTPPassword"))));
    EXPECT_TRUE(QFileInfo::exists(ListPath()));

    ResetRunState();
    ASSERT_TRUE(LoadSettings());
    TAppSettings defaults;
    for (const TSettingInfo &info : SettingsTable()) {
        // In this mode the storage-dependent group is changed in memory but not written by the
        // save, so after the reset and reload it must show defaults, just like settings not marked
        // as saved.
        const bool saved = info.Saved && info.Place != TSettingPlace::StorageDependent;
        EXPECT_TRUE(SameSetting(info, AppSettings, saved ? changed : defaults)) << info.Name.toStdString();
    }
}

TEST_F(SettingsRegistryMode, SaveReplacesTheStoreOnceAndAnUnchangedSaveNotAtAll)
{
    ASSERT_TRUE(LoadSettings());
    ChangeSettings(AppSettings, {TSettingPlace::Secondary, TSettingPlace::Options}, QStringLiteral("изм"));
    {
        TPointCounter points;
        ASSERT_TRUE(SaveSettings());
        // Values changed under two keys, yet the store file is replaced once: the save gathers its
        // writes and does not replace the file for each key or value.
        EXPECT_EQ(points["registry-before-replace"], 1);
        EXPECT_EQ(points["registry-after-replace"], 1);
        EXPECT_EQ(points["centers-after-replace"], 1);
    }
    const QByteArray stored = ReadFileBytes(RegistryStoreFile());
    {
        // The first counter has to be gone by now, which is why each sits in its own block. Its
        // destructor removes the hook, and would silence this one if it ran later.
        TPointCounter points;
        ASSERT_TRUE(SaveSettings()); // the passwords keep their sealed forms
        EXPECT_EQ(points["registry-after-replace"], 0);
        EXPECT_EQ(ReadFileBytes(RegistryStoreFile()), stored);
    }
}

TEST_F(SettingsRegistryMode, WrongTypeValuesLoadAsTheirDefaultsWithOneWarning)
{
    // Values other than the defaults are set here because colours and strengths fall back to what
    // is in memory. With defaults in place, the test could not tell the two rules apart.
    AppSettings.DecorFillColor = 0x00123456;
    const std::array<std::int32_t, 12> strengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    AppSettings.OddGridColorDeltas = strengths;
    Put(SecondaryKeyPath(), [](TRegistry &r) {
        r.WriteString(QStringLiteral("UseNow2"), QStringLiteral("yes"));
        r.WriteString(QStringLiteral("Cond2Value"), XorScramble(QStringLiteral("p")));
    });
    Put(OptionsKeyPath(), [](TRegistry &r) {
        // Texts are not converted to numbers: "ten" and also "9" below count as wrong types, so
        // ResendEMailCount becomes 3 and not 9. Colours are the reverse case, stored as text, so
        // the integer 255 is refused. The negative float for pa_TipUsingPoints has the right type
        // and is kept.
        r.WriteString(QStringLiteral("MRUCount"), QStringLiteral("ten"));
        r.WriteInteger(QStringLiteral("DecorFillColor"), 255);
        r.WriteInteger(QStringLiteral("OddGridColorDelta"), 5);
        r.WriteString(QStringLiteral("FontName"), QStringLiteral("Arial"));
        r.WriteInteger(QStringLiteral("InstalledReports_ItemCount"), 1);
        r.WriteString(QStringLiteral("InstalledReports_ReportItem1_FileName"), QStringLiteral("a.frf"));
        r.WriteString(QStringLiteral("InstalledReports_ReportItem1_AppModeID"), QStringLiteral("two"));
        r.WriteString(QStringLiteral("pa_PassLevel"), QStringLiteral("half"));
        r.WriteFloat(QStringLiteral("pa_TipUsingPoints"), -2);
        r.WriteString(QStringLiteral("ResendEMailCount"), QStringLiteral("9"));
        r.WriteInteger(QStringLiteral("TestSessionView"), 2);
    });

    EXPECT_TRUE(LoadSettings());
    EXPECT_FALSE(AppSettings.UseNow2);
    EXPECT_EQ(AppSettings.Cond2Value, QStringLiteral("p"));
    EXPECT_EQ(AppSettings.MRUCount, 10);
    EXPECT_EQ(AppSettings.DecorFillColor, 0x00123456u) << "a colour's default is its current value";
    EXPECT_EQ(AppSettings.OddGridColorDeltas, strengths);
    EXPECT_EQ(AppSettings.FontName, QStringLiteral("Arial"));
    // One bad field does not drop the whole report: the file name is kept and only AppModeID falls
    // back to 0.
    ASSERT_EQ(InstalledReports.Count(), 1);
    EXPECT_EQ(InstalledReports.Items(0)->FileName, QStringLiteral("a.frf"));
    EXPECT_EQ(InstalledReports.Items(0)->AppModeID, 0);
    EXPECT_EQ(GlobalScoreSystem.pa_PassLevel, 70);
    EXPECT_EQ(GlobalScoreSystem.pa_TipUsingPoints, -2.0);
    EXPECT_EQ(AppSettings.ResendEMailCount, 3);
    EXPECT_EQ(AppSettings.TestSessionView, 2);
    // All seven names come in one message, in the order they are read: the secondary key, then the
    // options key, with the score system and the storage-dependent settings at the end. A change
    // in the order of reading changes this text.
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
              QStringList{WrongTypeSettingsMessage({QStringLiteral("UseNow2"), QStringLiteral("MRUCount"), QStringLiteral("DecorFillColor"),
                                                    QStringLiteral("OddGridColorDelta"), QStringLiteral("InstalledReports_ReportItem1_AppModeID"),
                                                    QStringLiteral("pa_PassLevel"), QStringLiteral("ResendEMailCount")})});
}

TEST_F(SettingsRegistryMode, DamagedStoreLeavesTheVariablesAndTheFileAsTheyWere)
{
    Put(OptionsKeyPath(), [](TRegistry &r) { r.WriteString(QStringLiteral("FontName"), QStringLiteral("Arial")); });
    // This is well-formed JSON with a number where a key's contents belong, so the store has to be
    // refused for its structure and not for its syntax.
    const QByteArray damaged = "{\"format\":1,\"keys\":{\"SOFTWARE\":7}}";
    WriteFileBytes(RegistryStoreFile(), damaged);
    ChangeSettings(AppSettings, {TSettingPlace::Secondary, TSettingPlace::Options, TSettingPlace::StorageDependent}, QStringLiteral("prev"));
    TAppSettings before = AppSettings;

    EXPECT_TRUE(LoadSettings());
    for (const TSettingInfo &info : SettingsTable())
        EXPECT_TRUE(SameSetting(info, AppSettings, before)) << info.Name.toStdString();
    ASSERT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning"))[0].startsWith(
        QStringLiteral("Файл настроек %1 не прочитан").arg(RegistryStoreFile())));

    hooks.Events.clear();
    // The load went on with the values in memory, but the save must fail: writing over a store
    // that could not be read would destroy whatever can still be recovered from it.
    EXPECT_FALSE(SaveSettings());
    ASSERT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    // The message made with an empty reason serves as the prefix, so the check does not depend on
    // the wording of the reason that follows.
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning"))[0].startsWith(SettingsNotSavedMessage(QString())));
    EXPECT_EQ(ReadFileBytes(RegistryStoreFile()), damaged);
}

TEST_F(SettingsRegistryMode, LegacyPasswordsLoadAndTheNextSaveProtectsBoth)
{
    // The two passwords have different old forms: Cond2Value is scrambled and the mail password is
    // plain text. Both must load as they are, and the next save turns both into the protected
    // form.
    Put(SecondaryKeyPath(), [](TRegistry &r) { r.WriteString(QStringLiteral("Cond2Value"), XorScramble(QStringLiteral("секрет"))); });
    Put(OptionsKeyPath(), [](TRegistry &r) { r.WriteString(QStringLiteral("EMail_SMTPPassword"), QStringLiteral("plain-pass")); });
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.Cond2Value, QStringLiteral("секрет"));
    EXPECT_EQ(AppSettings.EMail_SMTPPassword, QStringLiteral("plain-pass"));

    ASSERT_TRUE(SaveSettings());
    const QString cond2 = StoredString(SecondaryKeyPath(), QStringLiteral("Cond2Value"));
    const QString smtp = StoredString(OptionsKeyPath(), QStringLiteral("EMail_SMTPPassword"));
    EXPECT_TRUE(IsProtectedSecret(cond2));
    EXPECT_TRUE(IsProtectedSecret(smtp));
    EXPECT_EQ(UnprotectSecret(cond2), QStringLiteral("секрет"));
    EXPECT_EQ(UnprotectSecret(smtp), QStringLiteral("plain-pass"));

    // Saved again unchanged: the sealed forms stay as they are.
    ResetRunState();
    // Memory was reset, so the passwords come from the protected texts this time. Equal stored
    // texts afterwards show that the save does not seal an unchanged password anew.
    ASSERT_TRUE(LoadSettings());
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(StoredString(SecondaryKeyPath(), QStringLiteral("Cond2Value")), cond2);
    EXPECT_EQ(StoredString(OptionsKeyPath(), QStringLiteral("EMail_SMTPPassword")), smtp);
}

TEST_F(SettingsRegistryMode, PasswordsThatCannotBeOpenedSurviveASaveUntilANewOneIsSet)
{
    AppSettings.Cond2Value = QStringLiteral("первый");
    AppSettings.EMail_SMTPPassword = QStringLiteral("smtp-1");
    ASSERT_TRUE(SaveSettings());
    const QString cond2 = StoredString(SecondaryKeyPath(), QStringLiteral("Cond2Value"));
    const QString smtp = StoredString(OptionsKeyPath(), QStringLiteral("EMail_SMTPPassword"));

    // The key file is gone (another machine, a restored profile): a new key is made.
    ASSERT_TRUE(QFile::remove(store.Folder() + QStringLiteral("/secret.key")));
    // The result is dropped; the call matters for the new key file it leaves. The stored texts
    // were sealed with the old key and can no longer be opened.
    ProtectSecret(QStringLiteral("makes a new key"));
    ResetRunState();
    hooks.Events.clear();
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(AppSettings.Cond2Value.isEmpty());
    EXPECT_TRUE(AppSettings.EMail_SMTPPassword.isEmpty());
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{ProtectedSecretsLostMessage()}) << "shown once for both";

    // Both passwords are empty in memory because they could not be opened, not because the user
    // cleared them. The save must keep the sealed texts, which can be opened again if the old key
    // file comes back.
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(StoredString(SecondaryKeyPath(), QStringLiteral("Cond2Value")), cond2) << "an empty password replaced the stored one";
    EXPECT_EQ(StoredString(OptionsKeyPath(), QStringLiteral("EMail_SMTPPassword")), smtp);

    // Setting one password replaces only its own stored text; the other still cannot be opened and
    // stays as it was.
    AppSettings.EMail_SMTPPassword = QStringLiteral("smtp-2");
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(UnprotectSecret(StoredString(OptionsKeyPath(), QStringLiteral("EMail_SMTPPassword"))), QStringLiteral("smtp-2"));
    EXPECT_EQ(StoredString(SecondaryKeyPath(), QStringLiteral("Cond2Value")), cond2);
}

TEST_F(SettingsRegistryMode, RandomThemeIsDrawnSavedAsZeroAndDrawnAgain)
{
    Put(OptionsKeyPath(), [](TRegistry &r) { r.WriteInteger(QStringLiteral("DecorTheme"), 0); });
    // The draws run from 0 to 11 and one is added, giving themes 1 to 12: the 4 becomes theme 5 at
    // the load, and the 9 becomes theme 10 at the save.
    random.Ints = {4, 9};
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.DecorTheme, 5);
    EXPECT_TRUE(AppSettings.DecorThemeRandom);
    EXPECT_EQ(random.Ranges, std::vector<std::int32_t>{12});

    ASSERT_TRUE(SaveSettings());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(OptionsKeyPath()));
    // The stored value has to stay 0. Saving the drawn theme would fix it for later runs and end
    // the random choice.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("DecorTheme")), 0);
    EXPECT_EQ(AppSettings.DecorTheme, 10) << "a new theme for the rest of the run";
    EXPECT_TRUE(AppSettings.DecorThemeRandom);

    // A chosen theme is saved as it is.
    AppSettings.DecorThemeRandom = false;
    AppSettings.DecorTheme = 12;
    ASSERT_TRUE(SaveSettings());
    // The reader was opened before this save and still returns the new value, so it does not hold
    // a copy of the old contents.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("DecorTheme")), 12);
}

TEST_F(SettingsRegistryMode, StoredThemesOutsideTheRangeLoadAsTheBuiltInTheme)
{
    // Both ends of the range are tried: 1 and 12 are kept, while -1, 13 and 40 become 3. Zero is
    // left out because it asks for a random theme, and the last check shows that no bad value
    // leads to a draw.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{40, 3}, {-1, 3}, {13, 3}, {12, 12}, {1, 1}};
    for (const auto &[stored, loaded] : cases) {
        SCOPED_TRACE(stored);
        Put(OptionsKeyPath(), [stored](TRegistry &r) { r.WriteInteger(QStringLiteral("DecorTheme"), stored); });
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(AppSettings.DecorTheme, loaded);
        EXPECT_FALSE(AppSettings.DecorThemeRandom);
    }
    EXPECT_TRUE(random.Ranges.empty());
}

TEST_F(SettingsRegistryMode, OddRowStrengthsChangeOnlyTheEntriesGiven)
{
    const std::array<std::int32_t, 12> current = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // In the second text the x holds its position, so entry 2 keeps its value, but the empty piece
    // takes none: 30 goes to entry 3 and 40 to entry 4. In the third text the thirteenth number
    // has no entry and is dropped.
    const std::vector<std::pair<const char *, std::array<std::int32_t, 12>>> cases = {
        {"10;20", {10, 20, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"10;x;30;;40", {10, 2, 30, 40, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"1;1;1;1;1;1;1;1;1;1;1;1;99", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"", current},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        AppSettings.OddGridColorDeltas = current;
        Put(OptionsKeyPath(), [&](TRegistry &r) { r.WriteString(QStringLiteral("OddGridColorDelta"), QString::fromLatin1(text)); });
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(AppSettings.OddGridColorDeltas, expected);
    }
}

TEST_F(SettingsRegistryMode, ColourTextsBecomeColoursAndNonsenseKeepsTheCurrentOne)
{
    constexpr TColor kCurrent = 0x00ABCDEF;
    // Names, hexadecimal with a dollar sign and plain decimal are all accepted: "$00FF0000" gives
    // FF0000 and "255" gives 0000FF. A text that fits none of these keeps the colour in memory.
    const std::vector<std::pair<const char *, TColor>> cases = {
        {"clBtnFace", 0xFF00000F}, {"clBlack", 0x000000}, {"$00FF0000", 0xFF0000}, {"255", 0x0000FF}, {"nonsense", kCurrent},
    };
    for (const auto &[text, colour] : cases) {
        SCOPED_TRACE(text);
        // Set anew for each text; otherwise the last case would keep the colour left by the one
        // before it and prove nothing.
        AppSettings.DecorFillColor = kCurrent;
        AppSettings.DecorFontColor = kCurrent;
        Put(OptionsKeyPath(), [&](TRegistry &r) {
            r.WriteString(QStringLiteral("DecorFillColor"), QString::fromLatin1(text));
            r.WriteString(QStringLiteral("DecorFontColor"), QString::fromLatin1(text));
        });
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(AppSettings.DecorFillColor, colour);
        EXPECT_EQ(AppSettings.DecorFontColor, colour);
    }
}

TEST_F(SettingsRegistryMode, ScoreSystemFlagsReportsAndCentresLoadWithTheSettings)
{
    // The scope is 1 both in memory and, below, in the store, so the 0 expected after the load can
    // come from neither of them.
    AppSettings.edu_SystemSettingsScope = 1;
    Put(OptionsKeyPath(), [](TRegistry &r) {
        r.WriteString(QStringLiteral("VerControl"), QStringLiteral("0")); // read and not acted on
        r.WriteString(QStringLiteral("LS1"), QStringLiteral("Конечно"));
        r.WriteInteger(QStringLiteral("pa_PassLevel"), 55);
        r.WriteInteger(QStringLiteral("pa_AnalyseItems_ItemCount"), 1);
        r.WriteString(QStringLiteral("pa_AnalyseItems_AnalyseItem1_ResultFormulation"), QStringLiteral("Зачет"));
        r.WriteBool(QStringLiteral("Action23Logged"), true);
        r.WriteBool(QStringLiteral("Action50Logged"), true);
        r.WriteInteger(QStringLiteral("edu_SystemSettingsScope"), 1);
        r.WriteInteger(QStringLiteral("InstalledReports_ItemCount"), 2);
        r.WriteString(QStringLiteral("InstalledReports_ReportItem1_FileName"), QStringLiteral("a.frf"));
        r.WriteString(QStringLiteral("InstalledReports_ReportItem2_FileName"), QStringLiteral("b.frf"));
        r.WriteBool(QStringLiteral("InstalledReports_ReportItem2_IsUsed"), false);
    });
    // The centre list has a file of its own. It is written and then cleared from memory, so the
    // entry found after the load must have been read back from that file.
    WebCenters.Add()->Name = QStringLiteral("Центр");
    ASSERT_TRUE(SaveWebCentersList());
    WebCenters.Clear();

    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.VerControl, QStringLiteral("0"));
    EXPECT_EQ(AppSettings.LS[0], QStringLiteral("Конечно"));
    EXPECT_EQ(AppSettings.edu_SystemSettingsScope, 0) << "the scope is 0 in storage mode 0";
    EXPECT_EQ(GlobalScoreSystem.pa_PassLevel, 55);
    ASSERT_EQ(GlobalScoreSystem.pa_AnalyseItems.Count(), 1);
    EXPECT_EQ(GlobalScoreSystem.pa_AnalyseItems.Items(0)->ResultFormulation, QStringLiteral("Зачет"));
    // Action numbers start at 1 and the array at 0, so action 23 is entry 22. All fifty are
    // checked, to catch a flag that lands on a neighbour.
    for (int n = 1; n <= 50; ++n)
        EXPECT_EQ(AppSettings.ActionLogged[size_t(n - 1)], n == 23 || n == 50) << "action " << n;
    ASSERT_EQ(InstalledReports.Count(), 2);
    EXPECT_EQ(InstalledReports.Items(1)->FileName, QStringLiteral("b.frf"));
    EXPECT_FALSE(InstalledReports.Items(1)->IsUsed);
    ASSERT_EQ(WebCenters.Count(), 1);
    EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("Центр"));
}

TEST_F(SettingsRegistryMode, StorageModeAboveTwoReadsNeitherVariant)
{
    Put(OptionsKeyPath(), [](TRegistry &r) {
        r.WriteInteger(QStringLiteral("ResendEMailCount"), 9);
        r.WriteInteger(QStringLiteral("pa_PassLevel"), 55);
        r.WriteString(QStringLiteral("FontName"), QStringLiteral("Arial"));
    });
    StorageMode = 3;
    // The three possible sources have different values: 9 in the store, 3 as the default and 5 in
    // memory. The 5 that remains shows that this mode neither reads the setting nor resets it.
    AppSettings.ResendEMailCount = 5;
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.ResendEMailCount, 5);
    EXPECT_EQ(GlobalScoreSystem.pa_PassLevel, 70);
    EXPECT_EQ(AppSettings.FontName, QStringLiteral("Arial")) << "the registry groups are read in every mode";
}

// ---- the centre list

class SettingsCentreList : public SettingsFixture {};

TEST_F(SettingsCentreList, DamagedListIsCopiedAsideReportedOnceAndRewrittenByTheSave)
{
    WebCenters.Add()->Name = QStringLiteral("Первый");
    ASSERT_TRUE(SaveWebCentersList());
    QByteArray bytes = ReadFileBytes(ListPath());
    // A third of the file goes, so what is left still begins like a real list and the damage shows
    // only while reading.
    bytes.chop(bytes.size() / 3); // cut: the enciphered section ends early
    WriteFileBytes(ListPath(), bytes);
    WebCenters.Clear();
    WebCenters.Add()->Name = QStringLiteral("В памяти");

    EXPECT_TRUE(LoadSettings()) << "the load goes on";
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
              QStringList{QStringLiteral("Invalid file format\r") + QDir::toNativeSeparators(ListPath())});
    EXPECT_EQ(ReadFileBytes(ListPath() + QStringLiteral(".damaged")), bytes);
    ASSERT_EQ(WebCenters.Count(), 1);
    EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("В памяти")) << "the list in memory stays as it was";

    hooks.Events.clear();
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0) << "the same damage is reported once";

    // This save may replace the file because the damaged bytes already lie in the copy beside it.
    // It writes the list held in memory, and the copy must come through the save unchanged.
    ASSERT_TRUE(SaveSettings());
    WebCenters.Clear();
    EXPECT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 1);
    EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("В памяти"));
    EXPECT_EQ(ReadFileBytes(ListPath() + QStringLiteral(".damaged")), bytes);
}

TEST_F(SettingsCentreList, SaveLeavesAListThatHasNotBeenReadAlone)
{
    WebCenters.Add()->Name = QStringLiteral("На диске");
    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray onDisk = ReadFileBytes(ListPath());
    WebCenters.Clear();

    // No load has read the list yet: saving would replace it by an empty one.
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadFileBytes(ListPath()), onDisk);

    // Once a load has read the list, saving is allowed again. The count of 2 shows that the entry
    // from disk was joined by the new one and not replaced.
    ASSERT_TRUE(LoadSettings());
    WebCenters.Add()->Name = QStringLiteral("Добавлен");
    ASSERT_TRUE(SaveSettings());
    WebCenters.Clear();
    ASSERT_TRUE(LoadWebCentersList());
    EXPECT_EQ(WebCenters.Count(), 2);
}

TEST_F(SettingsCentreList, UnreadableListIsReportedAndLeftAlone)
{
    // Permission bits do not stop the superuser from reading, so the failure this test needs would
    // not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    WebCenters.Add()->Name = QStringLiteral("На диске");
    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray onDisk = ReadFileBytes(ListPath());
    ASSERT_TRUE(QFile::setPermissions(ListPath(), QFileDevice::WriteOwner));
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    // Unlike a damaged list, an unreadable one has not been copied aside, so the save must not
    // replace it although the file can be written.
    ASSERT_TRUE(SaveSettings());
    QFile::setPermissions(ListPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFileBytes(ListPath()), onDisk);
}

// ---- modes 1 and 2: the configuration table, on both database kinds

class SettingsDatabaseMode : public SettingsFixture, public ::testing::WithParamInterface<TBackend> {
protected:
    TScratchDatabase scratch;

    void SetUp() override
    {
        // The base part comes first because it sets up AppFolder and resets the settings; the
        // storage mode is set last, when the connection is open.
        SettingsFixture::SetUp();
        QUORVINA_CREATE_SCRATCH_DATABASE(scratch, GetParam(), app.filePath(QStringLiteral("settings.sqlite")),
                                         QStringLiteral("quorvina_settings"));
        ASSERT_TRUE(CreateDataObjects());
        ASSERT_TRUE(OpenConnection(dmDB.DBConnection.get(), scratch.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
        StorageMode = 1;
    }
    void TearDown() override
    {
        // The data objects are freed before the settings are reset and before the scratch database
        // member is destroyed, so no connection is still in use when the database goes.
        FreeDataObjects();
        SettingsFixture::TearDown();
    }

    // A new row with the given columns; its id.
    int Insert(const QString &table, const std::vector<std::pair<QString, QVariant>> &columns)
    {
        TNVDataSet raw(dmDB.DBConnection->Name());
        // No row has the id -1, so the data set opens empty but with the table's columns, and the
        // append then adds the new row. The id is read after the post because the database assigns
        // it.
        raw.OpenWhere(table, QStringLiteral("id"), -1);
        raw.Append();
        for (const auto &[name, value] : columns)
            raw.SetValue(name, value);
        raw.Post();
        return raw.Value(QStringLiteral("id")).toInt();
    }

    // The configuration row, opened as the shell opens it.
    void Configure(const std::vector<std::pair<QString, QVariant>> &columns)
    {
        Insert(ConfigurationTableName, columns);
        // The configuration data set is opened after the insert, since the load reads from it and
        // would otherwise not see the new row.
        ASSERT_TRUE(OpenTable(dmDB.ConfigurationDataSet.get(), ConfigurationTableName));
    }

    // Every storage-dependent column with a value that differs from its default.
    std::vector<std::pair<QString, QVariant>> DistinctRow(const QString &verControl)
    {
        std::vector<std::pair<QString, QVariant>> row = {{QStringLiteral("VerControl"), verControl}};
        TAppSettings distinct;
        ChangeSettings(distinct, {TSettingPlace::StorageDependent}, QStringLiteral("Таблица"));
        for (const TSettingInfo &info : SettingsTable()) {
            // VerControl is left out because the caller's value already stands first in the row; a
            // second entry would overwrite it. Settings without a column have nothing to be stored
            // in.
            if (info.Place != TSettingPlace::StorageDependent || info.Column.isEmpty() || info.Name == QLatin1String("VerControl"))
                continue;
            std::visit(
                [&](const auto &field) {
                    if constexpr (std::is_reference_v<decltype(field(distinct))>) {
                        using V = std::decay_t<decltype(field(distinct))>;
                        // Booleans are written as 1 or 0 and texts unchanged; the remaining types
                        // go in as integers. The column's own name is used because it can differ
                        // from the setting's.
                        if constexpr (std::is_same_v<V, bool>)
                            row.push_back({info.Column, field(distinct) ? 1 : 0});
                        else if constexpr (std::is_same_v<V, QString>)
                            row.push_back({info.Column, field(distinct)});
                        else
                            row.push_back({info.Column, int(field(distinct))});
                    }
                },
                info.Field);
        }
        return row;
    }
};

TEST_P(SettingsDatabaseMode, VersionOtherThanOneGivesTheDefaultsAndEveryActionFlagOff)
{
    for (const std::uint8_t mode : {std::uint8_t(1), std::uint8_t(2)}) {
        SCOPED_TRACE(int(mode));
        StorageMode = mode;
        // The blanks around the version are deliberate: it is trimmed to "0", which is still not
        // 1, so none of the values in the row may be used.
        Configure(DistinctRow(QStringLiteral(" 0 ")));
        Insert(QStringLiteral("ConfigActions"), {{QStringLiteral("ActionID"), 23}, {QStringLiteral("Logged"), 1}});
        Insert(ScoreSystemTableName, {{QStringLiteral("owner_id"), -1}, {QStringLiteral("pa_PassLevel"), 55}});
        ChangeSettings(AppSettings, {TSettingPlace::StorageDependent}, QStringLiteral("прежнее"));
        // All flags start on and the table has a logged row for action 23, so neither memory nor
        // the table can supply the state that the load should leave.
        AppSettings.ActionLogged.fill(true);

        ASSERT_TRUE(LoadSettings());
        TAppSettings defaults;
        for (const TSettingInfo &info : SettingsTable()) {
            if (info.Place == TSettingPlace::StorageDependent && info.Name != QLatin1String("VerControl")) {
                EXPECT_TRUE(SameSetting(info, AppSettings, defaults)) << info.Name.toStdString();
            }
        }
        EXPECT_EQ(AppSettings.VerControl, QStringLiteral("0"));
        EXPECT_EQ(GlobalScoreSystem.pa_PassLevel, 70) << "the score system is not read";
        EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
        // The next mode inserts its own rows, so these must go first; with two configuration rows
        // it would be unclear which one was read. It also leaves the table empty for the last
        // part.
        ASSERT_TRUE(scratch.Exec(QStringLiteral("DELETE FROM Configuration")));
        ASSERT_TRUE(scratch.Exec(QStringLiteral("DELETE FROM ConfigActions")));
        ASSERT_TRUE(scratch.Exec(QStringLiteral("DELETE FROM ScoreSystem")));
    }

    // No row, or no configuration data set at all: no version either.
    ASSERT_TRUE(OpenTable(dmDB.ConfigurationDataSet.get(), ConfigurationTableName));
    AppSettings.ResendEMailCount = 9;
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.VerControl, QString());
    EXPECT_EQ(AppSettings.ResendEMailCount, 3);
}

TEST_P(SettingsDatabaseMode, VersionOneReadsEveryColumnAndTheScopeOnlyInModeTwo)
{
    Configure(DistinctRow(QStringLiteral("1")));
    TAppSettings expected;
    // The mark must be the same text that DistinctRow uses, because it becomes part of each text
    // value compared below.
    ChangeSettings(expected, {TSettingPlace::StorageDependent}, QStringLiteral("Таблица"));
    for (const std::uint8_t mode : {std::uint8_t(1), std::uint8_t(2)}) {
        SCOPED_TRACE(int(mode));
        StorageMode = mode;
        // The 7 is a leftover that must vanish in both modes: mode 2 takes the scope from its
        // column, while mode 1 sets it to 0 although the row holds a value.
        AppSettings.edu_SystemSettingsScope = 7;
        AppSettings.ActionLogged.fill(false);
        ASSERT_TRUE(LoadSettings());
        for (const TSettingInfo &info : SettingsTable()) {
            if (info.Place != TSettingPlace::StorageDependent || info.Column.isEmpty() || info.ColumnOnly
                || info.Name == QLatin1String("VerControl"))
                continue;
            EXPECT_TRUE(SameSetting(info, AppSettings, expected)) << info.Name.toStdString();
        }
        EXPECT_EQ(AppSettings.edu_SystemSettingsScope, mode == 2 ? expected.edu_SystemSettingsScope : 0);
        EXPECT_EQ(AppSettings.AutoRecognizeTestedPersonByAccessAccount, expected.AutoRecognizeTestedPersonByAccessAccount)
            << "read from the column AutoRecognizeTested1";
        EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
    }
}

TEST_P(SettingsDatabaseMode, NullAndMissingColumnsOfTheConfigurationRow)
{
    Configure({{QStringLiteral("VerControl"), QStringLiteral("1")},
               {QStringLiteral("LS1"), QVariant(QMetaType::fromType<QString>())},
               {QStringLiteral("LS2"), QStringLiteral("  Пожалуй  ")},
               {QStringLiteral("UseMiddleNameField"), QVariant(QMetaType::fromType<int>())},
               {QStringLiteral("Testing_Confirm1"), 1},
               {QStringLiteral("ResendEMailCount"), QVariant(QMetaType::fromType<int>())},
               {QStringLiteral("SaveUncompletedSessions"), 1},
               {QStringLiteral("edu_RightAnswerMessage"), QVariant(QMetaType::fromType<QString>())}});
    ChangeSettings(AppSettings, {TSettingPlace::StorageDependent}, QStringLiteral("прежнее"));
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.LS[0], QString()) << "a NULL text is an empty text";
    EXPECT_EQ(AppSettings.LS[1], QStringLiteral("Пожалуй"));
    EXPECT_TRUE(AppSettings.UseMiddleNameField) << "a NULL Boolean is the built-in default";
    EXPECT_TRUE(AppSettings.Testing_Confirm1);
    EXPECT_EQ(AppSettings.ResendEMailCount, 3) << "a NULL integer is the built-in default";
    EXPECT_TRUE(AppSettings.SaveUncompletedSessions);
    EXPECT_EQ(AppSettings.edu_RightAnswerMessage, QString());
    EXPECT_EQ(AppSettings.DefaultUserPID, QString()) << "a column never set is NULL";

    // Columns the row does not have give the built-in defaults.
    dmDB.ConfigurationDataSet->Open(QStringLiteral("SELECT id, VerControl, LS2 FROM Configuration"));
    ChangeSettings(AppSettings, {TSettingPlace::StorageDependent}, QStringLiteral("прежнее"));
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.LS[0], QStringLiteral("Да"));
    EXPECT_EQ(AppSettings.LS[1], QStringLiteral("Пожалуй"));
    EXPECT_EQ(AppSettings.DefaultUserPID, QStringLiteral("0-040521110812-Z9999Z999999"));
    EXPECT_TRUE(AppSettings.UseMiddleNameField);
    EXPECT_FALSE(AppSettings.SaveUncompletedSessions);
}

TEST_P(SettingsDatabaseMode, ScoreSystemActionFlagsAndUserGroups)
{
    Configure({{QStringLiteral("VerControl"), QStringLiteral("1")}});
    // The global score system is the row with owner_id -1, and its outcomes refer to that row's
    // id. The row of owner 4 has another pass level, so reading the wrong one would give 99.
    const int scores = Insert(ScoreSystemTableName, {{QStringLiteral("owner_id"), -1}, {QStringLiteral("pa_PassLevel"), 55}});
    Insert(QStringLiteral("Outcomes"), {{QStringLiteral("owner_id"), scores}, {QStringLiteral("ResultFormulation"), QStringLiteral("Зачет")}});
    Insert(ScoreSystemTableName, {{QStringLiteral("owner_id"), 4}, {QStringLiteral("pa_PassLevel"), 99}});
    const std::vector<std::pair<int, QVariant>> actions = {
        {23, 1}, {5, 0}, {50, 1}, {0, 1}, {51, 1}, {-3, 1}, {12, QVariant(QMetaType::fromType<int>())}};
    for (const auto &[id, logged] : actions)
        Insert(QStringLiteral("ConfigActions"), {{QStringLiteral("ActionID"), id}, {QStringLiteral("Logged"), logged}});
    // The names go in unsorted, so the alphabetical order expected below comes from the load and
    // not from the order of the rows.
    for (const char *name : {"Гамма", "Альфа", "Бета"})
        Insert(UserGroupsTableName, {{QStringLiteral("GroupID"), QStringLiteral("G-") + QString::fromUtf8(name)},
                                     {QStringLiteral("Name"), QString::fromUtf8(name)},
                                     {QStringLiteral("Demo"), 0}});
    AppSettings.ActionLogged.fill(false);
    AppSettings.ActionLogged[6] = true;  // action 7: no row, keeps its flag
    AppSettings.ActionLogged[4] = true;  // action 5: its row says not logged
    AppSettings.ActionLogged[11] = true; // action 12: a NULL flag is the built-in default

    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(GlobalScoreSystem.pa_PassLevel, 55);
    ASSERT_EQ(GlobalScoreSystem.pa_AnalyseItems.Count(), 1);
    EXPECT_EQ(GlobalScoreSystem.pa_AnalyseItems.Items(0)->ResultFormulation, QStringLiteral("Зачет"));
    for (int n = 1; n <= 50; ++n)
        EXPECT_EQ(AppSettings.ActionLogged[size_t(n - 1)], n == 23 || n == 50 || n == 7) << "action " << n;
    EXPECT_EQ(UserGroupList.Names, (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")}));
    EXPECT_EQ(UserGroupIdList, (QStringList{QStringLiteral("G-Альфа"), QStringLiteral("G-Бета"), QStringLiteral("G-Гамма")}));
    // The name list, the identifier list and the attached account objects must agree by index:
    // entry 1 is "Бета" in all three.
    EXPECT_EQ(dynamic_cast<TUserGroupAccount *>(UserGroupList.Object(1))->GroupID, QStringLiteral("G-Бета"));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

TEST_P(SettingsDatabaseMode, PoolExhaustedGivesTheWarningAndFalseWithoutTheCentreList)
{
    Configure({{QStringLiteral("VerControl"), QStringLiteral("1")}, {QStringLiteral("ResendEMailCount"), 8}});
    Insert(QStringLiteral("ConfigActions"), {{QStringLiteral("ActionID"), 23}, {QStringLiteral("Logged"), 1}});
    Insert(UserGroupsTableName, {{QStringLiteral("GroupID"), QStringLiteral("G1")}, {QStringLiteral("Name"), QStringLiteral("Группа")},
                                 {QStringLiteral("Demo"), 0}});
    WebCenters.Add()->Name = QStringLiteral("На диске");
    ASSERT_TRUE(SaveWebCentersList());
    WebCenters.Clear();
    // An old group is in the list beforehand, to show that it is emptied even when the new groups
    // cannot be read.
    UserGroupList.Add(QStringLiteral("Старая"), std::make_unique<TUserGroupAccount>());

    // Taking every slot of the pool makes each later request for a query fail. The configuration
    // row still loads, since its data set is already open. The slots must be given back before the
    // second load can succeed.
    std::vector<int> held(kPoolSize);
    for (int &slot : held)
        ASSERT_NE(AcquireQuery(slot), nullptr);
    EXPECT_FALSE(LoadSettings());
    for (const int slot : held)
        ReleaseQuery(slot);

    EXPECT_EQ(AppSettings.ResendEMailCount, 8) << "what was read before stays in effect";
    EXPECT_FALSE(AppSettings.ActionLogged[22]) << "the flags were skipped";
    EXPECT_EQ(UserGroupList.Count(), 0);
    EXPECT_TRUE(UserGroupIdList.isEmpty());
    EXPECT_EQ(WebCenters.Count(), 0) << "the centre list is not read";
    // The score system's read and the groups' read each warn; the flags' read is silent.
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), (QStringList{DatabaseOverloadMessage(), DatabaseOverloadMessage()}));
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));

    // Nothing in the database has changed, so this load shows that the failed one left no lasting
    // state: the flags, the groups and the centre list are all filled now.
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(AppSettings.ActionLogged[22]);
    EXPECT_EQ(UserGroupList.Names, QStringList{QStringLiteral("Группа")});
    EXPECT_EQ(WebCenters.Count(), 1);
}

// The backend's name becomes part of each test's name, so a failure shows at once which database
// kind it belongs to.
INSTANTIATE_TEST_SUITE_P(Backends, SettingsDatabaseMode, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const auto &info) { return std::string(BackendName(info.param)); });

} // namespace

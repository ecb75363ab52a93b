/*
 * Loads and saves the program's settings as registry values, driven by one table that ties each
 * value name to an accessor for its field in TAppSettings. BuildTable makes the rows once,
 * SettingsTable and FindSetting hand them out, and ReadSettingFromRegistry and
 * WriteSettingToRegistry pick a conversion by the accessor's type, using helpers for passwords,
 * colours, number lists and collections. The options key is a shared global that must be opened
 * before use; while its pointer is null, reads give defaults and writes do nothing. A
 * TSettingsReadScope changes how reads treat values of the wrong type: they are collected by name
 * instead of raising.
 */
#include "foundation/USettings.h"

#include "foundation/NVIdentifiers.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UCommonValues.h"
#include "foundation/UiHooks.h"
#include "foundation/UProductInfo.h"
#include "platform/NVProtectedSecret.h"

#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <limits>

namespace quorvina {

// Starts as an object with no key opened by this code. CloseOptionsKey destroys the object and
// leaves null here, and OpenOptionsKey makes a new one, so do not keep the raw pointer across a
// close.
std::unique_ptr<TRegistry> OptionsRegistry = std::make_unique<TRegistry>();
TNVCollection<TReportItem> InstalledReports;

// The path is built anew at each call from CurrentProduct, so SetAgentProductIdentity has to run
// first; until then the product key is empty and the path does not lead to the agent's options.
QString OptionsKeyPath() { return GetRegistryRoot() + QStringLiteral("\\Options"); }
QString SecondaryKeyPath() { return GetRegistryRoot() + QStringLiteral("\\Options\\Secondary"); }

// Creates the registry object on demand, so it also works after CloseRegistry has reset the
// pointer. An ENVError from the opening becomes a false result; the object stays allocated in that
// case, so a non-null pointer does not prove that a key is open.
bool OpenRegistryKey(std::unique_ptr<TRegistry> &reg, const QString &keyPath)
{
    try {
        if (!reg)
            reg = std::make_unique<TRegistry>();
        return reg->OpenKey(keyPath, true);
    } catch (const ENVError &) {
        return false;
    }
}

// Calling it twice is harmless, because the first call leaves the pointer null and the second
// returns at once.
void CloseRegistry(std::unique_ptr<TRegistry> &reg)
{
    if (!reg)
        return;
    reg->CloseKey();
    reg.reset();
}

bool OpenOptionsKey() { return OpenRegistryKey(OptionsRegistry, OptionsKeyPath()); }
void CloseOptionsKey() { CloseRegistry(OptionsRegistry); }

// ---- Reads of the settings load

namespace {
// The innermost read scope of this thread, or null when none is active. Being per thread, a scope
// opened by one thread does not change how reads behave in another.
thread_local TSettingsReadScope *tReadScope = nullptr;
} // namespace

// Scopes form a chain: each one remembers the scope it replaces and its destructor puts that one
// back. They must therefore end in the reverse order of their creation, as local variables do.
TSettingsReadScope::TSettingsReadScope() : outer_(tReadScope) { tReadScope = this; }

TSettingsReadScope::~TSettingsReadScope() { tReadScope = outer_; }

// Adds the name to the innermost scope only; outer scopes do not see it. Names that differ only in
// case count as one, so a value read twice is listed once. Outside a scope the call does nothing.
void NoteWrongTypeValue(const QString &name)
{
    if (tReadScope && !tReadScope->names_.contains(name, Qt::CaseInsensitive))
        tReadScope->names_.append(name);
}

QString WrongTypeSettingsMessage(const QStringList &names)
{
    return QStringLiteral("Некоторые сохраненные параметры настройки записаны в неверном формате и не прочитаны, "
                          "вместо них используются значения по умолчанию:\r")
           + names.join(QStringLiteral(", "));
}

namespace {

// A null registry counts as having no values. The read helpers rely on this: they dereference reg
// only after this test has passed.
bool Has(const TRegistry *reg, const QString &name) { return reg && reg->ValueExists(name); }

// The value, or the default when there is none; a value of another type raises, or
// inside a read scope gives the default and is noted.
template <class T, class F> T ReadOrDefault(const TRegistry *reg, const QString &name, const T &defaultValue, F read)
{
    // A missing value is normal and is not noted; only a value that exists with the wrong type is
    // reported.
    if (!Has(reg, name))
        return defaultValue;
    if (!tReadScope)
        return read();
    // Only ERegistryException is turned into the default. Any other exception still leaves the
    // function, even inside a scope.
    try {
        return read();
    } catch (const ERegistryException &) {
        NoteWrongTypeValue(name);
        return defaultValue;
    }
}

} // namespace

bool RegReadBool(const TRegistry *reg, const QString &name, bool defaultValue)
{
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg->ReadBool(name); });
}
QString RegReadString(const TRegistry *reg, const QString &name, const QString &defaultValue)
{
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg->ReadString(name); });
}
std::int32_t RegReadInteger(const TRegistry *reg, const QString &name, std::int32_t defaultValue)
{
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg->ReadInteger(name); });
}
double RegReadFloat(const TRegistry *reg, const QString &name, double defaultValue)
{
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg->ReadFloat(name); });
}
// The write helpers silently skip a null registry, so a caller that needs to know whether the
// value was stored must check the pointer itself.
void RegWriteBool(TRegistry *reg, const QString &name, bool value)
{
    if (reg)
        reg->WriteBool(name, value);
}
void RegWriteString(TRegistry *reg, const QString &name, const QString &value)
{
    if (reg)
        reg->WriteString(name, value);
}
void RegWriteInteger(TRegistry *reg, const QString &name, std::int32_t value)
{
    if (reg)
        reg->WriteInteger(name, value);
}
void RegWriteFloat(TRegistry *reg, const QString &name, double value)
{
    if (reg)
        reg->WriteFloat(name, value);
}

// These shorthands fetch the pointer from OptionsRegistry at each call, so they follow a close and
// a reopening of the key.
bool ReadOptionBool(const QString &name, bool d) { return RegReadBool(OptionsRegistry.get(), name, d); }
QString ReadOptionString(const QString &name, const QString &d) { return RegReadString(OptionsRegistry.get(), name, d); }
std::int32_t ReadOptionInteger(const QString &name, std::int32_t d) { return RegReadInteger(OptionsRegistry.get(), name, d); }
double ReadOptionFloat(const QString &name, double d) { return RegReadFloat(OptionsRegistry.get(), name, d); }
void WriteOptionBool(const QString &name, bool v) { RegWriteBool(OptionsRegistry.get(), name, v); }
void WriteOptionString(const QString &name, const QString &v) { RegWriteString(OptionsRegistry.get(), name, v); }
void WriteOptionInteger(const QString &name, std::int32_t v) { RegWriteInteger(OptionsRegistry.get(), name, v); }
void WriteOptionFloat(const QString &name, double v) { RegWriteFloat(OptionsRegistry.get(), name, v); }

namespace {

// How many items of the collection under prefix the options key can hold: the highest
// item number that has a value (prefix + "_" + item tag + number + "_" + field), but no
// more than the number of such values. A collection the agent wrote numbers its items
// from 1 without gaps and gives each at least one value, so this never cuts it short;
// a damaged count, or a stray name with a huge number, cannot make the reader create
// more items than the key holds values.
std::int64_t CollectionItemsPresent(const TRegistry *reg, const QString &prefix)
{
    // Without a registry there are no items, which makes ReadOptionCollection leave its collection
    // empty.
    if (!reg)
        return 0;
    const QString head = prefix + QLatin1Char('_');
    std::int64_t values = 0;
    std::int64_t highest = 0;
    for (const QString &name : reg->GetValueNames()) {
        if (!name.startsWith(head, Qt::CaseInsensitive))
            continue;
        // Takes the name apart after the prefix: letters, then digits, then an underscore.
        // "InstalledReports_Item3_Name" gives item number 3. "InstalledReports_ItemCount" has no
        // digits after its letters, so the count itself is not taken for an item value.
        qsizetype at = head.size();
        while (at < name.size() && name[at].isLetter())
            ++at;
        const qsizetype digits = at;
        // isDigit also accepts the digits of other scripts; the limit of 0x80 keeps the number to
        // plain 0 to 9, which toLongLong can convert.
        while (at < name.size() && name[at].isDigit() && name[at].unicode() < 0x80)
            ++at;
        if (at == digits || at >= name.size() || name[at] != QLatin1Char('_'))
            continue;
        bool ok = false;
        const std::int64_t number = QStringView(name).mid(digits, at - digits).toLongLong(&ok);
        ++values;
        // A number too long for 64 bits counts as the largest possible one. The minimum below then
        // falls back to the number of values, so the overflow cannot raise the result beyond that.
        highest = std::max(highest, ok ? number : std::numeric_limits<std::int64_t>::max());
    }
    // Two items with two values each give highest 2 and values 4, so the result is 2. Add one
    // stray value numbered 900000 and the result is 5, the number of values, not 900000.
    return std::min(highest, values);
}

} // namespace

// Replaces the whole content of the collection. A missing, zero or negative count still clears it,
// since the loop then makes no pass; a null collection is left alone.
void ReadOptionCollection(const QString &prefix, TNorvaneCollection *items)
{
    const std::int32_t stored = ReadOptionInteger(prefix + QStringLiteral("_ItemCount"), 0);
    if (!items)
        return;
    const std::int64_t count = std::min<std::int64_t>(stored, CollectionItemsPresent(OptionsRegistry.get(), prefix));
    // Constructed before Clear and alive until the function returns, so one update object spans
    // both the clearing and the loading of the items.
    TCollectionUpdate update(*items);
    items->Clear();
    for (std::int64_t i = 0; i < count; ++i) {
        UiHooks().ProcessMessages();
        items->AddNew()->LoadFromRegistry(prefix);
    }
}

// Reads a password in its sealed form or in one of the older forms. An old scrambled value is told
// from an old plain one only by the legacy argument, because the stored text itself is reported as
// Legacy in both cases. The failed flag is set but never cleared here, so one flag can gather the
// outcome of many reads if the caller starts it at false.
QString RegReadProtected(const TRegistry *reg, const QString &name, TLegacySecretForm legacy, bool *failed)
{
    const QString stored = RegReadString(reg, name, QString());
    TSecretState state = TSecretState::Legacy;
    const QString opened = UnprotectSecret(stored, &state);
    if (state == TSecretState::Failed && failed)
        *failed = true;
    if (state == TSecretState::Legacy && legacy == TLegacySecretForm::Scrambled)
        return XorScramble(stored);
    return opened;
}

void RegWriteProtected(TRegistry *reg, const QString &name, const QString &plain)
{
    if (!reg)
        return;
    // The type is checked first so that ReadString is called only for a value stored as a string;
    // a missing value or one of another type goes straight to the write below.
    if (reg->GetDataType(name) == TRegDataType::String) {
        // Sealing again would give new bytes for the same password (a fresh nonce).
        const QString stored = reg->ReadString(name);
        TSecretState state = TSecretState::Legacy;
        const QString opened = UnprotectSecret(stored, &state);
        // The stored text is kept only if it opens, holds the same password and carries the
        // current marker. A legacy value, or one that opens under another marker, is written again
        // in the current form even when the password has not changed.
        if (state == TSecretState::Opened && opened == plain && stored.startsWith(kProtectedMarker))
            return;
    }
    RegWriteString(reg, name, ProtectSecret(plain));
}

QString ProtectedSecretsLostMessage()
{
    return QStringLiteral("Сохраненные пароли не удалось прочитать: ключ защиты паролей этого пользователя "
                          "недоступен или изменен.\rПароли сброшены, введите их заново в настройках программы.");
}

// Fills the entries that the text does not set from the built-in defaults of a fresh TAppSettings.
std::array<std::int32_t, 12> ParseOddGridColorDelta(const QString &text)
{
    return ParseOddGridColorDelta(text, TAppSettings{}.OddGridColorDeltas);
}

// Words are matched to entries by position, and a word that gives no number leaves its entry as in
// base. With a base starting 1, 2, 3 and words 5, a non-number and 7, the result starts 5, 2, 7.
// Words after the twelfth are ignored, and a short list leaves the remaining entries as they were.
std::array<std::int32_t, 12> ParseOddGridColorDelta(const QString &text, const std::array<std::int32_t, 12> &base)
{
    std::array<std::int32_t, 12> table = base;
    const QStringList words = IndexListWords(text);
    for (qsizetype i = 0; i < words.size() && i < 12; ++i)
        if (const std::optional<std::int32_t> value = IndexWordNumber(words[i]))
            table[size_t(i)] = *value;
    return table;
}

// Writes all twelve entries, so the text holds the full table and not just the differences from
// the defaults.
QString JoinOddGridColorDelta(const std::array<std::int32_t, 12> &table)
{
    QStringList words;
    for (const std::int32_t value : table)
        words.append(QString::number(value));
    return words.join(QLatin1Char(';'));
}

// ---------------------------------------------------------------------------------------
// Colours

namespace {

// A colour name and its value. In plain colours the lowest byte is red and the third is blue, the
// reverse of the usual web order: clRed is 0x0000FF and clBlue is 0xFF0000.
struct TColorName {
    const char *Name;
    TColor Value;
};

// A high byte of FF marks a system colour, whose low byte is the Windows system colour index.
// Index 25 has no name in the table, so ColorToString gives it in hexadecimal form.
constexpr TColor kSystemColor = 0xFF000000;

// The class library's colour constants; where two names share a value, the first is the
// one ColorToString gives.
constexpr TColorName kColorNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clScrollBar", kSystemColor | 0},
    {"clBackground", kSystemColor | 1},
    {"clActiveCaption", kSystemColor | 2},
    {"clInactiveCaption", kSystemColor | 3},
    {"clMenu", kSystemColor | 4},
    {"clWindow", kSystemColor | 5},
    {"clWindowFrame", kSystemColor | 6},
    {"clMenuText", kSystemColor | 7},
    {"clWindowText", kSystemColor | 8},
    {"clCaptionText", kSystemColor | 9},
    {"clActiveBorder", kSystemColor | 10},
    {"clInactiveBorder", kSystemColor | 11},
    {"clAppWorkSpace", kSystemColor | 12},
    {"clHighlight", kSystemColor | 13},
    {"clHighlightText", kSystemColor | 14},
    {"clBtnFace", kSystemColor | 15},
    {"clBtnShadow", kSystemColor | 16},
    {"clGrayText", kSystemColor | 17},
    {"clBtnText", kSystemColor | 18},
    {"clInactiveCaptionText", kSystemColor | 19},
    {"clBtnHighlight", kSystemColor | 20},
    {"cl3DDkShadow", kSystemColor | 21},
    {"cl3DLight", kSystemColor | 22},
    {"clInfoText", kSystemColor | 23},
    {"clInfoBk", kSystemColor | 24},
    {"clHotLight", kSystemColor | 26},
    {"clGradientActiveCaption", kSystemColor | 27},
    {"clGradientInactiveCaption", kSystemColor | 28},
    {"clMenuHighlight", kSystemColor | 29},
    {"clMenuBar", kSystemColor | 30},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clDesktop", kSystemColor | 1},
};

} // namespace

// Accepts a name in any case or a number, and gives fallback for everything else. Names sharing a
// value do not survive a round trip: "clLtGray" gives 0xC0C0C0, which ColorToString writes as
// "clSilver".
TColor StringToColor(const QString &text, TColor fallback)
{
    const QString t = text.trimmed();
    for (const TColorName &entry : kColorNames)
        if (t.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Value;
    // A sign, then decimal digits, or "$" or "0x" and hexadecimal digits.
    QStringView digits(t);
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits = digits.mid(1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    // Ten characters are enough for the largest decimal value, 4294967295, and the limit keeps the
    // conversion far inside 64 bits. A bare sign, "$" or "0x" leaves nothing and is refused.
    if (digits.isEmpty() || digits.size() > 10)
        return fallback;
    // Each character is tested here because toLongLong would accept more than digits, such as a
    // second sign. The 0x80 test comes first, so isxdigit and isdigit get only ASCII codes.
    for (const QChar c : digits)
        if (c.unicode() >= 0x80 || !(base == 16 ? std::isxdigit(c.toLatin1()) : std::isdigit(c.toLatin1())))
            return fallback;
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok, base);
    const qint64 value = negative ? -magnitude : magnitude;
    // The range covers both signed and unsigned 32-bit notation. For example, "-16777201" wraps to
    // 0xFF00000F, which is clBtnFace, the same colour as "$FF00000F".
    if (!ok || value < -2147483648LL || value > 0xFFFFFFFFLL)
        return fallback;
    return TColor(std::uint32_t(value));
}

QString ColorToString(TColor color)
{
    for (const TColorName &entry : kColorNames)
        if (entry.Value == color)
            return QLatin1String(entry.Name);
    // Pads to eight digits, so 0x123456 becomes "$00123456", a form that StringToColor reads back
    // to the same value.
    return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// ---------------------------------------------------------------------------------------
// The table of settings

namespace {

using BoolField = std::function<bool &(TAppSettings &)>;
using IntField = std::function<std::int32_t &(TAppSettings &)>;
using TextField = std::function<QString &(TAppSettings &)>;
using ColorField = std::function<TColor &(TAppSettings &)>;
using CollectionField = std::function<TNorvaneCollection *(TAppSettings &)>;

// Collects rows; place is applied to the rows added after it is set, so BuildTable must change it
// before each group.
struct TTableBuilder {
    std::vector<TSettingInfo> rows;
    TSettingPlace place = TSettingPlace::Options;

    // The name serves as both the value name and the column name until a caller changes Column.
    // The returned reference is valid only until the next Add, which may move the vector's
    // storage, so adjust a row right away.
    TSettingInfo &Add(const QString &name, TSettingType type, bool saved, decltype(TSettingInfo::Field) field)
    {
        rows.push_back(TSettingInfo{name, name, place, type, false, false, saved, TLegacySecretForm::Plain, std::move(field)});
        return rows.back();
    }
    TSettingInfo &Bool(const char *name, bool saved, BoolField f) { return Add(QString::fromLatin1(name), TSettingType::Bool, saved, f); }
    TSettingInfo &Int(const char *name, bool saved, IntField f)
    {
        TSettingInfo &row = Add(QString::fromLatin1(name), TSettingType::Integer, saved, f);
        row.IntegerColumn = true;
        return row;
    }
    TSettingInfo &Text(const char *name, bool saved, TextField f) { return Add(QString::fromLatin1(name), TSettingType::Text, saved, f); }
    TSettingInfo &Colour(const char *name, bool saved, ColorField f) { return Add(QString::fromLatin1(name), TSettingType::Colour, saved, f); }
    TSettingInfo &Collection(const char *name, CollectionField f) { return Add(QString::fromLatin1(name), TSettingType::Collection, false, f); }
};

// The macros turn the member's name into the stored name, so renaming a field in TAppSettings also
// renames its registry value, and values saved under the old name are no longer found. They expect
// a builder called b in the calling function.
#define B(name, saved) b.Bool(#name, saved, [](TAppSettings &s) -> bool & { return s.name; })
#define I(name, saved) b.Int(#name, saved, [](TAppSettings &s) -> std::int32_t & { return s.name; })
#define T(name, saved) b.Text(#name, saved, [](TAppSettings &s) -> QString & { return s.name; })
#define C(name, saved) b.Colour(#name, saved, [](TAppSettings &s) -> TColor & { return s.name; })

std::vector<TSettingInfo> BuildTable()
{
    TTableBuilder b;

    b.place = TSettingPlace::Secondary;
    B(UseNow2, true);
    T(Cond2Value, true).Type = TSettingType::ProtectedText;
    // Refers to the row added just before, so no other row may be put between the two lines.
    b.rows.back().Legacy = TLegacySecretForm::Scrambled;

    b.place = TSettingPlace::Options;
    B(ShowGettingStartedOnStartUp, false);
    B(ShowTipsOnStartUp, false);
    I(MRUCount, false);
    B(SaveWinConfiguration, false);
    T(LastEditedFile, false);
    I(DefaultNewQuestionType, false);
    I(DefaultNewTestCryptoLevel, false);
    I(DefaultNewTextType, false);
    B(ConfirmForExit, false);
    B(XPUserInterface, false);
    B(DecorUseGradient, false);
    C(DecorFillColor, false);
    C(DecorFontColor, false);
    T(OddGridColorDelta, true);
    I(DecorTheme, true);
    T(TBXTheme, true);
    B(IsUsingOtherOddItemBrushColor, true);
    B(IsDecorThemeAutoApply, true);
    T(FontName, true);
    I(FontCharSet, true);
    I(FontSizeDelta, true);
    I(ThreadLocale, true);
    B(IsDecorFont, false);
    B(RefreshPhotoOnScroll, false);
    I(ImageTransitionEffect, false);
    I(StringCompareType, false);
    B(CompareStrDataCaseSensitive, false);
    B(CompareStrDataWholeWordsOnly, false);
    // The accessor ignores its settings argument and gives the global collection, so loading into
    // any TAppSettings object fills the same InstalledReports.
    b.Collection("InstalledReports", [](TAppSettings &) -> TNorvaneCollection * { return &InstalledReports; });
    B(CheckInternetOnQuorvinaDirectStartup, false);
    T(EMail_SMTPServer, true);
    B(EMail_SMTPNeedAuthorize, true);
    T(EMail_SMTPUserName, true);
    T(EMail_SMTPPassword, true).Type = TSettingType::ProtectedText;
    T(EMail_SMTPFromAddress, true);
    T(EMail_SMTPSuccessMessage, true);
    B(EMail_SMTPAllowPlainAuth, false);
    T(InternetCheckURL, false);
    T(DirectNewsListURL, false);
    T(DirectLatestVersionURL, false);
    T(DirectTestsListURL, false);
    T(DirectNewsBaseURL, false);
    T(DirectPackagesBaseURL, false);
    T(DirectHomePageURL, false);
    B(StartUpLoadScoresData2, false);
    B(StartUpLoadActionsData2, false);
    T(AgentPID, true);

    b.place = TSettingPlace::StorageDependent;
    T(VerControl, true);
    // The names count from 1 and the array from 0: "LS1" is LS[0] and "LS5" is LS[4]. n is
    // captured by value because the accessor outlives the loop.
    for (int n = 0; n < 5; ++n)
        b.Text(qPrintable(QStringLiteral("LS%1").arg(n + 1)), true, [n](TAppSettings &s) -> QString & { return s.LS[size_t(n)]; });
    T(DefaultUserPID, true);
    B(UseMiddleNameField, true);
    for (int n = 0; n < 5; ++n)
        b.Bool(qPrintable(QStringLiteral("UseAdditionalUserField%1").arg(n + 1)), true,
               [n](TAppSettings &s) -> bool & { return s.UseAdditionalUserField[size_t(n)]; });
    for (int n = 0; n < 5; ++n)
        b.Text(qPrintable(QStringLiteral("AdditionalUserField%1Caption").arg(n + 1)), true,
               [n](TAppSettings &s) -> QString & { return s.AdditionalUserFieldCaption[size_t(n)]; });
    for (int n = 0; n < 5; ++n)
        b.Text(qPrintable(QStringLiteral("AdditionalUserField%1Values").arg(n + 1)), true,
               [n](TAppSettings &s) -> QString & { return s.AdditionalUserFieldValues[size_t(n)]; });
    B(AutoRecognizeTestedPersonByAccessAccount, true).Column = QStringLiteral("AutoRecognizeTested1");
    B(AutoRecognizeForUsersWithTestingRightsOnly, true).Column = QStringLiteral("AutoRecognizeTested2");
    B(Testing_Auto1, true);
    B(Testing_Auto2, true);
    B(Testing_Confirm1, true);
    B(Testing_Auto3, true);
    B(Testing_Confirm2, true);
    B(Testing_Confirm3, true);
    I(TestSessionView, true);
    // ColumnOnly makes both registry functions below return at once for this row, so the setting
    // is neither read from nor written to the registry.
    I(edu_SystemSettingsScope, false).ColumnOnly = true;
    B(edu_AnswerRefusalEnabled, true);
    B(edu_TipsEnabled, true);
    B(edu_ShowQuestionAnswerResult, true);
    B(edu_ShowAnswerCorrectionInfo, true);
    B(edu_ShowGettingPointsInfo, true);
    B(edu_ShowMaxAvailablePointsInfo, true);
    B(edu_ShowRightAnswerMessage, true);
    T(edu_RightAnswerMessage, true);
    B(edu_ShowWrongAnswerMessage, true);
    T(edu_WrongAnswerMessage, true);
    B(edu_PlayRightAnswerSound, true);
    T(edu_RightAnswerSoundFileName, true);
    B(edu_PlayWrongAnswerSound, true);
    T(edu_WrongAnswerSoundFileName, true);
    B(edu_LetFeedBack, true);
    B(edu_BackActionDisabled, true);
    B(ShowSessionResult, true);
    B(ShowSessionResultOutcomePage, true);
    B(ShowSessionResultAnswersPage, true);
    B(ShowSessionResultChartPage, true);
    B(AllowCopySessionResult, true);
    B(AllowSaveSessionResult, true);
    B(AllowPreviewSessionReport, true);
    B(AllowPrintSessionReport, true);
    B(SaveSessionData, true);
    B(SaveUncompletedSessions, true).IntegerColumn = true;
    B(SaveSessionAfterEachAnswer, true).IntegerColumn = true;
    B(AutoSendSessionDataByEMail, true);
    T(SupervisorEMail, true);
    I(ResendEMailCount, true);
    B(AllowSendSessionDataByEMail, true);
    B(AllowUnloadSessionData, true);
    for (int n = 0; n < 50; ++n) {
        TSettingInfo &row = b.Bool(qPrintable(QStringLiteral("Action%1Logged").arg(n + 1)), true,
                                   [n](TAppSettings &s) -> bool & { return s.ActionLogged[size_t(n)]; });
        row.Column.clear(); // in the database the flags are rows of their own table
    }
    B(ActionLogIsLimited, true);
    I(ActionLogLimitCount, true);
    I(ActionLogLimitType, true);
    B(ActionLogLimitArchiveOldItems, true);
    T(SessionResultReport, true);
    T(ref_TestCategories, true);
    T(ref_TestSubCategories, true);
    // The explicit move is needed because rows is a member of a local object; a plain return would
    // copy the whole table.
    return std::move(b.rows);
}

#undef B
#undef I
#undef T
#undef C

} // namespace

// Built at the first call and never changed afterwards, so references and pointers to its rows,
// such as those from FindSetting, stay valid until the program's statics are destroyed.
const std::vector<TSettingInfo> &SettingsTable()
{
    static const std::vector<TSettingInfo> table = BuildTable();
    return table;
}

// Searches by Name, not by Column, so a setting with a shortened column name is found only under
// its full name. Gives null for an unknown name.
const TSettingInfo *FindSetting(const QString &name)
{
    for (const TSettingInfo &info : SettingsTable())
        if (info.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &info;
    return nullptr;
}

// Brings one setting into settings. A missing value mostly gives the built-in default, but colours
// and the odd-grid table keep what settings already holds, so for these the content before the
// call matters.
void ReadSettingFromRegistry(const TRegistry *reg, const TSettingInfo &info, TAppSettings &settings, bool *failed)
{
    if (info.ColumnOnly)
        return;
    static TAppSettings defaults; // the built-in defaults; the accessors only read it
    if (info.Name == QLatin1String("OddGridColorDelta")) {
        // The current table is the default; each word replaces its entry.
        const QString text = RegReadString(reg, info.Name, JoinOddGridColorDelta(settings.OddGridColorDeltas));
        settings.OddGridColorDeltas = ParseOddGridColorDelta(text, settings.OddGridColorDeltas);
        // The text is rebuilt from the parsed table, so both fields agree even when the stored
        // text was short or held words that are not numbers.
        settings.OddGridColorDelta = JoinOddGridColorDelta(settings.OddGridColorDeltas);
        return;
    }
    // The accessor's type selects the branch at compile time. Plain and protected texts share one
    // accessor type, so those two are told apart at run time by info.Type.
    std::visit(
        [&](const auto &field) {
            using F = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<F, BoolField>) {
                field(settings) = RegReadBool(reg, info.Name, field(defaults));
            } else if constexpr (std::is_same_v<F, IntField>) {
                field(settings) = RegReadInteger(reg, info.Name, field(defaults));
            } else if constexpr (std::is_same_v<F, ColorField>) {
                TColor &colour = field(settings);
                // The current colour serves twice: as the default when the value is missing and as
                // the fallback when its text cannot be parsed.
                colour = StringToColor(RegReadString(reg, info.Name, ColorToString(colour)), colour);
            } else if constexpr (std::is_same_v<F, CollectionField>) {
                // Collections are read through OptionsRegistry whatever reg is, so the options key
                // must be open at this point.
                ReadOptionCollection(info.Name, field(settings));
            } else if (info.Type == TSettingType::ProtectedText) {
                // Existence is tested first so that a missing password gives the built-in default
                // and does not go through the unsealing or touch the failed flag.
                field(settings) = reg && reg->ValueExists(info.Name)
                                      ? RegReadProtected(reg, info.Name, info.Legacy, failed)
                                      : field(defaults);
            } else {
                field(settings) = RegReadString(reg, info.Name, field(defaults));
            }
        },
        info.Field);
}

void WriteSettingToRegistry(TRegistry *reg, const TSettingInfo &info, const TAppSettings &settings)
{
    if (info.ColumnOnly)
        return;
    if (info.Name == QLatin1String("OddGridColorDelta")) {
        // Saves from the number table, not from the OddGridColorDelta text, so a change made only
        // to the text is not stored.
        RegWriteString(reg, info.Name, JoinOddGridColorDelta(settings.OddGridColorDeltas));
        return;
    }
    TAppSettings &s = const_cast<TAppSettings &>(settings); // the accessors only read here
    std::visit(
        [&](const auto &field) {
            using F = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<F, BoolField>) {
                RegWriteBool(reg, info.Name, field(s));
            } else if constexpr (std::is_same_v<F, IntField>) {
                RegWriteInteger(reg, info.Name, field(s));
            } else if constexpr (std::is_same_v<F, ColorField>) {
                RegWriteString(reg, info.Name, ColorToString(field(s)));
            } else if constexpr (std::is_same_v<F, CollectionField>) {
                TNorvaneCollection *items = field(s);
                // Items are given only the prefix and no registry, so a collection is saved only
                // when reg is the options key itself. The return leaves just this lambda.
                if (!items || reg != OptionsRegistry.get())
                    return;
                // ReadOptionCollection loads no more items than this count, so values left from a
                // longer earlier collection are not loaded as extra items.
                RegWriteInteger(reg, info.Name + QStringLiteral("_ItemCount"), items->Count());
                for (int i = 0; i < items->Count(); ++i)
                    items->Item(i)->SaveToRegistry(info.Name);
            } else if (info.Type == TSettingType::ProtectedText) {
                RegWriteProtected(reg, info.Name, field(s));
            } else {
                RegWriteString(reg, info.Name, field(s));
            }
        },
        info.Field);
}

} // namespace quorvina

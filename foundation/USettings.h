#pragma once
// Registry access of the settings: typed read-with-default and write helpers on any
// registry object or on the one global object opened on the product's "\Options" key,
// the collection convention, the protected password values, the colour notation of the
// stored colours, and the table of every setting with its place, type and registry name.

#include "foundation/UCommonDefs.h"
#include "platform/NVRegistry.h"

#include <QString>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quorvina {

class TNorvaneCollection;
class TReportItem;
template <class T> class TNVCollection;

// The global registry object of the options key (exists from start until the first
// CloseOptionsKey, and again from each OpenOptionsKey to the next close).
extern std::unique_ptr<TRegistry> OptionsRegistry;

QString OptionsKeyPath();   // root + "\Options"
QString SecondaryKeyPath(); // root + "\Options\Secondary"

// Creates the object when there is none and opens the key, creating it when missing.
bool OpenRegistryKey(std::unique_ptr<TRegistry> &reg, const QString &keyPath);
void CloseRegistry(std::unique_ptr<TRegistry> &reg);
bool OpenOptionsKey();
void CloseOptionsKey();

// Each read gives the default when there is no object or no such value; a value stored
// with another type raises ERegistryException to the caller (inside a TSettingsReadScope
// it gives the default instead and is noted).
bool RegReadBool(const TRegistry *reg, const QString &name, bool defaultValue);
QString RegReadString(const TRegistry *reg, const QString &name, const QString &defaultValue);
std::int32_t RegReadInteger(const TRegistry *reg, const QString &name, std::int32_t defaultValue);
double RegReadFloat(const TRegistry *reg, const QString &name, double defaultValue);
void RegWriteBool(TRegistry *reg, const QString &name, bool value);
void RegWriteString(TRegistry *reg, const QString &name, const QString &value);
void RegWriteInteger(TRegistry *reg, const QString &name, std::int32_t value);
void RegWriteFloat(TRegistry *reg, const QString &name, double value);

bool ReadOptionBool(const QString &name, bool defaultValue);
QString ReadOptionString(const QString &name, const QString &defaultValue);
std::int32_t ReadOptionInteger(const QString &name, std::int32_t defaultValue);
double ReadOptionFloat(const QString &name, double defaultValue);
void WriteOptionBool(const QString &name, bool value);
void WriteOptionString(const QString &name, const QString &value);
void WriteOptionInteger(const QString &name, std::int32_t value);
void WriteOptionFloat(const QString &name, double value);

// Reads prefix + "_ItemCount" items from the options key, each reading itself with the
// same prefix; nothing for a missing collection. The count is bounded by the items the
// key holds (the highest item number with a value, and no more than the collection's
// values), so a damaged count never makes start-up create items without end.
void ReadOptionCollection(const QString &prefix, TNorvaneCollection *items);

// What a stored password without the protected marker is.
enum class TLegacySecretForm {
    Plain,    // the password itself
    Scrambled // XorScramble of the password
};
// A password value: protected, or in its legacy form. A protected value that cannot be
// opened gives an empty text and sets *failed (the caller warns once and goes on).
QString RegReadProtected(const TRegistry *reg, const QString &name, TLegacySecretForm legacy, bool *failed = nullptr);
// Writes the protected form (an empty password is stored empty). A stored protected value
// that opens to the same password is kept as it is, so an unchanged password keeps its
// sealed form and rewrites nothing.
void RegWriteProtected(TRegistry *reg, const QString &name, const QString &plain);

// The warning shown once when stored passwords could not be opened.
QString ProtectedSecretsLostMessage();

// The "OddGridColorDelta" text as its twelve numbers; missing or bad words keep the
// built-in values, or with base the values of base.
std::array<std::int32_t, 12> ParseOddGridColorDelta(const QString &text);
std::array<std::int32_t, 12> ParseOddGridColorDelta(const QString &text, const std::array<std::int32_t, 12> &base);
// The twelve numbers joined by ";".
QString JoinOddGridColorDelta(const std::array<std::int32_t, 12> &table);

// ---- Colours as the settings store them: the class library's notation

// A colour constant name ("clBtnFace", "clBlack", any letter case) or a number: decimal
// (a negative one is the 32-bit pattern, so -16777201 is clBtnFace), "$" or "0x"
// hexadecimal, blanks around it allowed. A text that is neither gives fallback.
TColor StringToColor(const QString &text, TColor fallback);
// The colour's name when it has one, else "$" and eight hexadecimal digits ("$00C08040").
QString ColorToString(TColor color);

// ---- Reads of the settings load

// While one lives, the read helpers of this thread (RegRead*, ReadOption*, and so the
// records and the collection convention reading through them) give the default they
// were given for a value stored with another type, instead of raising, and note its
// name: one damaged value never stops a load. Scopes nest; each notes its own names.
class TSettingsReadScope {
public:
    TSettingsReadScope();
    ~TSettingsReadScope();
    TSettingsReadScope(const TSettingsReadScope &) = delete;
    TSettingsReadScope &operator=(const TSettingsReadScope &) = delete;

    // The values read as their defaults, each once, in the order met.
    const QStringList &WrongTypeNames() const { return names_; }

private:
    friend void NoteWrongTypeValue(const QString &name);
    QStringList names_;
    TSettingsReadScope *outer_ = nullptr;
};

// The warning that names the values a load read as their defaults.
QString WrongTypeSettingsMessage(const QStringList &names);

// The installed report templates, read by the settings load (prefix "InstalledReports");
// the report engine uses them.
extern TNVCollection<TReportItem> InstalledReports;

// ---- The table of settings ----

enum class TSettingPlace {
    Secondary,       // "\Options\Secondary", every storage mode
    Options,         // "\Options", every storage mode
    StorageDependent // "\Options" in storage mode 0, the configuration table in modes 1 and 2
};

enum class TSettingType {
    Bool,
    Integer,
    Text,
    ProtectedText,
    Colour,    // stored as its colour text; a missing value or one that is no colour keeps the current colour
    Collection // records read through the collection convention under the setting's name
};

struct TSettingInfo {
    QString Name;            // registry value name
    QString Column;          // configuration table column (storage-dependent settings)
    TSettingPlace Place;
    TSettingType Type;
    bool IntegerColumn;      // the column holds an integer (a Boolean setting included)
    bool ColumnOnly;         // no registry value (edu_SystemSettingsScope)
    bool Saved;              // written back by the settings save (registry settings)
    TLegacySecretForm Legacy; // protected texts: the older form
    std::variant<std::function<bool &(TAppSettings &)>, std::function<std::int32_t &(TAppSettings &)>,
                 std::function<QString &(TAppSettings &)>, std::function<TColor &(TAppSettings &)>,
                 std::function<TNorvaneCollection *(TAppSettings &)>>
        Field;
};

// Every setting, in the order the settings load reads them.
const std::vector<TSettingInfo> &SettingsTable();
const TSettingInfo *FindSetting(const QString &name);

// Reads one setting's registry value into the settings: its built-in default when
// missing, except the colours and OddGridColorDelta, whose default is their current value
// (OddGridColorDelta's words replace the table entries in order; a missing or bad word
// keeps its entry, and the text then holds the table). Protected texts set *failed when
// they cannot be opened. A collection is read from OptionsRegistry.
void ReadSettingFromRegistry(const TRegistry *reg, const TSettingInfo &info, TAppSettings &settings, bool *failed = nullptr);
// Writes one setting (OddGridColorDelta as its table joined, a colour as its text, a
// collection as its count and items on OptionsRegistry).
void WriteSettingToRegistry(TRegistry *reg, const TSettingInfo &info, const TAppSettings &settings);

} // namespace quorvina

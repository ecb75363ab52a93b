#pragma once
// Registry access of the settings: typed read-with-default and write helpers on any
// registry object or on the one global object opened on the product's "\Options" key,
// the collection convention, the protected password values, and the table of every
// setting with its place, type and registry name.

#include "foundation/UCommonDefs.h"
#include "platform/NVRegistry.h"

#include <QString>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quorvina {

class TNorvaneCollection;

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
// with another type raises ERegistryException to the caller.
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
// Writes the protected form (an empty password is stored empty).
void RegWriteProtected(TRegistry *reg, const QString &name, const QString &plain);

// The warning shown once when stored passwords could not be opened.
QString ProtectedSecretsLostMessage();

// The "OddGridColorDelta" text as its twelve numbers; missing or bad words keep the
// built-in values.
std::array<std::int32_t, 12> ParseOddGridColorDelta(const QString &text);

// ---- The table of settings ----

enum class TSettingPlace {
    Secondary,       // "\Options\Secondary", every storage mode
    Options,         // "\Options", every storage mode
    StorageDependent // "\Options" in storage mode 0, the configuration table in modes 1 and 2
};

enum class TSettingType { Bool, Integer, Text, ProtectedText };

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
                 std::function<QString &(TAppSettings &)>>
        Field;
};

// Every setting, in the order the settings load reads them.
const std::vector<TSettingInfo> &SettingsTable();
const TSettingInfo *FindSetting(const QString &name);

// Reads one setting's registry value into the settings (its built-in default when missing);
// protected texts set *failed when they cannot be opened.
void ReadSettingFromRegistry(const TRegistry *reg, const TSettingInfo &info, TAppSettings &settings, bool *failed = nullptr);
void WriteSettingToRegistry(TRegistry *reg, const TSettingInfo &info, const TAppSettings &settings);

} // namespace quorvina

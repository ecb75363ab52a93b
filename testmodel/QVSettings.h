#pragma once
// The settings load and save: between the settings' stores and the live variables
// (AppSettings), walking the table of settings (SettingsTable) in its order.
//
// LoadSettings reads "\Options\Secondary" and "\Options" of the registry; then the
// storage-dependent settings: in storage mode 0 from "\Options" with the global score
// system and the action flags, in modes 1 and 2 from the current row of the
// configuration data set (when its VerControl is "1"), with the global score system of
// owner -1, the action flags of "ConfigActions" and the user groups; then the centre
// list. SaveSettings writes the user's own registry settings (the rows of the two keys
// marked saved; never a storage-dependent one) in one write of the store, then the
// centre list. Both run on the user-interface thread.
//
// What goes wrong in a load is told once, after it, and never stops it: a value stored
// with another type gives its default (one warning names such values); passwords that
// cannot be opened read empty (ProtectedSecretsLostMessage) and are not overwritten by a
// save until a new one is set; a damaged centre list is copied to "<name>.damaged" and
// reported by its name. A store file that is damaged or unreadable is reported and the
// variables keep their values; the file is never replaced by a save.
//
// The test points "centers-before-replace" and "centers-after-replace" (of the centre
// list writer) and those of the registry store mark where a save replaces its files.

#include <QString>

namespace quorvina {

// Moves the settings of the current storage mode into the live variables. False only
// when no pooled query was free for the user groups (the overload warning was shown;
// the centre list is then not read, everything read before stays in effect).
bool LoadSettings();

// Writes the user's registry settings and the centre list. False when the registry store,
// a password or the centre list could not be written (a warning says why); what could be
// written is. A centre list this run has not read (no load yet, or a file that could not
// be read) is left as it is on disk.
bool SaveSettings();

// The warning of a registry store file that cannot be read.
QString SettingsStoreUnreadableMessage(const QString &storeFile, const QString &problem);
// The warning of a save the registry store refused.
QString SettingsNotSavedMessage(const QString &reason);

} // namespace quorvina

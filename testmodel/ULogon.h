#pragma once
// The routines that deal with people, in every storage mode: the user list of a list
// control, one user by PID, the log-on by log-in name or PID with a password, the rights
// of an access profile, look-up lists from the shared database, and the action log.
//
// Mode 0 works on the collections of the file data storage, modes 1 and 2 on the shared
// database through a pooled query (every value bound as a parameter; table and column
// names only from the program's code); any other mode does nothing and gives the empty
// or false result. A database step that finds no free pooled query shows the overload
// warning, except FindUserByPID, which gives false silently.

#include "foundation/UPeople.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace quorvina {

// The warnings of a log-on refused for its profile (the texts begin with a blank).
QString NoAccessProfileMessage();
QString NoAccessRightsMessage();

// Makes GetProfileRights the rights look-up of the access accounts (their name look-up is
// UserNameByPID already). Runs when this module starts and when the file data storage is
// created.
void InstallAccountResolvers();

// The items of a combo box or list box: not filtered, a copy of UserNameCache; filtered,
// the users in use: mode 0 each one's full name in storage order, modes 1 and 2 the entry
// of UserNameCache at the position of each in-use row of the users table ordered by
// "LastName", then "id" (the order FillLookupList fills the caches in).
void FillUsersList(QStringList &items, bool filtered);

// An empty PID gives false. Mode 0: the first user whose PID equals it (letter case
// counts) is copied into user; modes 1 and 2: the first row of the users table with that
// PID is read into it.
bool FindUserByPID(const QString &pid, TUser &user);
// The same; the user is created when there is none.
bool FindUserByPID(const QString &pid, std::unique_ptr<TUser> &user);

// Log-on: true when an in-use account whose log-in name (or PID) equals the key exactly
// (letter case counts) and whose password matches is found, has a profile and some right.
// Modes 1 and 2: of the in-use rows whose trimmed key equals the key exactly, exactly one
// may match the password (two accounts with one key and one password are refused); mode
// 0: the first matching account of the storage. The account keeps the values read
// whenever one was found; a missing profile or empty rights show their warning.
bool LoginByName(const QString &login, const QString &password, TAccessAccount &account);
bool LoginByPID(const QString &pid, const QString &password, TAccessAccount &account);
bool LoginByName(const QString &login, const QString &password, std::unique_ptr<TAccessAccount> &account);
bool LoginByPID(const QString &pid, const QString &password, std::unique_ptr<TAccessAccount> &account);

// The rights of the profile: mode 0 the first profile of the storage with that id
// (letter case counts), modes 1 and 2 the columns "ActionGroup<n>Enabled" of its first
// row for n = 1 to ActionGroupCount. Empty when not found.
TAccessRights GetProfileRights(const QString &profileId);

// The list is cleared, then one entry per row of the table ordered by the order column,
// then "id": the column's value trimmed; for "*" on "Users" the person's name with the
// birth year and nickname, for "*" on another table an empty entry. The three names are
// the program's own (a name that is no plain identifier fills nothing).
void FillLookupList(QStringList &list, const QString &table, const QString &column, const QString &orderColumn);
void FillLookupList(std::unique_ptr<QStringList> &list, const QString &table, const QString &column,
                    const QString &orderColumn);

// One entry of the action log with the current time; nothing when the storage is
// read-only. Mode 0 keeps it in the storage's action collection (memory only).
void LogAction(std::int32_t actionId, const QString &userLogin, const QString &userPID, const QString &targetName,
               const QString &targetId, const QString &targetFile);

} // namespace quorvina

#pragma once
// The people who use the agent and what they may do: a person with a photo, a group of
// persons, an access profile of rights, an access account (login and password under a
// profile) and an entry of the action log.

#include "foundation/NVDateTime.h"
#include "foundation/UCommonTypes.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvina {

class TNVStreamIO;
class TNVDataSet;

// The identifier of a record that has none yet.
inline const QString kUndefinedId = QStringLiteral("Неопределенный");

// A person's photo, owned by the person.
class TPhoto {
public:
    bool Exists = false;
    QString PhotoFile;
    std::int32_t PhotoProportion = 2;

    void Assign(const TPhoto *source);
    void StreamFields(TNVStreamIO &io);
    // From a row of the users table: the photo row, and the picture taken out of the
    // database into the photo folder when the named file is missing. Never raises for the
    // picture itself: a picture that cannot be written leaves Exists false.
    void LoadFromQuery(TNVDataSet *usersRow);
};

class TUser : public TNorvaneCollectionItem {
public:
    explicit TUser(TNorvaneCollection *collection = nullptr);
    ~TUser() override;

    QString PID = kUndefinedId;
    bool IsUsing = true;
    QString FirstName, LastName, MiddleName;
    std::uint8_t SexID = 0;
    TDateTime Birthday; // today
    QString Nickname, EMail;
    std::array<QString, 5> AdditionalField;
    QString Descript;
    std::unique_ptr<TPhoto> Photo = std::make_unique<TPhoto>();
    QString GroupID;
    bool Demo = false;
    TDateTime Registered; // now
    // Derived: the display name, last name first, with the birth year and the nickname.
    QString FullName;
    // A person from a collection of the storage is skipped by the sex and age checks of a
    // test when set; no code of the agent sets it, so the current user is always checked.
    bool SkipRestrictionChecks = false;

    double GetAge() const;
    QString GetFullName() const;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
    void LoadFromQuery(TNVDataSet *row);
};

class TUserGroupAccount : public TNorvaneCollectionItem {
public:
    explicit TUserGroupAccount(TNorvaneCollection *collection = nullptr) : TNorvaneCollectionItem(collection) {}
    QString GroupID = kUndefinedId;
    QString Name, ExtraText1, ExtraText2;
    bool Demo = false;
    QString DisplayName; // derived: Name

    QString GetDisplayName() const { return Name; }
    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
    void LoadFromQuery(TNVDataSet *row);
};

// Ten rights; bit i stands for action group i + 1.
using TAccessRights = std::bitset<10>;

class TAccessProfile : public TNorvaneCollectionItem {
public:
    explicit TAccessProfile(TNorvaneCollection *collection = nullptr) : TNorvaneCollectionItem(collection) {}
    QString Name;
    QString ProfileID = kUndefinedId;
    TAccessRights Rights;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

class TAccessAccount : public TNorvaneCollectionItem {
public:
    explicit TAccessAccount(TNorvaneCollection *collection = nullptr);
    bool IsUsing = true;
    QString PID = kUndefinedId;
    QString Login;
    QString UserPassword; // the stored form: a digest, or a legacy plain value
    TDateTime Registered; // now
    TDateTime Expired;    // 0
    QString ProfileID;
    bool WebReady = false;
    // Derived, recomputed before every save and after every load.
    QString UserName;
    TAccessRights Rights;

    // How the derived fields are found. UserNameResolver is UserNameByPID (the user
    // caches); RightsResolver is the log-on routines' GetProfileRights, which the test
    // model installs with SetProfileRightsLookUp (it holds the file storage's profiles);
    // until it is installed no profile has rights. Tests may replace either.
    static std::function<QString(const QString &pid)> UserNameResolver;
    static std::function<TAccessRights(const QString &profileId)> RightsResolver;
    void RefreshDerived();

    // Stores a new password as its digest.
    void SetPassword(const QString &plain);
    bool PasswordMatches(const QString &typed) const;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
    void LoadFromQuery(TNVDataSet *row);
};

class TActionAccount : public TNorvaneCollectionItem {
public:
    explicit TActionAccount(TNorvaneCollection *collection = nullptr);
    TDateTime ActionTime; // now
    std::int32_t ActionID = 0;
    QString UserLogin, UserPID, TargetName, TargetID, TargetFile;
    std::uint8_t Flag = 0;

    void Assign(const TNorvaneCollectionItem *source) override;
    void StreamFields(TNVStreamIO &io) override;
};

// The rights of an access profile by its identifier (GetProfileRights of the log-on
// routines). A plain pointer, constant-initialised, so installing it from another module's
// start-up never races with this module's own.
using TProfileRightsLookUp = TAccessRights (*)(const QString &profileId);
void SetProfileRightsLookUp(TProfileRightsLookUp lookUp);
TProfileRightsLookUp ProfileRightsLookUp();

// The access account of the person logged on; exists for the whole run.
TAccessAccount &CurrentAccessAccount();

} // namespace quorvina

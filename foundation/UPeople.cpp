/*
 * Copies, compares, streams and loads from database rows the records for people and their access:
 * users with a photo, groups, rights profiles, accounts and action log entries. Each StreamFields
 * serves both directions with one field sequence, so that sequence is the stored format, and the
 * code asks for the direction only where reading and writing differ. Full names, display names,
 * and an account's user name and rights are derived, so loading recomputes them from the fields
 * just read. An account finds its rights through a look-up that must be registered with
 * SetProfileRightsLookUp before accounts are refreshed; until then they get default rights.
 */
#include "foundation/UPeople.h"

#include "foundation/NVClock.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVPasswordDigest.h"
#include "foundation/NVPath.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmDB.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace quorvina {
namespace {

// The whole part of the value counts days and the fraction is the time of day, so 45000.75 becomes
// 45000.0, midnight of the same day.
TDateTime Today() { return TDateTime(std::floor(Clock().Now().Value)); }

// A column the row must have: its absence is an error of the data, not a default.
QVariant Required(const TNVDataSet *row, const QString &column)
{
    // The exception passes through LoadFromQuery to its caller; fields assigned before it keep the
    // values of the new row.
    if (!row->HasField(column))
        throw EDatabaseError(QStringLiteral("Поле %1 не найдено").arg(column));
    return row->Value(column);
}

// Any nonzero number is true. The column must exist, but a null in it converts to 0 and so reads
// as false.
bool RequiredBool(const TNVDataSet *row, const QString &c) { return Required(row, c).toLongLong() != 0; }
TDateTime RequiredDateTime(const TNVDataSet *row, const QString &c) { return TDateTime(Required(row, c).toDouble()); }

// The fixed integer 1 some records carry between their fields.
void FixedOne(TNVStreamIO &io)
{
    // The stream call works on a variable in both directions; on reading, the stored integer lands
    // in this local and is dropped, which keeps the following fields aligned.
    std::int32_t one = 1;
    io.Integer(one);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Photo

void TPhoto::Assign(const TPhoto *source)
{
    if (!source)
        return;
    Exists = source->Exists;
    PhotoFile = source->PhotoFile;
    PhotoProportion = source->PhotoProportion;
}

// The flag decides how much follows: without a photo only the flag is stored, and reading such a
// record leaves the former PhotoFile and PhotoProportion in place, so Exists must be tested before
// they are used.
void TPhoto::StreamFields(TNVStreamIO &io)
{
    io.Boolean(Exists);
    if (Exists) {
        io.Short(PhotoFile);
        io.Integer(PhotoProportion);
    }
    io.End();
}

// Resolves the row's PhotoID to a usable picture file: the recorded path if it exists here,
// otherwise the image bytes of the Photos row written out to the photo folder.
void TPhoto::LoadFromQuery(TNVDataSet *usersRow)
{
    if (!usersRow)
        return;
    Exists = true;
    const std::int32_t photoId = std::int32_t(Required(usersRow, QStringLiteral("PhotoID")).toLongLong());
    // Id 0 means the user has no photo, so no pooled query is taken.
    if (photoId == 0) {
        Exists = false;
        return;
    }
    TPooledQuery pooled; // shows the overload message when none is free
    TNVDataSet *q = pooled.Query();
    if (!q)
        return;
    try {
        q->OpenWhere(QStringLiteral("Photos"), QStringLiteral("PhotoID"), photoId);
    } catch (const ENVError &) {
        // A failed query counts as no photo, so the user's remaining data can still be loaded.
        Exists = false;
        return;
    }
    if (q->IsEmpty()) {
        Exists = false;
        return;
    }
    PhotoFile = GetFieldString(q, QStringLiteral("PhotoFile"), QString());
    // The present proportion is handed in as the fallback.
    PhotoProportion = GetFieldInteger(q, QStringLiteral("PhotoProportion"), PhotoProportion);
    // The row may name the file as another system writes it (backslashes, other letter
    // case): found under its local form, the picture is there and the shared row stays.
    const QString local = LocalPath(PhotoFile);
    if (!local.isEmpty() && QFileInfo::exists(local)) {
        PhotoFile = local;
        return;
    }

    const QVariant image = q->Value(QStringLiteral("PhotoImage"));
    if (!q->HasField(QStringLiteral("PhotoImage")) || image.isNull())
        return; // no picture in the row: nothing more, the photo still counts as there
    const QString folder = AppFolder + PhotoFolder;
    // The name depends on the id alone, so photo 12 goes to Photo12.jpg and a later extraction
    // replaces that file. The suffix is fixed; the bytes are not inspected.
    const QString target = folder + QStringLiteral("/Photo") + QString::number(photoId) + QStringLiteral(".jpg");
    QSaveFile out(target);
    const QByteArray bytes = image.toByteArray();
    // The order of the chain matters: the folder must exist before the file is opened, and commit
    // is reached only once all bytes were accepted. QSaveFile puts the file under its final name
    // at commit, so a failure before that leaves an earlier picture untouched.
    const bool written = QDir().mkpath(folder) && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    if (!written) {
        Exists = false; // log-on goes on without the photo
        return;
    }
    PhotoFile = target;
    if (!IsStorageWritable())
        return; // the picture is out; a read-only storage keeps its row
    // Recording the new path lets a later load find the file directly and skip the extraction. If
    // the update fails, the edit is cancelled and PhotoFile still names the extracted picture.
    try {
        q->Edit();
        SetFieldString(q, QStringLiteral("PhotoFile"), PhotoFile);
        q->Post();
    } catch (const ENVError &) {
        q->Cancel();
    }
}

// ---------------------------------------------------------------------------------------
// User

TUser::TUser(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection)
{
    Birthday = Today();
    Registered = Clock().Now();
    // Comes last because the name formatting also takes Birthday.
    FullName = GetFullName();
}

TUser::~TUser() = default;

double TUser::GetAge() const { return AgeInYears(Birthday); }

// FullName is only a stored copy of this result, so code that changes a name part, the nickname or
// the birthday has to assign it again.
QString TUser::GetFullName() const
{
    QString name;
    FormatPersonName(LastName, FirstName, MiddleName, Nickname, Birthday, 0, true, name);
    return name;
}

void TUser::Assign(const TNorvaneCollectionItem *source)
{
    // The cast gives null for a null source as well as for an item of another class; either way
    // this record stays unchanged. The other Assign methods here rely on the same test.
    const auto *u = dynamic_cast<const TUser *>(source);
    if (!u)
        return;
    PID = u->PID;
    IsUsing = u->IsUsing;
    FirstName = u->FirstName;
    LastName = u->LastName;
    MiddleName = u->MiddleName;
    SexID = u->SexID;
    Birthday = u->Birthday;
    Nickname = u->Nickname;
    EMail = u->EMail;
    AdditionalField = u->AdditionalField;
    Descript = u->Descript;
    // Copies the content into this user's own TPhoto, so the two users never share one object.
    Photo->Assign(u->Photo.get());
    GroupID = u->GroupID;
    Demo = u->Demo;
    Registered = u->Registered;
    SkipRestrictionChecks = u->SkipRestrictionChecks;
    FullName = GetFullName();
}

// Compares the personal data and the group but not PID, so two records with different PIDs can be
// equal.
bool TUser::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *u = dynamic_cast<const TUser *>(other);
    return u && u->GroupID == GroupID && u->FirstName == FirstName && u->LastName == LastName
        && u->MiddleName == MiddleName && u->SexID == SexID && u->Nickname == Nickname && u->Birthday == Birthday;
}

void TUser::StreamFields(TNVStreamIO &io)
{
    io.Short(PID);
    io.Boolean(IsUsing);
    FixedOne(io);
    io.Short(FirstName);
    io.Short(LastName);
    io.Short(MiddleName);
    io.ByteAsInteger(SexID);
    io.DateTime(Birthday);
    io.Short(Nickname);
    io.Short(EMail);
    for (QString &field : AdditionalField)
        io.Short(field);
    if (io.Writing()) { // soft-wrapped lines are joined on the way out
        // Joined in a copy, so saving leaves the line breaks of Descript in memory as they are.
        QString joined = JoinWrappedLines(Descript);
        io.Long(joined);
    } else {
        io.Long(Descript);
    }
    io.Part(*Photo);
    FullName = GetFullName();
    // When there is no further block, GroupID, Demo and Registered keep the values they had before
    // the read.
    if (io.NextBlock()) {
        io.Short(GroupID);
        io.Boolean(Demo);
        io.DateTime(Registered);
        io.End();
    }
}

void TUser::LoadFromQuery(TNVDataSet *row)
{
    if (!row)
        return;
    auto text = [row](const char *column) { return GetFieldString(row, QString::fromLatin1(column), QString()); };
    PID = text("PID");
    GroupID = text("GroupID");
    FirstName = text("FirstName");
    LastName = text("LastName");
    MiddleName = text("MiddleName");
    Nickname = text("Nickname");
    EMail = text("EMail");
    // Column names count from 1 and the array from 0: i = 0 reads AdditionalField1 and i = 4 reads
    // AdditionalField5. The temporary behind qPrintable lives until the whole statement ends, so
    // the pointer is valid during the call.
    for (int i = 0; i < 5; ++i)
        AdditionalField[size_t(i)] = text(qPrintable(QStringLiteral("AdditionalField%1").arg(i + 1)));
    Descript = text("Descript");
    IsUsing = RequiredBool(row, QStringLiteral("IsUsing"));
    SexID = std::uint8_t(Required(row, QStringLiteral("SexID")).toLongLong());
    Birthday = RequiredDateTime(row, QStringLiteral("Birthday"));
    Demo = RequiredBool(row, QStringLiteral("Demo"));
    Registered = RequiredDateTime(row, QStringLiteral("Registered"));
    // The same user row supplies PhotoID; the picture itself comes from a separate query.
    Photo->LoadFromQuery(row);
    FullName = GetFullName();
}

// ---------------------------------------------------------------------------------------
// Group

void TUserGroupAccount::Assign(const TNorvaneCollectionItem *source)
{
    const auto *g = dynamic_cast<const TUserGroupAccount *>(source);
    if (!g)
        return;
    GroupID = g->GroupID;
    Name = g->Name;
    ExtraText1 = g->ExtraText1;
    ExtraText2 = g->ExtraText2;
    Demo = g->Demo;
    DisplayName = Name;
}

bool TUserGroupAccount::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *g = dynamic_cast<const TUserGroupAccount *>(other);
    // GroupID is left out, so groups with different ids are equal when Name and ExtraText2 agree.
    return g && g->Name == Name && g->ExtraText2 == ExtraText2;
}

void TUserGroupAccount::StreamFields(TNVStreamIO &io)
{
    // Must precede the writing of GroupID, or the undefined id would be stored. Saving can
    // therefore change the object.
    if (io.Writing() && GroupID == kUndefinedId)
        GroupID = NewRecordIdNow(); // kept from now on
    io.Short(GroupID);
    io.Short(Name);
    io.Short(ExtraText1);
    io.Short(ExtraText2);
    io.Boolean(Demo);
    io.End();
    DisplayName = Name;
}

void TUserGroupAccount::LoadFromQuery(TNVDataSet *row)
{
    if (!row)
        return;
    GroupID = GetFieldString(row, QStringLiteral("GroupID"), QString());
    Name = GetFieldString(row, QStringLiteral("Name"), QString());
    Demo = RequiredBool(row, QStringLiteral("Demo"));
    DisplayName = Name;
}

// ---------------------------------------------------------------------------------------
// Profile

void TAccessProfile::Assign(const TNorvaneCollectionItem *source)
{
    const auto *p = dynamic_cast<const TAccessProfile *>(source);
    if (!p)
        return;
    Name = p->Name;
    ProfileID = p->ProfileID;
    Rights = p->Rights;
}

bool TAccessProfile::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *p = dynamic_cast<const TAccessProfile *>(other);
    // ProfileID does not count: two profiles with the same name and the same rights are equal.
    return p && p->Name == Name && p->Rights == Rights;
}

void TAccessProfile::StreamFields(TNVStreamIO &io)
{
    io.Short(Name);
    if (io.Writing() && ProfileID == kUndefinedId)
        ProfileID = NewRecordId();
    io.Short(ProfileID);
    // The loop below only sets bits while reading, so rights held before would survive without
    // this reset.
    if (io.Reading())
        Rights.reset();
    // One byte per right in bit order: 1, 0, 1 stands for bits 0 and 2. The number of bytes is
    // Rights.size() and no count is stored, so changing that size or the meaning of a position
    // changes the format.
    for (size_t bit = 0; bit < Rights.size(); ++bit) {
        std::uint8_t set = Rights.test(bit) ? 1 : 0;
        io.Byte(set);
        if (io.Reading() && set != 0)
            Rights.set(bit);
    }
    io.End();
}

// ---------------------------------------------------------------------------------------
// Access account

namespace {
// Constant initialisation sets the null before any dynamic initialisation runs, so a look-up
// registered during start-up by another unit is not overwritten.
constinit TProfileRightsLookUp gProfileRightsLookUp = nullptr;
} // namespace

void SetProfileRightsLookUp(TProfileRightsLookUp lookUp) { gProfileRightsLookUp = lookUp; }
TProfileRightsLookUp ProfileRightsLookUp() { return gProfileRightsLookUp; }

std::function<QString(const QString &)> TAccessAccount::UserNameResolver = [](const QString &pid) { return UserNameByPID(pid); };
// Reads the global pointer at each call, so a look-up registered later takes effect without
// replacing this resolver.
std::function<TAccessRights(const QString &)> TAccessAccount::RightsResolver = [](const QString &profileId) {
    const TProfileRightsLookUp lookUp = gProfileRightsLookUp;
    return lookUp ? lookUp(profileId) : TAccessRights();
};

TAccessAccount::TAccessAccount(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection)
{
    Registered = Clock().Now();
}

// Must run after each change of PID or ProfileID, since UserName and Rights are snapshots. An
// emptied resolver yields an empty name or default rights instead of a failing call.
void TAccessAccount::RefreshDerived()
{
    UserName = UserNameResolver ? UserNameResolver(PID) : QString();
    Rights = RightsResolver ? RightsResolver(ProfileID) : TAccessRights();
}

// Only the digest is kept, so UserPassword must never be assigned the plain text.
void TAccessAccount::SetPassword(const QString &plain) { UserPassword = MakePasswordDigest(plain); }

// The qualification is needed because the member's name hides the free function of the same name.
bool TAccessAccount::PasswordMatches(const QString &typed) const { return quorvina::PasswordMatches(UserPassword, typed); }

void TAccessAccount::Assign(const TNorvaneCollectionItem *source)
{
    const auto *a = dynamic_cast<const TAccessAccount *>(source);
    if (!a)
        return;
    IsUsing = a->IsUsing;
    PID = a->PID;
    Login = a->Login;
    UserPassword = a->UserPassword;
    Registered = a->Registered;
    Expired = a->Expired;
    ProfileID = a->ProfileID;
    WebReady = a->WebReady;
    // Derived values are copied rather than resolved again, so the copy carries the source's
    // snapshot even if the look-up would now answer differently.
    UserName = a->UserName;
    Rights = a->Rights;
}

bool TAccessAccount::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *a = dynamic_cast<const TAccessAccount *>(other);
    // Login and password do not count: the same person with the same profile is the same account.
    return a && a->PID == PID && a->ProfileID == ProfileID;
}

void TAccessAccount::StreamFields(TNVStreamIO &io)
{
    if (io.Writing())
        RefreshDerived();
    io.Boolean(IsUsing);
    io.Short(PID);
    FixedOne(io);
    io.Short(Login);
    io.Short(UserPassword);
    io.DateTime(Registered);
    io.DateTime(Expired);
    // The blocks nest: WebReady is looked for only after the block with ProfileID. A stream that
    // ends earlier leaves the later fields at their previous values.
    if (io.NextBlock()) {
        io.Short(ProfileID);
        if (io.NextBlock()) {
            io.Boolean(WebReady);
            io.End();
        }
    }
    // Waits until all blocks are read, because the rights depend on ProfileID, which arrives after
    // the first block.
    if (io.Reading())
        RefreshDerived();
}

void TAccessAccount::LoadFromQuery(TNVDataSet *row)
{
    if (!row)
        return;
    IsUsing = RequiredBool(row, QStringLiteral("IsUsing"));
    WebReady = RequiredBool(row, QStringLiteral("WebReady"));
    PID = GetFieldString(row, QStringLiteral("PID"), QString());
    ProfileID = GetFieldString(row, QStringLiteral("ProfileID"), QString());
    Login = GetFieldString(row, QStringLiteral("Login"), QString());
    UserPassword = GetFieldString(row, QStringLiteral("UserPassword"), QString());
    Registered = RequiredDateTime(row, QStringLiteral("Registered"));
    Expired = RequiredDateTime(row, QStringLiteral("Expired"));
    RefreshDerived();
}

// ---------------------------------------------------------------------------------------
// Action log entry

TActionAccount::TActionAccount(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection)
{
    // A new entry is stamped with the moment of its construction; Assign and reading replace that
    // time.
    ActionTime = Clock().Now();
}

void TActionAccount::Assign(const TNorvaneCollectionItem *source)
{
    const auto *a = dynamic_cast<const TActionAccount *>(source);
    if (!a)
        return;
    ActionTime = a->ActionTime;
    ActionID = a->ActionID;
    UserLogin = a->UserLogin;
    UserPID = a->UserPID;
    TargetName = a->TargetName;
    TargetID = a->TargetID;
    TargetFile = a->TargetFile;
    Flag = a->Flag;
}

void TActionAccount::StreamFields(TNVStreamIO &io)
{
    io.DateTime(ActionTime);
    io.Integer(ActionID);
    io.Short(UserLogin);
    io.Short(UserPID);
    // TargetName and TargetFile use the long string form and the other texts the short one; both
    // directions depend on this choice, so switching one changes the stored format.
    io.Long(TargetName);
    io.Short(TargetID);
    io.Long(TargetFile);
    io.Byte(Flag);
    io.End();
}

TAccessAccount &CurrentAccessAccount()
{
    // Created at the first call and shared by all callers through the reference, so a change made
    // by one is seen by the others. Its Registered time is that of the first call.
    static TAccessAccount account;
    return account;
}

} // namespace quorvina

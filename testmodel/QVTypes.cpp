/*
 * Copies, compares, names and stores the connection record of a testing centre, and copies a web
 * participant's record. Saving first turns the four passwords into the form they are stored in,
 * then writes the fields one after another; loading reads them back in exactly that order, so a
 * change to one side needs the same change to the other. The two FTP parts at the end each follow
 * a marker byte, which lets loading stop early at a record without them. One table of password
 * fields serves both the length check and saving, and its order decides which stored password goes
 * where.
 */
#include "testmodel/QVTypes.h"

#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonFuncs.h"
#include "platform/NVProtectedSecret.h"
#include "testmodel/QVDef.h"

#include <array>

namespace quorvina {

namespace {

// An enumeration held as a byte: written as a 32-bit integer, read back into its low byte.
void WriteByteAsInteger(TNVFileStream *stream, std::uint8_t value) { stream->WriteInteger(value); }
// Keeps only the low eight bits, so 258 in the stream becomes 2 and -1 becomes 255; no range check
// tells the caller.
std::uint8_t ReadByteFromInteger(TNVFileStream *stream) { return std::uint8_t(stream->ReadInteger() & 0xFF); }

// A stored password: protected or plain; a protected one that cannot be opened reads empty.
QString ReadPassword(TNVFileStream *stream, bool *passwordsLost)
{
    const QString stored = stream->ReadShortString();
    TSecretState state = TSecretState::Legacy;
    QString plain = UnprotectSecret(stored, &state);
    // The flag is only ever raised here, so one variable can gather the result over several
    // passwords or records; the caller has to set it to false beforehand.
    if (state == TSecretState::Failed && passwordsLost)
        *passwordsLost = true;
    return plain;
}

// Holds a pointer to member rather than a value, so the same table works on any record through the
// .* and ->* operators.
struct TPasswordField {
    QString TServerConn::*Field;
    const char *Caption; // Russian, as it names the password in a message
};

// The order is relied on: SaveToStream writes entries 0 and 1 with the two database users and
// entries 2 and 3 with the FTP parts. Swapping two rows would store passwords under the wrong
// connection.
const std::array<TPasswordField, 4> &PasswordFields()
{
    static const std::array<TPasswordField, 4> fields = {{
        {&TServerConn::Password1, "пароль первого подключения к базе данных"},
        {&TServerConn::Password2, "пароль второго подключения к базе данных"},
        {&TServerConn::FtpPassword1, "пароль первого подключения FTP"},
        {&TServerConn::FtpPassword2, "пароль второго подключения FTP"},
    }};
    return fields;
}

} // namespace

// Both database connections start from the same default host and port.
TServerConn::TServerConn(TNorvaneCollection *collection)
    : TNorvaneCollectionItem(collection), DatabaseName(DefaultCenterDatabaseName), Host1(DefaultCenterHost),
      Port1(DefaultCenterPort), Host2(DefaultCenterHost), Port2(DefaultCenterPort), OptionFlag(DefaultCenterOptionFlag),
      OptionNumber(DefaultCenterOptionNumber), TestsPath(DefaultCenterTestsPath)
{
}

// A null source, one of another type or the record itself leaves this record unchanged, because
// the cast gives null for the first two. Fields are copied by hand, so a new field needs a line
// here as well as in saving and loading.
void TServerConn::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TServerConn *>(source);
    if (!s || s == this)
        return;
    Name = s->Name;
    Comment = s->Comment;
    CenterKind = s->CenterKind;
    TextMode = s->TextMode;
    DatabaseName = s->DatabaseName;
    Host1 = s->Host1;
    Port1 = s->Port1;
    Host2 = s->Host2;
    Port2 = s->Port2;
    User1 = s->User1;
    Password1 = s->Password1;
    User2 = s->User2;
    Password2 = s->Password2;
    OptionFlag = s->OptionFlag;
    OptionNumber = s->OptionNumber;
    LocalFolder = s->LocalFolder;
    TestsPath = s->TestsPath;
    ShowParticipantList = s->ShowParticipantList;
    HasExtra = s->HasExtra;
    ExtraText = s->ExtraText;
    FtpHost1 = s->FtpHost1;
    FtpPort1 = s->FtpPort1;
    FtpUser1 = s->FtpUser1;
    FtpPassword1 = s->FtpPassword1;
    FtpAnonymous1 = s->FtpAnonymous1;
    FtpHost2 = s->FtpHost2;
    FtpPort2 = s->FtpPort2;
    FtpAnonymous2 = s->FtpAnonymous2;
    FtpUser2 = s->FtpUser2;
    FtpPassword2 = s->FtpPassword2;
    TransferKind = s->TransferKind;
}

// Compares what identifies the connections, not the whole record: two records that differ only in
// users, passwords, comment or folders count as equal. A null or differently typed item is
// unequal.
bool TServerConn::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TServerConn *>(other);
    if (!o)
        return false;
    return Name == o->Name && CenterKind == o->CenterKind && DatabaseName == o->DatabaseName && Host1 == o->Host1
           && Port1 == o->Port1 && Host2 == o->Host2 && Port2 == o->Port2 && TransferKind == o->TransferKind
           && FtpHost1 == o->FtpHost1 && FtpPort1 == o->FtpPort1 && FtpHost2 == o->FtpHost2 && FtpPort2 == o->FtpPort2;
}

void TServerConn::SaveToStream(TNVFileStream *stream) { SaveToStream(stream, TCenterPasswordForm::Protected); }

void TServerConn::SaveToStream(TNVFileStream *stream, TCenterPasswordForm form)
{
    // The stored passwords first, so a password that cannot be stored stops the record
    // before any of it is written.
    std::array<QString, 4> stored;
    if (form == TCenterPasswordForm::Protected) {
        QString message;
        if (!CenterPasswordsFit(*this, &message))
            throw ENVError(message);
        // Both branches fill the array by table index, so the writing below is the same for either
        // form.
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = ProtectSecret(this->*PasswordFields()[i].Field);
    } else {
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = this->*PasswordFields()[i].Field;
    }

    stream->WriteString(Name, 1);
    stream->WriteString(Comment, 1);
    WriteByteAsInteger(stream, CenterKind);
    WriteByteAsInteger(stream, TextMode);
    stream->WriteString(DatabaseName, 1);
    stream->WriteString(Host1, 1);
    stream->WriteInteger(Port1);
    stream->WriteString(Host2, 1);
    stream->WriteInteger(Port2);
    stream->WriteString(User1, 1);
    stream->WriteString(stored[0], 1);
    stream->WriteString(User2, 1);
    stream->WriteString(stored[1], 1);
    stream->WriteBoolean(OptionFlag);
    stream->WriteInteger(OptionNumber);
    // The two paths are written with 2 and read back by ReadLongString; the other strings use 1
    // and ReadShortString. The pairs must stay matched or all later reads shift.
    stream->WriteString(LocalFolder, 2);
    stream->WriteString(TestsPath, 2);
    stream->WriteBoolean(ShowParticipantList);
    stream->WriteBoolean(HasExtra);
    // The text is present only when the flag just written is true; loading tests the same flag
    // before reading it.
    if (HasExtra)
        stream->WriteString(ExtraText, 1);

    // Nonzero marker: the first FTP part follows. Loading ends the record at a zero here.
    stream->WriteByte(1);
    stream->WriteString(FtpHost1, 1);
    stream->WriteInteger(FtpPort1);
    stream->WriteString(FtpUser1, 1);
    stream->WriteString(stored[2], 1);

    // A second marker, for the rest of the FTP settings and the transfer kind.
    stream->WriteByte(1);
    stream->WriteBoolean(FtpAnonymous1);
    stream->WriteString(FtpHost2, 1);
    stream->WriteInteger(FtpPort2);
    stream->WriteBoolean(FtpAnonymous2);
    stream->WriteString(FtpUser2, 1);
    stream->WriteString(stored[3], 1);
    WriteByteAsInteger(stream, TransferKind);

    // The closing zero, which loading consumes so that the stream stands at whatever comes after
    // the record.
    stream->WriteByte(0);
}

// With a null flag, a password that cannot be opened just reads empty and the caller isn't told.
void TServerConn::LoadFromStream(TNVFileStream *stream) { LoadFromStream(stream, nullptr); }

void TServerConn::LoadFromStream(TNVFileStream *stream, bool *passwordsLost)
{
    stream->ReadShortString(Name);
    stream->ReadShortString(Comment);
    CenterKind = ReadByteFromInteger(stream);
    TextMode = ReadByteFromInteger(stream);
    stream->ReadShortString(DatabaseName);
    stream->ReadShortString(Host1);
    Port1 = stream->ReadInteger();
    stream->ReadShortString(Host2);
    Port2 = stream->ReadInteger();
    stream->ReadShortString(User1);
    Password1 = ReadPassword(stream, passwordsLost);
    stream->ReadShortString(User2);
    Password2 = ReadPassword(stream, passwordsLost);
    OptionFlag = stream->ReadBoolean();
    OptionNumber = stream->ReadInteger();
    stream->ReadLongString(LocalFolder);
    stream->ReadLongString(TestsPath);
    // Gives a non-empty path a closing slash, so "tests" becomes "tests/" while "tests/" and an
    // empty path stay as they are.
    if (!TestsPath.isEmpty() && !TestsPath.endsWith(QLatin1Char('/')))
        TestsPath += QLatin1Char('/');
    ShowParticipantList = stream->ReadBoolean();
    HasExtra = stream->ReadBoolean();
    if (HasExtra)
        stream->ReadShortString(ExtraText);

    // A zero ends the record here. The FTP fields and TransferKind then keep the values they had
    // before the call, which matters when a record already in use is loaded again.
    if (stream->ReadByte() == 0)
        return;
    stream->ReadShortString(FtpHost1);
    FtpPort1 = stream->ReadInteger();
    stream->ReadShortString(FtpUser1);
    FtpPassword1 = ReadPassword(stream, passwordsLost);

    if (stream->ReadByte() == 0)
        return;
    FtpAnonymous1 = stream->ReadBoolean();
    stream->ReadShortString(FtpHost2);
    FtpPort2 = stream->ReadInteger();
    FtpAnonymous2 = stream->ReadBoolean();
    stream->ReadShortString(FtpUser2);
    FtpPassword2 = ReadPassword(stream, passwordsLost);
    TransferKind = ReadByteFromInteger(stream);
    stream->ReadByte(); // end of the record
}

QString TServerConn::GetDisplayName() const
{
    return TrimBlanks(Name) + QStringLiteral(" [") + TrimBlanks(Host1) + QLatin1Char(']');
}

// Checks the passwords in table order and stops at the first that is too long, so the message
// names just that one. The message pointer may be null; on success the text is cleared.
bool CenterPasswordsFit(const TServerConn &center, QString *message)
{
    const int limit = MaxProtectedSecretLength();
    for (const TPasswordField &f : PasswordFields()) {
        // The protected form holds the password's UTF-8 bytes: one per Latin letter or
        // digit, two per Russian letter.
        if (ProtectedSecretFits(center.*f.Field))
            continue;
        // The first arg call fills %1 and %2 together; the second puts the limit into both places
        // marked %3.
        if (message)
            *message = QStringLiteral("Центр тестирования \"%1\": %2 длиннее %3 байт.\r"
                                      "Такой пароль не может быть сохранен; сократите его до %3 байт "
                                      "(латинская буква или цифра занимает 1 байт, русская буква — 2).")
                           .arg(TrimBlanks(center.Name), QString::fromUtf8(f.Caption))
                           .arg(limit);
        return false;
    }
    if (message)
        message->clear();
    return true;
}

void TWebParticipantItem::Assign(const TWebParticipantItem *source)
{
    if (!source || source == this)
        return;
    UserPID = source->UserPID;
    UserLogin = source->UserLogin;
    UserPassword = source->UserPassword;
    UserGroupID = source->UserGroupID;
}

} // namespace quorvina

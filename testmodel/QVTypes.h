#pragma once
// The centre record TServerConn (a web-testing centre's connection settings) and the
// participant record of the web mode TWebParticipantItem.
//
// Stream form of a centre: fields 1 to 18, HasExtra, ExtraText only when HasExtra, byte 1,
// the first FTP block (21 to 24), byte 1, the second block (25 to 31), end byte 0. A reader
// of an older record keeps the values of the blocks the record does not hold.
//
// The four passwords are plain in memory. The centre list stores them protected
// (ProtectSecret); centre files (".dtc") carry them plain. Readers accept both forms.

#include "foundation/UCommonTypes.h"

#include <QString>

#include <cstdint>

namespace quorvina {

class TNVFileStream;

// How a centre writes its passwords to a stream.
enum class TCenterPasswordForm {
    Protected, // the per-user protected form: the agent's own centre list
    Plain      // as they are: centre files made for another computer (tools, tests)
};

class TServerConn : public TNorvaneCollectionItem {
public:
    explicit TServerConn(TNorvaneCollection *collection = nullptr);

    QString Name;                     // 1
    QString Comment;                  // 2, not interpreted
    std::uint8_t CenterKind = 2;      // 3, not interpreted
    std::uint8_t TextMode = 1;        // 4: 0 Windows-1251, 1 UTF-8 in the centre's database
    QString DatabaseName;             // 5
    QString Host1;                    // 6: first connection profile
    std::int32_t Port1 = 3306;        // 7
    QString Host2;                    // 8: second profile, the one the agent uses
    std::int32_t Port2 = 3306;        // 9
    QString User1;                    // 10
    QString Password1;                // 11, plain in memory
    QString User2;                    // 12
    QString Password2;                // 13, plain in memory
    bool OptionFlag = true;           // 14, not interpreted
    std::int32_t OptionNumber = 500000; // 15, not interpreted
    QString LocalFolder;              // 16, not interpreted
    QString TestsPath;                // 17: ends with "/" unless empty
    bool ShowParticipantList = true;  // 18: the web log-on page lists participants
    bool HasExtra = false;            // 19
    QString ExtraText;                // 20, written only when HasExtra
    QString FtpHost1;                 // 21: first FTP profile, not interpreted
    std::int32_t FtpPort1 = 21;       // 22
    QString FtpUser1;                 // 23
    QString FtpPassword1;             // 24, plain in memory
    bool FtpAnonymous1 = false;       // 25, not interpreted
    QString FtpHost2;                 // 26: the FTP profile test packages come from
    std::int32_t FtpPort2 = 21;       // 27
    bool FtpAnonymous2 = true;        // 28
    QString FtpUser2;                 // 29
    QString FtpPassword2;             // 30, plain in memory
    std::uint8_t TransferKind = 0;    // 31: 0 by FTP, 1 from the database

    // Copies all 31 fields from another centre; a missing source or another class is ignored.
    void Assign(const TNorvaneCollectionItem *source) override;
    // Name, CenterKind, DatabaseName, Host1, Port1, Host2, Port2, TransferKind, FtpHost1,
    // FtpPort1, FtpHost2 and FtpPort2 equal; passwords and TextMode do not count.
    bool IsEqual(const TNorvaneCollectionItem *other) const override;

    // The centre list's form: passwords protected.
    void SaveToStream(TNVFileStream *stream) override;
    // Raises ENVError, before writing anything, when a password is too long for its
    // protected form (see CenterPasswordsFit) or the protection key cannot be made.
    void SaveToStream(TNVFileStream *stream, TCenterPasswordForm form);

    void LoadFromStream(TNVFileStream *stream) override;
    // *passwordsLost becomes true (it is never reset) when a stored protected password
    // cannot be opened; that password reads empty.
    void LoadFromStream(TNVFileStream *stream, bool *passwordsLost);

    // Name and Host1 without leading and trailing blanks: "Name [Host1]".
    QString GetDisplayName() const;
};

// True when every password of the centre can be stored in its protected form (at most
// MaxProtectedSecretLength() bytes of UTF-8); else false and, when message is given, a text
// for the person naming the password and the limit.
bool CenterPasswordsFit(const TServerConn &center, QString *message);

// A participant of a centre (one entry of the web mode's participant list), filled from
// the centre's access accounts. No stream form.
class TWebParticipantItem {
public:
    TWebParticipantItem() = default;

    QString UserPID;
    QString UserLogin;
    QString UserPassword;
    QString UserGroupID;

    // Copies the four texts; a missing source is ignored.
    void Assign(const TWebParticipantItem *source);
};

} // namespace quorvina

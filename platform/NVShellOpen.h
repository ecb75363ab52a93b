#pragma once
// The opening rule: what the program hands to the desktop to open with the person's own
// applications (web and mail links, supplementary documents of a test, media the player
// cannot play), and the one place that does it.
//
//  - web addresses: http and https with a host;
//  - mail links: mailto with an address and no query part (a query can carry a body,
//    copies or attachments the person did not write);
//  - local files: only names that the confining resolver (ResolveAttachmentPath,
//    ResolveTestAttachmentPath) turns into a path, and only regular files that are not
//    programs, scripts or desktop launchers, by permission, by name and by content.
//
// Everything else is not opened. The desktop itself is behind IDesktopOpener, so tests
// record what would be opened instead of launching it.

#include <QString>
#include <QUrl>

namespace quorvina {

enum class TOpenVerdict {
    Open,            // allowed; Url is what is opened
    NotAnAddress,    // a scheme other than http, https and mailto, or a malformed address
    MailWithQuery,   // a mailto link with a query part
    Missing,         // the resolver refused the name, or there is no such file
    NotAFile,        // a folder or a special file
    Executable,      // execute permission, or a program of any system
    Script,          // a script of any language
    DesktopLauncher, // a desktop entry (".desktop")
    KindNotAllowed   // not of a kind the caller allows (the player's fallback: media only)
};

struct TOpenDecision {
    TOpenVerdict Verdict = TOpenVerdict::Missing;
    QUrl Url;
    bool Allowed() const { return Verdict == TOpenVerdict::Open; }
};

// Which local documents a caller opens.
enum class TDocumentKinds {
    AnyDocument, // every document that passes the type checks
    MediaOnly    // audio, video and image files only
};

// An http, https or mailto address.
TOpenDecision CheckWebAddress(const QString &address);
// A local path (already resolved): a regular file, not a program, script or launcher,
// of the kinds asked for. Links are followed and the file they lead to is checked.
TOpenDecision CheckLocalDocument(const QString &path, TDocumentKinds kinds = TDocumentKinds::AnyDocument);
// A name stored in a file: an address is checked as one; any other name goes through
// ResolveAttachmentPath(name, owningFile, baseFolder) and the local checks.
TOpenDecision CheckAttachment(const QString &name, const QString &owningFile, const QString &baseFolder);
// The same with ResolveTestAttachmentPath(name, owningTest) (base: the tests folder).
TOpenDecision CheckTestAttachment(const QString &name, const QString &owningTest);

class IDesktopOpener {
public:
    virtual ~IDesktopOpener() = default;
    // Hands the address to the desktop; false when nothing could open it.
    virtual bool OpenUrl(const QUrl &url) = 0;
};

// The opener in force; never null (the default opens nothing and says so).
IDesktopOpener &DesktopOpener();
// Installs an opener (not owned); nullptr restores the default.
void SetDesktopOpener(IDesktopOpener *opener);

// Opens what the rule allowed; false when it refused or the desktop could not open it.
bool OpenDecided(const TOpenDecision &decision);
bool OpenWebAddress(const QString &address);
bool OpenAttachment(const QString &name, const QString &owningFile, const QString &baseFolder);
bool OpenTestAttachment(const QString &name, const QString &owningTest);
// The media player's fallback for a file it cannot play: audio, video and image only.
bool OpenMediaFileOnDesktop(const QString &path);

} // namespace quorvina

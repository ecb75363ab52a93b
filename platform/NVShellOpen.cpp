/*
 * Decides whether a web address, mail address or local file may be handed to the desktop, and
 * hands over only what passed. The Check functions do the judging and return a verdict with the
 * URL to open; they open nothing themselves. Attachment names starting with a web scheme go to the
 * address check, while others are resolved to a path and go to the document check. The Open
 * functions pass the decision through OpenDecided to the current opener, a process-wide pointer
 * set by SetDesktopOpener. Until one is set, every open returns false.
 */
#include "platform/NVShellOpen.h"

#include "foundation/NVPath.h"
#include "foundation/UCommonFuncs.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

namespace quorvina {
namespace {

// Stands in while no opener is set, so callers of DesktopOpener need no null test.
class TNoDesktop final : public IDesktopOpener {
public:
    bool OpenUrl(const QUrl &) override { return false; }
};

TNoDesktop g_noDesktop;
IDesktopOpener *g_opener = nullptr;

// A refusal carries an empty URL, so there is nothing to open by mistake.
TOpenDecision Refuse(TOpenVerdict verdict) { return {verdict, {}}; }

// Looks at the prefix only, colon included, so "httpnotes.txt" is a file name. Other schemes, such
// as "ftp:", give false too, and the text is then treated as a file name.
bool HasWebScheme(const QString &name)
{
    for (const char *scheme : {"http:", "https:", "mailto:"})
        if (name.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

// Names the desktop would run rather than show: programs and installers of Windows (the
// tests come from there, and an emulator may be registered for them), and scripts whose
// names the type database takes for plain text.
const QSet<QString> &ProgramSuffixes()
{
    // Entries are lower case and without a dot, because CheckLocalDocument looks up a lower-cased
    // QFileInfo suffix.
    static const QSet<QString> set = {QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("scr"),
                                      QStringLiteral("pif"), QStringLiteral("cpl"), QStringLiteral("msi"),
                                      QStringLiteral("msp"), QStringLiteral("lnk"), QStringLiteral("jar"),
                                      QStringLiteral("appimage"), QStringLiteral("run"), QStringLiteral("bin"),
                                      QStringLiteral("elf"), QStringLiteral("so"), QStringLiteral("deb"),
                                      QStringLiteral("rpm")};
    return set;
}

// Kept apart from ProgramSuffixes because a match gives the verdict Script instead of Executable.
const QSet<QString> &ScriptSuffixes()
{
    static const QSet<QString> set = {QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("vbs"),
                                      QStringLiteral("vbe"), QStringLiteral("js"), QStringLiteral("jse"),
                                      QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("ps1"),
                                      QStringLiteral("psm1"), QStringLiteral("hta"), QStringLiteral("reg"),
                                      QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("csh"),
                                      QStringLiteral("ksh"), QStringLiteral("zsh"), QStringLiteral("py"),
                                      QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"),
                                      QStringLiteral("tcl"), QStringLiteral("lua"), QStringLiteral("command")};
    return set;
}

// inherits() also matches types derived from the named one, which a comparison of names would
// miss.
bool IsLauncherType(const QMimeType &type) { return type.inherits(QStringLiteral("application/x-desktop")); }

bool IsScriptType(const QMimeType &type)
{
    // Scripts are executables that are also text (shell, Python, Perl, JavaScript...).
    return type.inherits(QStringLiteral("application/x-shellscript")) ||
           (type.inherits(QStringLiteral("application/x-executable")) && type.inherits(QStringLiteral("text/plain"))) ||
           type.inherits(QStringLiteral("text/vbscript")) || type.inherits(QStringLiteral("application/x-ms-shortcut"));
}

bool IsProgramType(const QMimeType &type)
{
    for (const char *name : {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
                             "application/x-ms-dos-executable", "application/x-msdownload", "application/x-msi",
                             "application/x-ms-shortcut", "application/x-java-archive", "application/vnd.appimage",
                             "application/x-iso9660-appimage", "application/vnd.microsoft.portable-executable"})
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// Goes by the first part of the type name, so "image/svg+xml" counts as media as well.
bool IsMediaType(const QMimeType &type)
{
    const QString name = type.name();
    return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
           name.startsWith(QLatin1String("image/"));
}

} // namespace

// Strict parsing rejects malformed text instead of repairing it, so the URL judged is the one the
// person wrote, apart from outer spaces.
TOpenDecision CheckWebAddress(const QString &address)
{
    const QString text = address.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return Refuse(TOpenVerdict::NotAnAddress);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // "http:page" parses as a valid URL with a path and no host, so validity alone is not
        // enough.
        if (url.host().isEmpty())
            return Refuse(TOpenVerdict::NotAnAddress);
        return {TOpenVerdict::Open, url};
    }
    if (scheme == QLatin1String("mailto")) {
        // A mailto query can preset the subject, body and other fields of the message. The raw
        // text is searched as well, which also catches a "?" after a "#", where the parser sees no
        // query.
        if (url.hasQuery() || text.contains(QLatin1Char('?')))
            return Refuse(TOpenVerdict::MailWithQuery);
        if (url.path().trimmed().isEmpty())
            return Refuse(TOpenVerdict::NotAnAddress);
        return {TOpenVerdict::Open, url};
    }
    // Only the schemes above pass; text without a scheme and "file:" addresses both end here.
    return Refuse(TOpenVerdict::NotAnAddress);
}

// The order of the tests sets the verdict: existence, file kind, execute permission, suffixes,
// detected types and last the media limit. The first test that fails is the one reported.
TOpenDecision CheckLocalDocument(const QString &path, TDocumentKinds kinds)
{
    if (path.isEmpty())
        return Refuse(TOpenVerdict::Missing);
    const QFileInfo given(path);
    const QString target = given.canonicalFilePath(); // links followed; "" when missing
    if (target.isEmpty())
        return Refuse(TOpenVerdict::Missing);
    const QFileInfo info(target);
    // Folders and devices exist and pass the test above, but are stopped here.
    if (!info.isFile())
        return Refuse(TOpenVerdict::NotAFile);

    constexpr auto anyExecute = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    // One execute bit is enough, whatever the file holds: a document with mode 0755 is refused,
    // one with 0644 goes on.
    if (info.permissions() & anyExecute)
        return Refuse(TOpenVerdict::Executable);

    // Both the name the person clicked and the file it leads to, by name and by content:
    // a script named "picture.png" is still a script.
    QMimeDatabase types;
    // The name is ignored here, so a misleading extension cannot hide what the content shows.
    const QMimeType byContent = types.mimeTypeForFile(target, QMimeDatabase::MatchContent);
    QList<QMimeType> seen = {byContent};
    // For a link "notes.txt" leading to "setup.exe", the first name passes and the second gives
    // Executable. Types are only gathered in this loop, so a suffix verdict wins over a type
    // verdict.
    for (const QString &name : {given.fileName(), info.fileName()}) {
        seen.append(types.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
        // suffix() is the part after the last dot, so "photo.png.exe" is judged as "exe".
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (ProgramSuffixes().contains(suffix))
            return Refuse(TOpenVerdict::Executable);
        if (ScriptSuffixes().contains(suffix))
            return Refuse(TOpenVerdict::Script);
        if (suffix == QLatin1String("desktop"))
            return Refuse(TOpenVerdict::DesktopLauncher);
    }
    for (const QMimeType &type : seen)
        if (IsLauncherType(type))
            return Refuse(TOpenVerdict::DesktopLauncher);
    // Must run before the program test: a script type that inherits both application/x-executable
    // and text/plain satisfies both, and would be reported as Executable.
    for (const QMimeType &type : seen)
        if (IsScriptType(type))
            return Refuse(TOpenVerdict::Script);
    for (const QMimeType &type : seen)
        if (IsProgramType(type))
            return Refuse(TOpenVerdict::Executable);

    if (kinds == TDocumentKinds::MediaOnly) {
        // The default mode weighs name and content together to give one type, unlike the separate
        // look-ups above.
        const QMimeType type = types.mimeTypeForFile(target);
        if (!IsMediaType(type))
            return Refuse(TOpenVerdict::KindNotAllowed);
    }
    // The URL is built from the resolved target, so the desktop gets the path that was checked and
    // not the link.
    return {TOpenVerdict::Open, QUrl::fromLocalFile(target)};
}

// The scheme is tested before any path is resolved, so a name starting with "http:" is never
// looked up as a file, even when the address check refuses it.
TOpenDecision CheckAttachment(const QString &name, const QString &owningFile, const QString &baseFolder)
{
    const QString text = name.trimmed();
    if (HasWebScheme(text))
        return CheckWebAddress(text);
    if (text.isEmpty())
        return Refuse(TOpenVerdict::Missing);
    const QString resolved = ResolveAttachmentPath(text, owningFile, baseFolder);
    if (resolved.isEmpty())
        return Refuse(TOpenVerdict::Missing);
    return CheckLocalDocument(LocalPath(resolved));
}

// Takes the same steps as CheckAttachment, but resolves the name against the owning test alone,
// without a base folder.
TOpenDecision CheckTestAttachment(const QString &name, const QString &owningTest)
{
    const QString text = name.trimmed();
    if (HasWebScheme(text))
        return CheckWebAddress(text);
    if (text.isEmpty())
        return Refuse(TOpenVerdict::Missing);
    const QString resolved = ResolveTestAttachmentPath(text, owningTest);
    if (resolved.isEmpty())
        return Refuse(TOpenVerdict::Missing);
    return CheckLocalDocument(LocalPath(resolved));
}

IDesktopOpener &DesktopOpener() { return g_opener ? *g_opener : g_noDesktop; }
// The opener is not owned: the caller must keep it alive while it is set. Passing null brings back
// the one that opens nothing.
void SetDesktopOpener(IDesktopOpener *opener) { g_opener = opener; }

// && stops a refused decision before the opener is asked. False can mean refused or failed to
// open; a caller that needs the reason has to call the Check function itself.
bool OpenDecided(const TOpenDecision &decision) { return decision.Allowed() && DesktopOpener().OpenUrl(decision.Url); }
bool OpenWebAddress(const QString &address) { return OpenDecided(CheckWebAddress(address)); }
bool OpenAttachment(const QString &name, const QString &owningFile, const QString &baseFolder)
{
    return OpenDecided(CheckAttachment(name, owningFile, baseFolder));
}
bool OpenTestAttachment(const QString &name, const QString &owningTest)
{
    return OpenDecided(CheckTestAttachment(name, owningTest));
}
// Applies the media limit on top of the other tests, so a PDF gives false here.
bool OpenMediaFileOnDesktop(const QString &path)
{
    return OpenDecided(CheckLocalDocument(path, TDocumentKinds::MediaOnly));
}

} // namespace quorvina

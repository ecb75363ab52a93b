/*
 * Answers each question about the machine in two stages: the hook is asked first, and the system
 * is queried only when there is no hook or it gives nullopt. No answer is stored here, so each
 * call asks afresh. A query that finds nothing ends in an empty string.
 */
#include "foundation/UdmInfo.h"

#include <QNetworkInterface>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace quorvina {

TdmInfo dmInfo;
std::function<std::optional<QString>(TComputerFact)> ComputerFactHook;

namespace {

std::optional<QString> Hooked(TComputerFact fact)
{
    if (ComputerFactHook)
        return ComputerFactHook(fact);
    return std::nullopt;
}

} // namespace

QString TdmInfo::IPAddress() const
{
    // Tests whether a value is present, not its text: a hooked empty string is returned as it
    // stands.
    if (const auto hooked = Hooked(TComputerFact::IPAddress))
        return *hooked;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address.toString();
        }
    }
    return {};
}

QString TdmInfo::ComputerName() const
{
    if (const auto hooked = Hooked(TComputerFact::ComputerName))
        return *hooked;
    return QSysInfo::machineHostName();
}

QString TdmInfo::UserName() const
{
    if (const auto hooked = Hooked(TComputerFact::UserName))
        return *hooked;
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit; the buffer is then 16384 bytes.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry can also give 0 but leaves found null, so both are tested. pw_name
    // points into buffer and must be copied before returning.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? qEnvironmentVariable("LOGNAME") : fromEnvironment;
}

} // namespace quorvina

// The child process of the kill tests: runs one transfer and, when a point is named,
// kills itself there with SIGKILL (no clean-up of any kind runs).
//
//   quorvina_kill_child http URL LOCALFILE POINT
//   quorvina_kill_child ftp PORT REMOTEFILE LOCALFILE POINT
//   quorvina_kill_child unzip ARCHIVE TARGETFOLDER POINT
//
// POINT "-" names none. Exit code 0: the transfer finished; 1: it failed; 2: bad use.

#include "foundation/NVErrors.h"
#include "foundation/NVTestPoints.h"
#include "foundation/UdmArchive.h"
#include "foundation/UdmFTP.h"
#include "foundation/UdmInet.h"
#include "foundation/UiHooks.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace quorvina;

namespace {

const char *killPoint = nullptr;

void KillAtPoint(const char *point)
{
    if (killPoint && std::strcmp(point, killPoint) == 0)
        std::raise(SIGKILL);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    if (argc < 5)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const char *point = argv[argc - 1];
    if (std::strcmp(point, "-") != 0)
        killPoint = point;
    SetTestPointHook(&KillAtPoint);
    try {
        if (mode == QLatin1String("http") && argc == 5)
            return dmInet.DownloadFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), false, QString(), 0) ? 0 : 1;
        if (mode == QLatin1String("ftp") && argc == 6)
            return dmFTP.DownloadFileByFTP(QString::fromUtf8(argv[3]), QString::fromLocal8Bit(argv[4]),
                                           QStringLiteral("127.0.0.1"), true, QString(), QString(), std::atoi(argv[2]))
                       ? 0
                       : 1;
        if (mode == QLatin1String("unzip") && argc == 5)
            return dmArchive.ExtractArchive(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString(), nullptr)
                       ? 0
                       : 1;
    } catch (const ENVError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}

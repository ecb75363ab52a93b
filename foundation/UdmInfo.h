#pragma once
// The computer-information data module: the facts about this computer that sessions and
// notification mails record.

#include <QString>

namespace quorvina {

class TdmInfo {
public:
    // The first IPv4 address of an interface that is up and not a loopback ("" when there
    // is none).
    QString IPAddress() const;
    // The computer's network (host) name.
    QString ComputerName() const;
    // The name the person is logged on to the system with.
    QString UserName() const;
};

extern TdmInfo dmInfo;

} // namespace quorvina

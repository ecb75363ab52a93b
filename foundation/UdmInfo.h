#pragma once
// The computer-information data module: the facts about this computer that sessions and
// notification mails record.

#include <QString>

#include <functional>
#include <optional>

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

// The facts a test can make the computer report instead (an empty text is a computer that
// reports nothing); nullopt keeps the machine's own. Empty in the program.
enum class TComputerFact { IPAddress, ComputerName, UserName };
extern std::function<std::optional<QString>(TComputerFact)> ComputerFactHook;

} // namespace quorvina

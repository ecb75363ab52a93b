// Computer facts recorded with sessions: an IPv4 address that is not the loopback one, a
// host name and a login name.

#include <gtest/gtest.h>

#include "foundation/UdmInfo.h"

#include <QHostAddress>

using namespace quorvina;

TEST(ComputerInfo, FactsOfThisComputer)
{
    const QString ip = dmInfo.IPAddress();
    if (!ip.isEmpty()) {
        QHostAddress address;
        ASSERT_TRUE(address.setAddress(ip)) << ip.toStdString();
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(address.isLoopback());
    }
    EXPECT_FALSE(dmInfo.ComputerName().isEmpty());
    EXPECT_FALSE(dmInfo.UserName().isEmpty());
    EXPECT_FALSE(dmInfo.UserName().contains(QLatin1Char('\n')));
}

// The choice of the address a phone on the shop's network reaches the computer at.
#include "services/network_interfaces.h"

#include <QTest>

namespace {

using Interfaces = QList<NetworkInterfaceEntry>;

// Builds one interface entry from a name and address strings, each string parsed by QHostAddress
// in the order given.
NetworkInterfaceEntry iface(const char* name, std::initializer_list<const char*> addresses)
{
    NetworkInterfaceEntry e;
    e.name = QString::fromUtf8(name);
    for (const char* a : addresses)
        e.addresses.append(QHostAddress(QString::fromLatin1(a)));
    return e;
}

}  // namespace

class NetworkInterfacesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<Interfaces>("interfaces");
        QTest::addColumn<QString>("expected");  // empty: none
        // The rows imply two passes. The first takes an interface whose name the code accepts,
        // such as wlo1, wlan0, enp3s0 or eth0, and only its first private IPv4 address. The second
        // pass takes the first IPv4 of any interface not excluded.
        QTest::newRow("laptop wlo1") << Interfaces{iface("lo", {"127.0.0.1"}), iface("wlo1", {"192.168.1.20", "fd00::5"})} << "192.168.1.20";
        // wlan0 wins over docker0 even though docker0 is listed first, because docker0 is not
        // accepted in either pass.
        QTest::newRow("docker before wifi") << Interfaces{iface("docker0", {"172.17.0.1"}), iface("wlan0", {"10.0.0.5"})} << "10.0.0.5";
        QTest::newRow("wired enp") << Interfaces{iface("enp3s0", {"172.31.4.2"})} << "172.31.4.2";
        QTest::newRow("any 172") << Interfaces{iface("eth0", {"172.99.1.1"})} << "172.99.1.1";
        // The public address listed first is passed over for the first private one.
        QTest::newRow("first private address of the interface") << Interfaces{iface("wlan0", {"203.0.113.9", "10.1.2.3", "192.168.0.4"})} << "10.1.2.3";
        QTest::newRow("Windows Wi-Fi only in the second pass")
            << Interfaces{iface("Wi-Fi", {"192.168.0.7"}), iface("vEthernet (WSL)", {"172.20.0.1"})} << "192.168.0.7";
        // When only the second pass finds candidates, list order alone decides, so the WSL adapter
        // wins over Wi-Fi.
        QTest::newRow("second pass keeps the list order")
            << Interfaces{iface("vEthernet (WSL)", {"172.20.0.1"}), iface("Wi-Fi", {"192.168.0.7"})} << "172.20.0.1";
        // "Ethernet" is accepted in the first pass, so it beats the earlier "Wi-Fi", which is
        // accepted only in the second.
        QTest::newRow("Windows Ethernet passes by eth")
            << Interfaces{iface("Wi-Fi", {"192.168.0.7"}), iface("Ethernet", {"192.168.1.9"})} << "192.168.1.9";
        // A name containing "lo" is skipped even though it also looks like a wireless name.
        QTest::newRow("a name with lo is skipped") << Interfaces{iface("wlan-lo", {"192.168.1.3"}), iface("eth0", {"10.1.1.1"})} << "10.1.1.1";
        QTest::newRow("bridges and veth skipped") << Interfaces{iface("br-1a2b", {"172.18.0.1"}), iface("veth9", {"10.9.9.9"}), iface("wlp2s0", {"192.168.8.8"})} << "192.168.8.8";
        // A public address is still returned by the second pass when nothing private is found.
        QTest::newRow("public address falls to the second pass") << Interfaces{iface("wlan0", {"203.0.113.5"})} << "203.0.113.5";
        // The IPv6 address on tun0 is skipped, and its IPv4 address is taken.
        QTest::newRow("second pass skips docker, takes tun") << Interfaces{iface("docker0", {"172.17.0.1"}), iface("tun0", {"2001:db8::5", "100.64.0.1"})} << "100.64.0.1";
        QTest::newRow("second pass takes VirtualBox's adapter") << Interfaces{iface("VirtualBox Host-Only", {"192.168.56.1"})} << "192.168.56.1";
        // vboxnet and waydroid interfaces are refused in both passes, so they give no address.
        QTest::newRow("vboxnet never") << Interfaces{iface("vboxnet0", {"192.168.56.1"})} << "";
        QTest::newRow("waydroid never") << Interfaces{iface("waydroid0", {"192.168.240.1"})} << "";
        QTest::newRow("IPv6 only") << Interfaces{iface("wlan0", {"2001:db8::1"})} << "";
        QTest::newRow("loopback only") << Interfaces{iface("lo", {"127.0.0.1"})} << "";
        QTest::newRow("none") << Interfaces{} << "";
    }

    void choice()
    {
        QFETCH(Interfaces, interfaces);
        QFETCH(QString, expected);
        // value_or maps "no address" to an empty string, which is what the rows expecting none
        // hold.
        QCOMPARE(chooseLocalAddress(interfaces).value_or(QString()), expected);
    }
};

QTEST_GUILESS_MAIN(NetworkInterfacesTest)
#include "network_interfaces_test.moc"

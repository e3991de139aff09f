#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// One network interface of the computer: its name as the system shows it ("wlo1", "Wi-Fi") and
// its addresses in the system's order.
struct NetworkInterfaceEntry {
    QString name;
    QList<QHostAddress> addresses;
};

// Where the list of interfaces comes from; tests hand in their own.
class NetworkInterfaceProvider {
public:
    virtual ~NetworkInterfaceProvider() = default;
    // The interfaces in the system's order, loopback and link-local addresses left out. May throw.
    virtual QList<NetworkInterfaceEntry> interfaces() = 0;
    // The computer's own interfaces.
    static NetworkInterfaceProvider& system();
};

// The address a phone on the shop's network reaches this computer at, in two passes over the
// interfaces in their order:
// 1. wireless or wired interfaces by name ("wl…", "…wlan…", "…wifi…", "en…", "…eth…"), none whose
//    name holds "docker", "waydroid", "vbox", "virtual", "lo", "br-" or "veth": the first private
//    IPv4 address (192.168., 10., 172.);
// 2. otherwise any interface but docker, waydroid and vbox ones: the first IPv4 address that is
//    not a loopback one (the server listens on IPv4 only, so an IPv6 address would be no use).
// Names are compared in lower case.
std::optional<QString> chooseLocalAddress(const QList<NetworkInterfaceEntry>& interfaces);

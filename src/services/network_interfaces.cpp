/*
 * Picks the IPv4 address that other devices on the local network should use to reach this
 * computer. SystemInterfaces reads the real interfaces through Qt and drops loopback and
 * link-local addresses as it goes. chooseLocalAddress only works on the list it is given, so tests
 * can pass in any entries. NetworkInterfaceProvider::system() hands out one shared
 * SystemInterfaces.
 */
#include "services/network_interfaces.h"

#include <QNetworkInterface>
#include <initializer_list>

namespace {

// Takes a fresh snapshot of the system's interfaces at each call; an interface left with no usable
// address is still listed, with an empty address list.
class SystemInterfaces final : public NetworkInterfaceProvider {
public:
    QList<NetworkInterfaceEntry> interfaces() override
    {
        QList<NetworkInterfaceEntry> out;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            NetworkInterfaceEntry entry;
            // The friendly name on Windows ("Wi-Fi"); the same as name() elsewhere.
            entry.name = iface.humanReadableName();
            for (const QNetworkAddressEntry& address : iface.addressEntries()) {
                const QHostAddress ip = address.ip();
                // Link-local addresses (169.254.x.x, fe80::) only reach one link, so they are left
                // out here.
                if (ip.isLoopback() || ip.isLinkLocal())
                    continue;
                entry.addresses.append(ip);
            }
            out.append(entry);
        }
        return out;
    }
};

bool containsAny(const QString& name, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (name.contains(QLatin1String(part)))
            return true;
    return false;
}

bool isIPv4(const QHostAddress& address) { return address.protocol() == QAbstractSocket::IPv4Protocol; }

}  // namespace

NetworkInterfaceProvider& NetworkInterfaceProvider::system()
{
    // Built on first use and kept for the rest of the program; every caller gets this same object.
    static SystemInterfaces provider;
    return provider;
}

std::optional<QString> chooseLocalAddress(const QList<NetworkInterfaceEntry>& interfaces)
{
    for (const NetworkInterfaceEntry& iface : interfaces) {
        const QString name = iface.name.toLower();
        // First pass: skip virtual, container and bridge interfaces by name, then keep only names
        // that look wireless or wired.
        if (containsAny(name, {"docker", "waydroid", "vbox", "virtual", "lo", "br-", "veth"}))
            continue;
        const bool wanted = name.startsWith(QLatin1String("wl")) || name.contains(QLatin1String("wlan")) ||
                            name.contains(QLatin1String("wifi")) || name.startsWith(QLatin1String("en")) ||
                            name.contains(QLatin1String("eth"));
        if (!wanted)
            continue;
        for (const QHostAddress& address : iface.addresses) {
            if (address.isLoopback() || !isIPv4(address))
                continue;
            const QString text = address.toString();
            if (text.startsWith(QLatin1String("192.168.")) || text.startsWith(QLatin1String("10.")) ||
                text.startsWith(QLatin1String("172.")))
                return text;
        }
    }
    // Second pass, reached only when the first found nothing: it excludes fewer interfaces and
    // accepts any non-loopback IPv4 address, private or not.
    for (const NetworkInterfaceEntry& iface : interfaces) {
        const QString name = iface.name.toLower();
        if (containsAny(name, {"docker", "waydroid", "vbox"}))
            continue;
        for (const QHostAddress& address : iface.addresses)
            if (!address.isLoopback() && isIPv4(address))
                return address.toString();
    }
    // No interface has a non-loopback IPv4 address, as with an empty list.
    return std::nullopt;
}

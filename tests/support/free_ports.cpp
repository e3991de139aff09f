#include "support/free_ports.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

// The ports the system hands out to outgoing connections: a port released for a server may be
// taken by any client on the computer meanwhile. Runs are chosen below them.
int lowestClientPort()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = file.readAll().simplified().split(' ');
        bool lowOk = false;
        bool highOk = false;
        const int low = parts.value(0).toInt(&lowOk);
        const int high = parts.value(1).toInt(&highOk);
        if (lowOk && highOk && low <= high)
            return low;
    }
    return 32768;
}

}  // namespace

FreePortRange::FreePortRange(int count) : m_count(count)
{
    // A run of free ports from a random start outside the client ports (the system's choice when
    // there is no room there); it starts again elsewhere when one of them is taken.
    const int low = 10000;
    const int high = lowestClientPort() - count;
    for (int attempt = 0; attempt < 200 && m_first == 0; ++attempt) {
        m_held.clear();
        auto probe = std::make_unique<QTcpServer>();
        const int wanted = high > low ? int(QRandomGenerator::global()->bounded(low, high)) : 0;
        if (!probe->listen(QHostAddress::AnyIPv4, quint16(wanted)))
            continue;
        const int base = probe->serverPort();
        if (base + count - 1 > 65535)
            continue;
        m_held.push_back(std::move(probe));
        for (int i = 1; i < count; ++i) {
            auto next = std::make_unique<QTcpServer>();
            if (!next->listen(QHostAddress::AnyIPv4, quint16(base + i)))
                break;
            m_held.push_back(std::move(next));
        }
        if (int(m_held.size()) == count)
            m_first = quint16(base);
    }
    if (m_first == 0)
        m_held.clear();
}

void FreePortRange::release(int from, int to)
{
    for (int i = from; i <= to && i < int(m_held.size()); ++i)
        if (m_held[size_t(i)])
            m_held[size_t(i)]->close();
}

#include "support/free_ports.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// The lowest port the system hands out on its own (to listen(0) and to outgoing connections).
int ephemeralLow()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok && low > 2048)
            return low;
    }
    return 32768;
}

}  // namespace

FreePortRange::FreePortRange(int count) : m_count(count)
{
    // Below the system's own range: once released, a port of the run cannot be given to another
    // program's outgoing connection or listen(0) before the server under test binds it. A run
    // starts again elsewhere when one of its ports is taken.
    const int top = ephemeralLow() - count;
    const int bottom = std::min(10000, top / 2);
    for (int attempt = 0; attempt < 200 && m_first == 0 && top > bottom; ++attempt) {
        m_held.clear();
        const int base = int(QRandomGenerator::global()->bounded(bottom, top));
        for (int i = 0; i < count; ++i) {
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

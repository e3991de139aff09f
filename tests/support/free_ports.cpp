#include "support/free_ports.h"

FreePortRange::FreePortRange(int count) : m_count(count)
{
    // The system picks a free port; the ones after it are tried in turn, and the run starts again
    // elsewhere when one of them is taken.
    for (int attempt = 0; attempt < 200 && m_first == 0; ++attempt) {
        m_held.clear();
        auto probe = std::make_unique<QTcpServer>();
        if (!probe->listen(QHostAddress::AnyIPv4, 0))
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

#pragma once

#include <QTcpServer>
#include <QtGlobal>
#include <memory>
#include <vector>

// A run of consecutive ports that nothing on this computer listens on (any IPv4 address), below
// the ports the system gives outgoing connections, held by this object until released: a test
// points the server under test at it instead of at a fixed port that another program may hold.
//
//   FreePortRange ports(10);   // all ten held
//   ports.release(2, 9);       // ports.at(2) to ports.at(9) free for the server
class FreePortRange {
public:
    explicit FreePortRange(int count);

    bool isValid() const { return m_first != 0; }
    quint16 first() const { return m_first; }
    quint16 last() const { return quint16(m_first + m_count - 1); }
    quint16 at(int i) const { return quint16(m_first + i); }
    // Lets the ports at(from) to at(to) go.
    void release(int from, int to);
    void releaseAll() { release(0, m_count - 1); }

private:
    int m_count;
    quint16 m_first = 0;
    std::vector<std::unique_ptr<QTcpServer>> m_held;
};

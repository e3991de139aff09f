#include "services/http/socket_send.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Bytes whose every 8-byte word says where it stands: a gap, a repeat or a swap shows.
QByteArray numbered(qint64 firstWord, qint64 words)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray out(words * 8, '\n');
    char* at = out.data();
    for (qint64 i = 0; i < words; ++i, at += 8)
        for (int d = 0; d < 7; ++d)
            at[d] = kHex[((firstWord + i) >> (4 * (6 - d))) & 0xf];
    return out;
}

}  // namespace

class SocketSendTest : public QObject {
    Q_OBJECT

private:
    // A connected pair on loopback: `sender` is the accepted side, as in the server.
    struct Pair {
        QTcpServer listener;
        QTcpSocket receiver;
        std::unique_ptr<QTcpSocket> sender;
    };

    static bool connectPair(Pair& pair, int receiveBuffer)
    {
        if (!pair.listener.listen(QHostAddress::LocalHost, 0))
            return false;
        pair.receiver.connectToHost(QHostAddress::LocalHost, pair.listener.serverPort());
        if (!pair.receiver.waitForConnected(5000) || !pair.listener.waitForNewConnection(5000))
            return false;
        pair.sender.reset(pair.listener.nextPendingConnection());
        pair.sender->setParent(nullptr);
        if (receiveBuffer > 0) {
            // The receiver takes little from the system until it reads: the system then holds
            // back what is sent once its own buffers are full.
            pair.receiver.setReadBufferSize(receiveBuffer);
        }
        return true;
    }

    // 32 MB: more than a loopback connection's buffers hold (4 MB to send, what the receiver
    // takes before it reads).
    static constexpr qint64 kMoreThanTheSystemTakes = 4 << 20;

private Q_SLOTS:
    void arrivesWholeAndInOrder_data()
    {
        QTest::addColumn<qint64>("heldWords");  // written through the socket first, not yet sent
        QTest::addColumn<qint64>("words");      // then sent after it
        QTest::addColumn<int>("receiveBuffer"); // what the receiver takes before it reads; 0: all
        QTest::addColumn<bool>("leftHeld");     // whether the socket holds some of it afterwards
        QTest::newRow("a reply, nothing held") << qint64(0) << qint64(45) << 0 << false;
        QTest::newRow("more than the system takes, to a receiver not reading")
            << qint64(0) << kMoreThanTheSystemTakes << 4096 << true;
        QTest::newRow("behind bytes the socket still holds") << kMoreThanTheSystemTakes << qint64(45) << 4096 << true;
    }

    void arrivesWholeAndInOrder()
    {
        QFETCH(qint64, heldWords);
        QFETCH(qint64, words);
        QFETCH(int, receiveBuffer);
        QFETCH(bool, leftHeld);
        Pair pair;
        QVERIFY(connectPair(pair, receiveBuffer));
        if (heldWords > 0)
            pair.sender->write(numbered(0, heldWords));
        sendAfterPending(pair.sender.get(), numbered(heldWords, words));
        QCOMPARE(pair.sender->bytesToWrite() > 0, leftHeld);

        pair.receiver.setReadBufferSize(0);
        const QByteArray expected = numbered(0, heldWords + words);
        QByteArray received;
        QVERIFY(QTest::qWaitFor([&] {
            received += pair.receiver.readAll();
            return received.size() >= expected.size();
        }, 20000));
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
        QCOMPARE(pair.sender->bytesToWrite(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(SocketSendTest)
#include "socket_send_test.moc"

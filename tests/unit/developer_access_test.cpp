/*
 * Tests the developer-password code in two ways: the key derivation against fixed
 * PBKDF2-HMAC-SHA256 vectors, and verify() against rows that pair the developer-access switch with
 * a stored hash string. The valid hash is built in verify_data by makeHash, so verify must accept
 * what makeHash writes. The other rows alter that string or hand-build malformed ones, and each
 * must be refused.
 */
#include "core/developer_access.h"
#include "core/install_settings.h"

#include <QtTest>

class DeveloperAccessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pbkdf2Vectors_data();
    void pbkdf2Vectors();
    void verify_data();
    void verify();
};

void DeveloperAccessTest::pbkdf2Vectors_data()
{
    // Published PBKDF2-HMAC-SHA256 test vectors.
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("c=1") << QByteArray("password") << QByteArray("salt") << 1 << 32
                         << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    QTest::newRow("c=2") << QByteArray("password") << QByteArray("salt") << 2 << 32
                         << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    QTest::newRow("c=4096") << QByteArray("password") << QByteArray("salt") << 4096 << 32
                            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // Asks for 40 bytes, more than one 32-byte SHA-256 output, so the derivation must produce a
    // second block and keep only its first 8 bytes.
    QTest::newRow("two blocks") << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt")
                                << 4096 << 40
                                << QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
}

void DeveloperAccessTest::pbkdf2Vectors()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(int, length);
    QFETCH(QByteArray, hex);
    // The derived bytes are compared as lowercase hex text, which is what toHex writes, so the
    // expected column must be lowercase.
    QCOMPARE(DeveloperAccess::pbkdf2Sha256(password, salt, iterations, length).toHex(), hex);
}

void DeveloperAccessTest::verify_data()
{
    // The password holds a non-ASCII letter, so the accepting row also shows that typed text and
    // hashed text are turned into bytes the same way. The fixed salt and 2000 iterations give the
    // same hash on every run.
    const QString good = DeveloperAccess::makeHash("Clave-Maestra ñ", QByteArray::fromHex("00112233445566778899aabbccddeeff"), 2000);
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << true << good << "Clave-Maestra ñ" << true;
    QTest::newRow("wrong case") << true << good << "clave-maestra ñ" << false;
    QTest::newRow("prefix") << true << good << "Clave-Maestra" << false;
    QTest::newRow("empty") << true << good << "" << false;
    QTest::newRow("option off") << false << good << "Clave-Maestra ñ" << false;
    // With no stored hash, even an empty typed password is refused.
    QTest::newRow("no hash") << true << QString() << "" << false;
    QTest::newRow("other scheme") << true << QString(good).replace("pbkdf2-sha256", "pbkdf2-sha1") << "Clave-Maestra ñ" << false;
    // Hand-built strings take the form scheme$iterations$salt$digest, each with a broken part
    // (zero count, non-hex salt, three parts only, an oversized count), and all must be refused.
    QTest::newRow("zero iterations") << true << "pbkdf2-sha256$0$00$" + QString(32, 'a') << "" << false;
    QTest::newRow("bad hex") << true << "pbkdf2-sha256$10$zz$" + QString(64, 'a') << "x" << false;
    QTest::newRow("missing part") << true << "pbkdf2-sha256$10$" + QString(64, 'a') << "x" << false;
    QTest::newRow("huge iterations") << true << "pbkdf2-sha256$999999999$00$" + QString(64, 'a') << "x" << false;
}

void DeveloperAccessTest::verify()
{
    QFETCH(bool, option);
    QFETCH(QString, hash);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // Starts from the compiled-in settings and overrides only the switch and the hash, so every
    // other setting keeps its default.
    InstallSettings s = InstallSettings::compiledIn();
    s.developerAccess = option;
    s.developerPasswordHash = hash;
    QCOMPARE(DeveloperAccess::verify(typed, s), accepted);
}

QTEST_MAIN(DeveloperAccessTest)
#include "developer_access_test.moc"

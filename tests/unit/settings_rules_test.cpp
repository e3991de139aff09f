// The settings page's rules: the fields for a stored profile, the checks of a whole form, what a
// save stores, the LAN values and fields by role, and the cards' arrangement.
#include "screens/settings/settings_rules.h"

#include <QtTest>

using namespace SettingsRules;

// Registers LanMode as a metatype so it can be used as a QTest data column.
Q_DECLARE_METATYPE(LanMode)

namespace {
// Positional aggregate initialization, so the arguments must follow FiscalTexts' member order:
// nombre, rif, telefono, direccion, iva, control.
FiscalTexts form(const QString& nombre, const QString& rif, const QString& tel, const QString& dir, const QString& iva, const QString& control)
{
    return FiscalTexts{nombre, rif, tel, dir, iva, control};
}
// Flattens the six texts into one list, so a single QCOMPARE covers every field and a failure
// prints the whole form.
QStringList joined(const FiscalTexts& t) { return {t.nombre, t.rif, t.telefono, t.direccion, t.iva, t.control}; }
}  // namespace

class SettingsRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textsForStored_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("shown");
        // With nothing stored, the four text fields show blank while iva and control show the
        // defaults "16.0" and "1".
        QTest::newRow("nothing stored") << false << QStringList{"", "", "", "", "16.0", "1"};
        QTest::newRow("all stored") << true << QStringList{"Bodega", "J-1", "0412", "Calle 1", "12.5", "1001"};
    }
    void textsForStored()
    {
        QFETCH(bool, stored);
        QFETCH(QStringList, shown);
        // A default-constructed StoredProfile is the nothing-stored case; only the stored row
        // overwrites it with values.
        StoredProfile p;
        if (stored)
            p = StoredProfile{QStringLiteral("Bodega"), QStringLiteral("J-1"), QStringLiteral("0412"), QStringLiteral("Calle 1"), 12.5, 1001};
        QCOMPARE(joined(textsFor(p)), shown);
    }

    // Every field is checked at once; the keys come in the form's order.
    void checkWholeForm_data()
    {
        // Each form's six texts are given in the same order that form() takes them.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("refused");  // keys with a message
        QTest::newRow("accepted") << QStringList{"Bodega", "J-1", "0412", "Calle", "16", "5"} << QStringList{};
        // Whitespace of any kind (space, tab, newline) counts as blank, so every field is refused.
        QTest::newRow("all blank") << QStringList{" ", "", "\t", "\n", "", ""}
                                   << QStringList{"nombre", "rif", "telefono", "direccion", "iva", "control"};
        // "J1" is refused for rif and the comma decimal "16,5" for iva, while the other four
        // fields still pass.
        QTest::newRow("short rif and comma iva") << QStringList{"Bodega", "J1", "0412", "Calle", "16,5", "5"} << QStringList{"rif", "iva"};
        // An invoice control number of 0 is refused even though it is a well-formed number.
        QTest::newRow("invoice 0") << QStringList{"Bodega", "J-1", "0412", "Calle", "16", "0"} << QStringList{"control"};
    }
    void checkWholeForm()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, refused);
        // check returns one FieldCheck per field; a present message marks that field as refused.
        const std::vector<FieldCheck> checks = check(form(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
        QStringList keys, withMessage;
        for (const FieldCheck& c : checks) {
            keys << c.key;
            if (c.message)
                withMessage << c.key;
        }
        // All six keys come back in form order even when every field is accepted.
        QCOMPARE(keys, (QStringList{"nombre", "rif", "telefono", "direccion", "iva", "control"}));
        QCOMPARE(withMessage, refused);
        // accepted(checks) is true exactly when no FieldCheck carries a message.
        QCOMPARE(accepted(checks), refused.isEmpty());
    }

    void toStoreTrimsAndKeepsCounter_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<qint64>("control");  // -1: not stored
        QTest::newRow("counter typed") << true << qint64(1001);
        // When the counter field was not edited, nothing is stored for control, even though the
        // form still holds " 1001 ".
        QTest::newRow("counter untouched") << false << qint64(-1);
    }
    void toStoreTrimsAndKeepsCounter()
    {
        QFETCH(bool, edited);
        QFETCH(qint64, control);
        // Every text has surrounding spaces; the rif also has a lower-case "j" and the address an
        // inner newline, to check what trimming and upper-casing affect.
        const FiscalProfile p = toStore(form("  Bodega Luz ", "j-12345678-9 ", " 0412-1234567", " Av. 1\nLocal 2 ", " 12.5", " 1001 "), edited);
        QCOMPARE(p.nombre, QStringLiteral("Bodega Luz"));
        QCOMPARE(p.rif, QStringLiteral("J-12345678-9"));
        QCOMPARE(p.telefono, QStringLiteral("0412-1234567"));
        // Only the ends of the address are trimmed; the inner newline is kept.
        QCOMPARE(p.direccion, QStringLiteral("Av. 1\nLocal 2"));
        QCOMPARE(p.iva, 12.5);
        // The -1 marker in the data maps to nullopt; any other value must be stored as given.
        QCOMPARE(p.control, control < 0 ? std::nullopt : std::optional<qint64>(control));
    }

    void lanValues_data()
    {
        QTest::addColumn<LanMode>("mode");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("storedIp");
        QTest::addColumn<qint64>("storedPort");
        QTest::addColumn<QString>("storedSecret");
        // In server mode the empty address is stored as empty, port "9090" parses to 9090, and "
        // clave " is trimmed to "clave".
        QTest::newRow("server") << LanMode::Server << "" << "9090" << " clave " << "" << qint64(9090) << "clave";
        // A client's address is trimmed, an empty port falls back to 8080, and a blank secret
        // falls back to the fifth argument passed to lanToStore.
        QTest::newRow("client, empty port and key") << LanMode::Client << " 10.0.0.5 " << "" << "  " << "10.0.0.5" << qint64(8080) << "propia";
        // A port with trailing letters is unreadable and also falls back to 8080.
        QTest::newRow("unreadable port") << LanMode::Client << "10.0.0.5" << "80a" << "k" << "10.0.0.5" << qint64(8080) << "k";
    }
    void lanValues()
    {
        QFETCH(LanMode, mode);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, secret);
        QFETCH(QString, storedIp);
        QFETCH(qint64, storedPort);
        QFETCH(QString, storedSecret);
        // The fifth argument, "propia", is the secret stored when the typed one is blank.
        QCOMPARE(lanToStore(mode, ip, port, secret, QStringLiteral("propia")), (LanValues{mode, storedIp, storedPort, storedSecret}));
    }

    void lanFieldsByRole_data()
    {
        QTest::addColumn<LanMode>("mode");
        QTest::addColumn<QString>("shown");  // i: address, p: port, s: key, n: server note
        QTest::addColumn<QString>("portLabel");
        QTest::addColumn<QString>("secretLabel");
        // Standalone shows no LAN field; server shows port, key and the server note with its own
        // labels; client shows address, port and key with the plain labels.
        QTest::newRow("standalone") << LanMode::Standalone << "" << "Puerto del Servidor" << "Clave compartida LAN";
        QTest::newRow("server") << LanMode::Server << "psn" << "Puerto del Servidor LAN" << "Clave compartida LAN (Seguridad)";
        QTest::newRow("client") << LanMode::Client << "ips" << "Puerto del Servidor" << "Clave compartida LAN";
    }
    void lanFieldsByRole()
    {
        QFETCH(LanMode, mode);
        QFETCH(QString, shown);
        QFETCH(QString, portLabel);
        QFETCH(QString, secretLabel);
        const LanFields f = lanFields(mode);
        // The letters of the shown column become the first four booleans of LanFields, in the
        // order i, p, s, n.
        QCOMPARE(f, (LanFields{shown.contains('i'), shown.contains('p'), shown.contains('s'), shown.contains('n'), portLabel, secretLabel}));
    }

    void wideCards_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1200") << 1200 << true;
        // The boundary lies between 848 and 849: per the row names, 849 gives content just over
        // 800 and counts as wide, while 848 gives exactly 800 and does not.
        QTest::newRow("content just over 800") << 849 << true;
        QTest::newRow("content exactly 800") << 848 << false;
        QTest::newRow("700") << 700 << false;
    }
    void wideCards()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QCOMPARE(isWide(width), wide);
    }

    // The whole sentence is compared, so any wording change in upToDateText must also be made
    // here.
    void upToDate() { QCOMPARE(upToDateText(QStringLiteral("1.2.3")), QStringLiteral("VedovuvIZI está actualizado a la última versión (1.2.3).")); }
};

// Runs the tests on a QCoreApplication, with no widgets created.
QTEST_GUILESS_MAIN(SettingsRulesTest)
#include "settings_rules_test.moc"

// The developer panel's rules: the tiles for the counts, the tenant a switch asks for and the
// tiles' height.
#include "screens/admin/admin_rules.h"

#include <QtTest>

using namespace AdminRules;

class AdminRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tilesForCounts_data()
    {
        QTest::addColumn<qint64>("productos");
        QTest::addColumn<qint64>("ventas");
        QTest::addColumn<qint64>("unsynced");
        QTest::addColumn<int>("unsyncedTone");
        QTest::addColumn<QString>("subtitle");
        // Any unsynced count above zero turns the third tile to Warning and gives it a subtitle.
        QTest::newRow("five, two unsynced") << qint64(3) << qint64(5) << qint64(2) << int(Tone::Warning) << "Requiere conexión Supabase";
        // With nothing unsynced the third tile is Muted, whether or not the store holds anything.
        QTest::newRow("all pushed") << qint64(1) << qint64(3) << qint64(0) << int(Tone::Muted) << "Todo al día";
        QTest::newRow("empty store") << qint64(0) << qint64(0) << qint64(0) << int(Tone::Muted) << "Todo al día";
    }
    void tilesForCounts()
    {
        QFETCH(qint64, productos);
        QFETCH(qint64, ventas);
        QFETCH(qint64, unsynced);
        QFETCH(int, unsyncedTone);
        QFETCH(QString, subtitle);
        const std::array<TileView, 3> t = tiles(AdminCounts{productos, ventas, unsynced});
        // The first two tiles carry only their count and a fixed tone, with no subtitle.
        QCOMPARE(t[0], (TileView{productos, Tone::Primary, QString()}));
        QCOMPARE(t[1], (TileView{ventas, Tone::Success, QString()}));
        QCOMPARE(t[2], (TileView{unsynced, Tone(unsyncedTone), subtitle}));
    }

    void tenant_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tenant");  // empty: no switch
        // Surrounding whitespace, tabs included, is trimmed; text that ends up empty asks for no
        // switch.
        QTest::newRow("trimmed") << "  bodega_oeste " << "bodega_oeste";
        QTest::newRow("blanks") << " \t " << "";
        QTest::newRow("empty") << "" << "";
    }
    void tenant()
    {
        QFETCH(QString, text);
        QFETCH(QString, tenant);
        // An empty expected tenant stands for no switch at all.
        QCOMPARE(tenantToSwitch(text), tenant.isEmpty() ? std::nullopt : std::optional<QString>(tenant));
    }

    void height_data()
    {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<int>("height");  // -1: no room
        // Three tiles between 28 px margins and two 16 px gaps, 1.6 times as wide as high.
        QTest::newRow("1100") << 1100 << 210;
        // 400 leaves 312, so each tile is 104 wide and 65 high, which is raised to the minimum of
        // 120.
        QTest::newRow("narrow keeps the minimum") << 400 << 120;
        // 88 is used up exactly by the margins and gaps, so no height is given.
        QTest::newRow("no room") << 88 << -1;
    }
    void height()
    {
        QFETCH(int, pageWidth);
        QFETCH(int, height);
        QCOMPARE(tilesHeight(pageWidth), height < 0 ? std::nullopt : std::optional<int>(height));
    }

    // The tenant is placed inside a fixed message.
    void switched() { QCOMPARE(switchedText(QStringLiteral("b1")), QStringLiteral("Cambiado al comercio: b1 con éxito.")); }
};

QTEST_GUILESS_MAIN(AdminRulesTest)
#include "admin_rules_test.moc"

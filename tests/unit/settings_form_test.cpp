// The checks of the settings form and the values stored from accepted texts.
#include "screens/settings/settings_form.h"

#include <QtTest>

using Check = std::optional<QString> (*)(const QString&);
// Data-driven Qt Test of the settings form's text checks and of the helpers that turn accepted
// texts into stored values. checks_data builds rows, each pairing a check function pointer with an
// input text and the expected error message. checks runs each row's function on its text. values
// calls the parsing and formatting helpers directly. Declaring the function-pointer type as a
// metatype is what lets it be stored in a QTest data column.
Q_DECLARE_METATYPE(Check)

class SettingsFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data()
    {
        // A column's type must be known to Qt's metatype system, which is why Check is declared
        // above.
        QTest::addColumn<Check>("check");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // empty: accepted
        // The shared messages are reused across rows, so every rejection of one kind must produce
        // exactly the same text.
        const QString shortRif = QStringLiteral("Identificación muy corta (mínimo 3 caracteres)");
        const QString badIva = QStringLiteral("Ingresa un porcentaje válido");
        const QString badControl = QStringLiteral("Ingresa un número entero positivo");
        QTest::newRow("nombre empty") << Check(SettingsForm::checkNombre) << "  " << "La razón social es obligatoria";
        QTest::newRow("nombre ok") << Check(SettingsForm::checkNombre) << "Bodega" << "";
        QTest::newRow("rif empty") << Check(SettingsForm::checkRif) << "" << "El RIF o Cédula es obligatorio";
        QTest::newRow("rif two chars") << Check(SettingsForm::checkRif) << "J1" << shortRif;
        // The check trims blanks before counting characters, so " J1  " counts as "J1", two
        // characters, and is still rejected.
        QTest::newRow("rif two chars and blanks") << Check(SettingsForm::checkRif) << " J1  " << shortRif;
        QTest::newRow("rif three") << Check(SettingsForm::checkRif) << "N/A" << "";
        QTest::newRow("telefono empty") << Check(SettingsForm::checkTelefono) << "\t" << "El teléfono es obligatorio";
        QTest::newRow("direccion empty") << Check(SettingsForm::checkDireccion) << "\n \n" << "La dirección es obligatoria";
        QTest::newRow("iva empty") << Check(SettingsForm::checkIva) << "" << "El porcentaje de IVA es obligatorio";
        QTest::newRow("iva zero") << Check(SettingsForm::checkIva) << "0" << "";
        // Surrounding blanks are trimmed before parsing, so " 16.5 " is accepted.
        QTest::newRow("iva decimal") << Check(SettingsForm::checkIva) << " 16.5 " << "";
        QTest::newRow("iva negative") << Check(SettingsForm::checkIva) << "-1" << badIva;
        // Only plain dot-decimal forms are accepted; comma, exponent and "nan" spellings are each
        // rejected.
        QTest::newRow("iva comma") << Check(SettingsForm::checkIva) << "16,5" << badIva;
        QTest::newRow("iva exponent") << Check(SettingsForm::checkIva) << "1e1" << badIva;
        QTest::newRow("iva nan") << Check(SettingsForm::checkIva) << "nan" << badIva;
        // These rows pin the upper bound at 100 inclusive: 100 passes and 100.5 fails.
        QTest::newRow("iva out of range") << Check(SettingsForm::checkIva) << "100.5" << badIva;
        QTest::newRow("iva hundred") << Check(SettingsForm::checkIva) << "100" << "";
        QTest::newRow("control empty") << Check(SettingsForm::checkControlInicial) << " " << "El número inicial es obligatorio";
        // Zero counts as not positive and is rejected.
        QTest::newRow("control zero") << Check(SettingsForm::checkControlInicial) << "0" << badControl;
        QTest::newRow("control negative") << Check(SettingsForm::checkControlInicial) << "-5" << badControl;
        QTest::newRow("control decimal") << Check(SettingsForm::checkControlInicial) << "12.0" << badControl;
        QTest::newRow("control one") << Check(SettingsForm::checkControlInicial) << "1" << "";
        // These rows pin the limit at the largest 32-bit signed int, 2147483647; one past it is
        // rejected even though it fits in 64 bits.
        QTest::newRow("control largest int") << Check(SettingsForm::checkControlInicial) << "2147483647" << "";
        QTest::newRow("control past int") << Check(SettingsForm::checkControlInicial) << "2147483648" << badControl;
        QTest::newRow("control past 64 bits") << Check(SettingsForm::checkControlInicial) << "99999999999999999999" << badControl;
    }
    void checks()
    {
        QFETCH(Check, check);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const std::optional<QString> got = check(text);
        // Comparing value_or alone cannot tell an empty message from no message, so the next line
        // also checks that a rejection happens exactly when a message is expected.
        QCOMPARE(got.value_or(QString()), message);
        QCOMPARE(got.has_value(), !message.isEmpty());
    }

    void values()
    {
        QCOMPARE(SettingsForm::ivaValue(QStringLiteral(" 12.5 ")), 12.5);
        QCOMPARE(SettingsForm::controlInicialValue(QStringLiteral(" 1001 ")), qint64(1001));
        // An empty or non-numeric port text falls back to 8080 rather than failing.
        QCOMPARE(SettingsForm::lanPortValue(QString()), qint64(8080));
        QCOMPARE(SettingsForm::lanPortValue(QStringLiteral("abc")), qint64(8080));
        QCOMPARE(SettingsForm::lanPortValue(QStringLiteral(" 9090 ")), qint64(9090));
        // The test expects one decimal place, so 16 becomes "16.0" and 12.25 becomes "12.3".
        QCOMPARE(SettingsForm::ivaText(16), QStringLiteral("16.0"));
        QCOMPARE(SettingsForm::ivaText(12.25), QStringLiteral("12.3"));
    }
};

// Runs the tests with a console application object and no GUI.
QTEST_GUILESS_MAIN(SettingsFormTest)
#include "settings_form_test.moc"

/*
 * Checks that installing the app language turns the toolkit's own texts into Spanish while numbers
 * keep an English, United States form. Each helper builds a real widget or print dialog, reads one
 * text from it and closes it again. The data rows wrap these helpers in Reader functions, so the
 * widgets are built only when a row runs, after initTestCase has set a Spanish default locale and
 * installed the language. The number rows then check the default locale, QLocale formatting and
 * parsing, and formatMoney against fixed strings.
 */
#include "core/app_language.h"
#include "core/money.h"
#include "support/test_env.h"
#include "support/ui_test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using Reader = std::function<QString()>;

QString buttonBoxText(QDialogButtonBox::StandardButton which)
{
    // A box holding only the one standard button; its text is whatever the installed translation
    // gives that button.
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

QString messageBoxText(QMessageBox::StandardButton which)
{
    QMessageBox box;
    box.setStandardButtons(which);
    return box.button(which)->text();
}

QString lineEditMenuText(int index)
{
    QLineEdit field;
    field.setText(QStringLiteral("abc"));
    // createStandardContextMenu hands the menu to the caller, so the unique_ptr deletes it; index
    // 0 is the undo entry, as the data row expects.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    const QList<QAction*> actions = menu->actions();
    // An index past the last action gives an empty string, which fails the comparison instead of
    // crashing.
    return index < actions.size() ? actions.at(index)->text() : QString();
}

QAbstractButton* acceptButton(QPrintDialog& dialog)
{
    // Returns the first button with the accept role in any button box of the dialog, or nullptr
    // when there is none.
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return b;
    return nullptr;
}

// The print dialog's own button that prints, and the entry that prints to a file.
QString printDialogText(bool printButton)
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    // Turning on PrintToFile adds the print-to-file entry, which the code reads as the last item
    // of the printers combo box.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // open() shows the dialog without blocking, so its children can be read here; the reject()
    // below closes it again.
    dialog.open();
    QString text;
    if (printButton) {
        if (QAbstractButton* print = acceptButton(dialog))
            text = print->text();
    } else if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"))) {
        // A missing combo box leaves the text empty, so the row fails on the comparison.
        text = printers->itemText(printers->count() - 1);
    }
    dialog.reject();
    return text;
}

// Printing to a file that is already there asks first; this reads the question and says no.
QString overwriteQuestion()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ticket.pdf"));
    QFile existing(path);
    // An empty file at the target path is what makes printing there ask about overwriting; without
    // it no box appears and the result stays empty.
    if (!existing.open(QIODevice::WriteOnly))
        return QStringLiteral("(no file)");
    existing.close();
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.open();
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!printers || !fileName)
        return QStringLiteral("(no print-to-file fields)");
    printers->setCurrentIndex(printers->count() - 1);
    fileName->setText(path);
    QString seen;
    // The zero timer fires once the question's modal loop runs inside the click below; the path
    // becomes %1 so the expected text does not depend on the temporary folder, and each button's
    // text follows after a '|'.
    QTimer::singleShot(0, [&seen, path] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seen = box->text().replace(path, QStringLiteral("%1"));
                for (QAbstractButton* b : box->buttons())
                    seen += QLatin1Char('|') + b->text();
                // Rejecting answers no, so nothing is written over the file.
                box->reject();
                return;
            }
    });
    if (QAbstractButton* print = acceptButton(dialog))
        print->click();  // the question is a modal box of the print dialog's own
    // If the print dialog is still open after the refused overwrite, it is closed here so no
    // window outlives the helper.
    if (dialog.isVisible())
        dialog.reject();
    return seen;
}

}  // namespace

// Registers the std::function type so QTest data columns can hold Reader values.
Q_DECLARE_METATYPE(Reader)

class AppLanguageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // As on a computer whose own language is Spanish: the numbers still take a point.
    void initTestCase()
    {
        // The Spanish default is set before install; numbersStayAsTheyWere later expects the
        // default to be English, United States, so install must replace it.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Venezuela));
        QVERIFY(AppLanguage::install(*qApp));
    }

    void toolkitTextsInSpanish_data()
    {
        QTest::addColumn<Reader>("read");
        QTest::addColumn<QString>("expected");
        QTest::newRow("button box: cancel") << Reader([] { return buttonBoxText(QDialogButtonBox::Cancel); }) << "Cancelar";
        QTest::newRow("button box: close") << Reader([] { return buttonBoxText(QDialogButtonBox::Close); }) << "Cerrar";
        // The ampersand marks the mnemonic and the tab part is the shortcut, both part of the
        // translated text.
        QTest::newRow("message box: yes") << Reader([] { return messageBoxText(QMessageBox::Yes); }) << "&Sí";
        QTest::newRow("message box: save") << Reader([] { return messageBoxText(QMessageBox::Save); }) << "Guardar";
        QTest::newRow("line edit menu: undo") << Reader([] { return lineEditMenuText(0); }) << "&Deshacer\tControl+Z";
        QTest::newRow("print dialog: print") << Reader([] { return printDialogText(true); }) << "Im&primir";
        QTest::newRow("print dialog: to a file") << Reader([] { return printDialogText(false); }) << "Imprimir a archivo (PDF)";
        QTest::newRow("print dialog: overwrite question")
            << Reader(overwriteQuestion) << "%1 ya existe.\n¿Desea sobrescribirlo?|&Sí|&No";
    }
    void toolkitTextsInSpanish()
    {
        QFETCH(Reader, read);
        QFETCH(QString, expected);
        QCOMPARE(read(), expected);
    }

    // Numbers keep the point and no separators, whatever the texts.
    void numbersStayAsTheyWere_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("money");
        // 1234.5 gets a group comma from QLocale but none from formatMoney, which also pads to two
        // decimals; 0.125 rounds up to 0.13.
        QTest::newRow("thousands") << 1234.5 << "1,234.5" << "1234.50";
        QTest::newRow("half cent") << 0.125 << "0.125" << "0.13";
    }
    void numbersStayAsTheyWere()
    {
        QFETCH(double, value);
        QFETCH(QString, locale);
        QFETCH(QString, money);
        QCOMPARE(QLocale().language(), QLocale::English);
        QCOMPARE(QLocale().territory(), QLocale::UnitedStates);
        QCOMPARE(QLocale().toString(value, 'f', QLocale::FloatingPointShortest), locale);
        QCOMPARE(formatMoney(value), money);
        // Parsing the formatted text must give the value back, so the comma reads as grouping and
        // the point as the decimal mark.
        QCOMPARE(QLocale().toDouble(locale), value);
    }
};

POS_UI_TEST_MAIN(AppLanguageTest)
#include "app_language_test.moc"

/*
 * Shows the system print dialog without blocking in a nested event loop and waits for it to
 * finish. A cancelled dialog prints nothing. If the user chose print-to-file, the PDF bytes are
 * written to that file; otherwise they go to CUPS under the chosen printer's name, with its copy
 * count.
 */
#include "widgets/system_print_service.h"

#include <QCoroSignal>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

SystemPrintService& SystemPrintService::instance()
{
    // A function-local static, so it is built on the first call and shared by every later one.
    static SystemPrintService service;
    return service;
}

QCoro::Task<void> SystemPrintService::printPdf(QString jobName, QByteArray pdf)
{
    // The unique_ptr owns the printer, so it outlives the dialog's deferred deletion and is still
    // readable after the await.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setCreator(QStringLiteral("Vedovuvizi POS"));
    // No parent: a window closed meanwhile cannot delete the dialog under the wait.
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get());
    dialog->setObjectName(QLatin1String(kDialogObjectName));
    dialog->setWindowTitle(jobName);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The QPointer is null if the dialog was destroyed during the wait, so deleteLater is only
    // called on a live dialog.
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    // A non-empty output file name is how print-to-file, enabled above, shows up on the printer.
    if (!printer->outputFileName().isEmpty())
        PrintOutput::writeToFile(printer->outputFileName(), pdf);
    else
        PrintOutput::sendToCups(printer->printerName(), jobName, pdf, printer->copyCount());
}

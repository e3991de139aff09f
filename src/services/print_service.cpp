/*
 * Picks the print service in use and carries finished PDFs to their destination. `instance()`
 * checks two function-local pointer slots in a fixed order, the test slot first and then the
 * system slot, and falls back to a service whose `printPdf` always throws `PrintError`.
 * `PrintOutput` either submits the bytes as one CUPS job (create, start document, write, finish)
 * or writes them to a file. Every failure becomes a `PrintError` that carries CUPS's or Qt's
 * reason text.
 */
#include "services/print_service.h"

#include <QSaveFile>
#include <cups/cups.h>

#include <memory>

namespace {

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
PrintService*& overrideInstance()
{
    static PrintService* service = nullptr;
    return service;
}

QString cupsReason() { return QString::fromUtf8(cupsLastErrorString()); }

PrintService*& systemInstance()
{
    static PrintService* service = nullptr;
    return service;
}

// Stands in while the program has installed no system service.
class NoPrintService : public PrintService {
public:
    QCoro::Task<void> printPdf(QString, QByteArray) override
    {
        throw PrintError(QStringLiteral("no hay servicio de impresión"));
        co_return;
    }
};

}  // namespace

// A test override wins even while a system service is installed; clearing it with nullptr falls
// back to the system slot.
PrintService& PrintService::instance()
{
    static NoPrintService none;
    if (PrintService* service = overrideInstance())
        return *service;
    if (PrintService* service = systemInstance())
        return *service;
    return none;
}

void PrintService::setSystemService(PrintService* service) { systemInstance() = service; }

void PrintService::setInstanceForTest(PrintService* service) { overrideInstance() = service; }

void PrintOutput::sendToCups(const QString& printerName, const QString& jobName, const QByteArray& pdf, int copies)
{
    if (printerName.isEmpty())
        throw PrintError(QStringLiteral("no se eligió ninguna impresora"));
    const QByteArray name = printerName.toUtf8();
    const QByteArray title = jobName.toUtf8();
    cups_option_t* options = nullptr;
    int optionCount = 0;
    // The option is added only above one copy; 1, 0 or a negative count leaves it out, so the
    // printer's default applies.
    if (copies > 1)
        optionCount = cupsAddOption("copies", QByteArray::number(copies).constData(), optionCount, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        throw PrintError(QStringLiteral("CUPS no creó el trabajo en %1: %2").arg(printerName, cupsReason()));
    // The reason is read before cancelling, since the cancel call replaces CUPS's last error
    // string.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        const QString reason = cupsReason();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw PrintError(QStringLiteral("CUPS no aceptó el documento: %1").arg(reason));
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        const QString reason = cupsReason();
        // The open document request is closed first, and then the job is cancelled so that it does
        // not stay half-sent.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw PrintError(QStringLiteral("CUPS no recibió el documento: %1").arg(reason));
    }
    // Statuses up to IPP_STATUS_OK_EVENTS_COMPLETE are IPP success codes; anything higher means
    // the job was refused.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw PrintError(QStringLiteral("CUPS rechazó el trabajo: %1").arg(cupsReason()));
}

void PrintOutput::writeToFile(const QString& path, const QByteArray& pdf)
{
    // `QSaveFile` replaces the target only on `commit()`, so a failed or short write leaves any
    // existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PrintError(QStringLiteral("no se pudo abrir %1: %2").arg(path, file.errorString()));
    if (file.write(pdf) != pdf.size() || !file.commit())
        throw PrintError(QStringLiteral("no se pudo escribir %1: %2").arg(path, file.errorString()));
}

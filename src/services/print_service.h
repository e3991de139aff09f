#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// A print job that could not be sent or written.
class PrintError : public PosError {
public:
    using PosError::PosError;
};

// Hands a finished PDF to the user's choice of printer or file.
class PrintService {
public:
    virtual ~PrintService() = default;

    // Lets the user choose where to print under `jobName` and sends `pdf` there unchanged.
    // Completes when the choice has been dealt with; a cancelled choice is no error.
    // Throws PrintError when the document cannot be sent or written.
    virtual QCoro::Task<void> printPdf(QString jobName, QByteArray pdf) = 0;

    // The service in use: the one set for a test, else the system's (installed by the program at
    // start, since choosing a printer takes a dialog). Without either, printPdf throws PrintError.
    static PrintService& instance();
    static void setSystemService(PrintService* service);
    // nullptr puts the system's service back.
    static void setInstanceForTest(PrintService* service);
};

// Where a chosen job goes: a CUPS printer, or a file.
namespace PrintOutput {
// One CUPS job of the PDF as it is; throws PrintError with CUPS's reason.
void sendToCups(const QString& printerName, const QString& jobName, const QByteArray& pdf, int copies);
// The bytes as they are; throws PrintError when the file cannot be written whole.
void writeToFile(const QString& path, const QByteArray& pdf);
}  // namespace PrintOutput

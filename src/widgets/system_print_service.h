#pragma once

#include "services/print_service.h"

// The system print dialog (opened without a nested event loop and awaited), then CUPS for a
// printer, or the bytes written to the file when the user prints to a file.
class SystemPrintService : public PrintService {
public:
    static constexpr const char* kDialogObjectName = "printDialog";

    QCoro::Task<void> printPdf(QString jobName, QByteArray pdf) override;

    // The program's instance, installed as the system print service at start.
    static SystemPrintService& instance();
};

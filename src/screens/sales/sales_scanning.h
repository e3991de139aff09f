#pragma once

#include <QCoroTask>
#include <QString>

class SalesScreen;

// What the sales page does with a code: from the keyboard-wedge scanner, the phone (both
// through the page's barcode listener) or the manual scan dialog.
namespace SalesScanning {
// Logs the code, looks it up and adds one unit, or offers to register it. Ignored while a
// product dialog is open or a checkout runs. Never throws.
void handleBarcodeScanned(SalesScreen& screen, const QString& code);
// Opens the product dialog for an unregistered code (unless one is open); once stored, the
// product is loaded and added.
QCoro::Task<void> showRegisterProductDialog(SalesScreen& screen, QString code);
// The manual scan dialog; it takes one code.
void triggerCameraScanner(SalesScreen& screen);
}  // namespace SalesScanning

#pragma once

class QCoreApplication;

namespace AppLanguage {

// Numbers, dates and parsing follow US English (a decimal point, no thousands separators), while
// the toolkit's own texts (standard buttons, the print dialog, a line edit's menu) read in
// Spanish. Returns false, after a log line, when Qt's Spanish translations are missing.
bool install(QCoreApplication& app);

}  // namespace AppLanguage

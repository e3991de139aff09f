#pragma once

#include <QString>

// Tooltips have no plain-text mode: this shows text literally (escaped, line breaks kept).
inline QString plainToolTip(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + escaped + QLatin1String("</qt>");
}

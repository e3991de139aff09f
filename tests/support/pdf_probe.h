#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What poppler's tools (pdfinfo, pdffonts, pdftotext) read from one PDF.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};

struct InspectedPdf {
    QString info;
    QString fonts;
    QStringList lines;     // pdftotext -layout, blanks collapsed, empty lines dropped
    QList<PdfWord> words;  // pdftotext -bbox, top to bottom
    double width = 0;
    double height = 0;
    int pages = 0;

    bool hasLine(const QString& line) const { return lines.contains(line); }
    bool hasLineStarting(const QString& prefix) const;
    const PdfWord* word(const QString& text) const;
    QString dump() const { return lines.join(QLatin1Char('\n')); }
};

InspectedPdf inspectPdf(const QByteArray& pdf);

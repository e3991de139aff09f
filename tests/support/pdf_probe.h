#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What poppler's tools (pdfinfo, pdffonts, pdftotext) read from one PDF.
// Helvetica and Helvetica-Bold as their AFM files give them, per 1000 units of the size.
namespace HelveticaMetrics {
constexpr double kAscender = 718;   // both weights
constexpr double kDescender = -207;
// The fonts' bounding boxes: the line a font needs, accents and descenders included.
constexpr double kRegularBoxTop = 931, kRegularBoxBottom = -225;
constexpr double kBoldBoxTop = 962, kBoldBoxBottom = -228;
}  // namespace HelveticaMetrics

struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;

    // poppler boxes a word of these fonts from ascender to descender, so its size and baseline
    // follow from the box (points, from the top of the page).
    double size() const { return (yMax - yMin) * 1000 / (HelveticaMetrics::kAscender - HelveticaMetrics::kDescender); }
    double baseline() const { return yMin + size() * HelveticaMetrics::kAscender / 1000; }
};

// Words on one baseline, left to right.
struct PdfTextLine {
    double baseline = 0;
    double size = 0;  // the largest of its words
    QString text;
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
    // The words grouped by baseline, top to bottom.
    QList<PdfTextLine> textLines() const;
    // Each pair of neighbouring lines whose baselines are closer than the font's line needs (the
    // upper line's descent and the lower line's ascent with the line gap, from the regular
    // weight's box, the smaller of the two), described; empty when every line has its room.
    QStringList crowdedLines() const;
    QString dump() const { return lines.join(QLatin1Char('\n')); }
};

InspectedPdf inspectPdf(const QByteArray& pdf);

/*
 * Writes a PDF to a temporary file, runs poppler's command-line tools on it and parses their
 * output into an InspectedPdf. pdfinfo supplies the page size and page count, pdftotext -layout
 * supplies text lines, and pdftotext -bbox supplies word boxes. textLines() groups those words by
 * baseline. crowdedLines() compares each neighbouring pair of groups against the Helvetica
 * bounding box to find lines set too close together.
 */
#include "support/pdf_probe.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace {

// Returns the tool's standard output; if the tool does not finish within 30 seconds, crashes or
// exits non-zero, it logs stderr and returns an empty string, so later parsing finds nothing and
// fields stay zero.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

bool InspectedPdf::hasLineStarting(const QString& prefix) const
{
    for (const QString& l : lines)
        if (l.startsWith(prefix))
            return true;
    return false;
}

const PdfWord* InspectedPdf::word(const QString& text) const
{
    for (const PdfWord& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

QList<PdfTextLine> InspectedPdf::textLines() const
{
    QList<const PdfWord*> sorted;
    for (const PdfWord& w : words)
        sorted << &w;
    // Baselines within 0.05 pt count as one line, so rounding in poppler's coordinates does not
    // split it; within a line, words go left to right.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord* a, const PdfWord* b) {
        return std::abs(a->baseline() - b->baseline()) > 0.05 ? a->baseline() < b->baseline() : a->xMin < b->xMin;
    });
    QList<PdfTextLine> out;
    for (const PdfWord* w : sorted) {
        // Compared with the baseline of the line's first word, which is never updated, so small
        // drift along a line does not accumulate.
        if (out.isEmpty() || std::abs(out.last().baseline - w->baseline()) > 0.05) {
            out.append({w->baseline(), w->size(), w->text});
        } else {
            out.last().size = std::max(out.last().size, w->size());
            out.last().text += QLatin1Char(' ') + w->text;
        }
    }
    return out;
}

QStringList InspectedPdf::crowdedLines() const
{
    using namespace HelveticaMetrics;
    QStringList out;
    const QList<PdfTextLine> all = textLines();
    for (qsizetype i = 1; i < all.size(); ++i) {
        const PdfTextLine& upper = all[i - 1];
        const PdfTextLine& lower = all[i];
        // Room needed is the upper line's descent plus the lower line's ascent, each from the
        // regular box scaled by its size; two 10 pt lines need (225×10 + 931×10)/1000 = 11.56 pt.
        const double needed = (-kRegularBoxBottom * upper.size + kRegularBoxTop * lower.size) / 1000;
        const double gap = lower.baseline - upper.baseline;
        // The 0.02 pt tolerance absorbs rounding in the extracted boxes.
        if (gap < needed - 0.02)
            out << QStringLiteral("\"%1\" over \"%2\": %3 pt apart, %4 pt needed")
                       .arg(upper.text, lower.text, QString::number(gap, 'f', 2), QString::number(needed, 'f', 2));
    }
    return out;
}

InspectedPdf inspectPdf(const QByteArray& pdf)
{
    // The directory and the file are removed when dir goes out of scope at return, after every
    // tool has run.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();

    InspectedPdf out;
    out.info = run(QStringLiteral("pdfinfo"), {path});
    out.fonts = run(QStringLiteral("pdffonts"), {path});
    // If pdfinfo failed or the pattern does not match, the captures are empty and width, height
    // and pages become 0.
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(out.info);
    out.width = size.captured(1).toDouble();
    out.height = size.captured(2).toDouble();
    out.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out.info).captured(1).toInt();

    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            out.lines << simple;
    }
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = wordRe.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString w = m.captured(5);
        // pdftotext -bbox writes HTML, so the entities it escapes are turned back into characters.
        w.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        out.words.append({w, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    // Sorted by top edge with a 0.5 pt tolerance, then by left edge, so word() returns the
    // topmost, leftmost match.
    std::stable_sort(out.words.begin(), out.words.end(), [](const PdfWord& a, const PdfWord& b) {
        return std::abs(a.yMin - b.yMin) > 0.5 ? a.yMin < b.yMin : a.xMin < b.xMin;
    });
    return out;
}

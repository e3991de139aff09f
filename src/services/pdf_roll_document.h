#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// A document that could not be built (libharu error, page too tall).
class PdfError : public PosError {
public:
    using PosError::PosError;
};

// Text for the base-14 fonts: NFC, then each character to its CP1252 (WinAnsi) byte; a character
// outside the code page becomes one "?". Line feeds stay, tabs become blanks, carriage returns go.
QByteArray toWinAnsi(QStringView text);

struct PdfColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

struct TextStyle {
    double size = 7.0;
    bool bold = false;
    PdfColor color;
};

enum class TextAlign { Left, Center, Right };

// One page of an 80 mm roll laid out top to bottom in one column, with Helvetica and
// Helvetica-Bold (base 14, WinAnsi, not embedded). Every measure comes from libharu's font
// metrics. The page is as tall as its content; finish() makes it and returns the PDF bytes.
// Any libharu error, and a page taller than the PDF limit, throws PdfError.
class RollDocument {
public:
    static constexpr double kPageWidth = 226.77;  // 80 mm
    static constexpr double kMarginX = 12.0;
    static constexpr double kMarginY = 8.0;
    static constexpr double kMaxPageHeight = 14400.0;
    static constexpr double kRuleBand = 16.0;

    struct Cell {
        QString text;
        TextStyle style;
        TextAlign align = TextAlign::Left;
    };

    RollDocument();
    ~RollDocument();
    RollDocument(const RollDocument&) = delete;
    RollDocument& operator=(const RollDocument&) = delete;

    double contentWidth() const { return kPageWidth - 2 * kMarginX; }
    // Height of what has been added so far, margins excluded.
    double contentHeight() const;

    // A paragraph across the column, wrapped; each line aligned on its own.
    void addText(const QString& text, const TextStyle& style, TextAlign align = TextAlign::Left);
    void addGap(double points);
    // A band of kRuleBand points with a dashed line (3 on, 3 off, 0.5 thick) in its middle.
    void addDashedRule();
    // The label at the left edge and the value at the right edge; the label wraps beside the value.
    void addLabelRow(const QString& label, const TextStyle& labelStyle, const QString& value, const TextStyle& valueStyle);
    // One row of a borderless table: column widths in the given ratios of the column,
    // `padding` points above and below every cell; the row is as tall as its tallest cell.
    // A right-aligned cell may reach into room the left-aligned cell before it leaves free.
    void addTableRow(const std::vector<Cell>& cells, const std::vector<double>& ratios, double padding);
    // Blocks spread evenly across the column (equal room on both sides of each): a solid black
    // line `lineLength` points long and `thickness` thick, its caption centred just under it.
    void addSignatureRow(const QList<QString>& captions, const TextStyle& captionStyle, double lineLength, double thickness);

    QByteArray finish();

    // Measures (points) from the fonts' own metrics.
    double textWidth(QByteArrayView winAnsi, const TextStyle& style) const;
    // One line of text: the fonts' own line box (ascent, line gap and descent), so that accents
    // and descenders of neighbouring lines never meet.
    double lineHeight(const TextStyle& style) const;
    // Lines of at most `width` points: breaks at blanks, and a word wider than the width by characters.
    QList<QByteArray> wrap(QByteArrayView winAnsi, const TextStyle& style, double width) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

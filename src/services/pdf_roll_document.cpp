/*
 * Lays out a single-page PDF for a paper roll with libharu, in two stages. The add methods only
 * measure and record. Each one starts at the running y, measured in points from the top of the
 * content, stores text, rule and line records in Impl and moves y down, so the order of the calls
 * is the order on the page. finish() may be called once: it sizes the page to the final height
 * plus margins, draws everything and returns the bytes. libharu reports errors through onError,
 * and check() afterwards turns the recorded error into PdfError.
 */
#include "services/pdf_roll_document.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>

namespace {

// CP1252 bytes 0x80..0x9F and the characters they stand for (0 = unassigned).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Maps one code point to its WinAnsi byte. ASCII printables and U+00A0 to U+00FF keep their value,
// because those positions are the same in CP1252 and Latin-1. The bytes 0x80 to 0x9F come from the
// table. Anything else, control characters included, becomes '?', and a tab becomes a single
// space.
char winAnsiByte(char32_t c)
{
    if (c == U'\n')
        return '\n';
    if (c == U'\t')
        return ' ';
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // Empty slots are skipped, so U+0000 never matches an unassigned byte.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return char(0x80 + i);
    return '?';
}

// Only the space counts as blank; winAnsiByte has already turned tabs into spaces.
bool isBlank(char c) { return c == ' '; }

QByteArrayView trimmedRight(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArrayView trimmedLeft(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    return text;
}

struct TextOp {
    QByteArray text;
    bool bold = false;
    double size = 0.0;
    PdfColor color;
    double x = 0.0;
    double top = 0.0;  // from the top of the content
};

struct LineOp {
    double x1 = 0.0;
    double x2 = 0.0;
    double y = 0.0;  // centre, from the top of the content
    double thickness = 0.0;
};

}  // namespace

QByteArray toWinAnsi(QStringView text)
{
    // Normalizing to NFC first turns a letter followed by a combining accent into one precomposed
    // character: e plus U+0301 becomes U+00E9, byte 0xE9, instead of "e?".
    const QString normalized = text.toString().normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(normalized.size());
    for (const char32_t c : normalized.toUcs4()) {
        // Carriage returns are dropped, so a CRLF line end leaves only the '\n' that wrap() splits
        // on.
        if (c == U'\r')
            continue;
        out.append(winAnsiByte(c));
    }
    return out;
}

struct RollDocument::Impl {
    HPDF_Doc doc = nullptr;
    HPDF_Font regular = nullptr;
    HPDF_Font bold = nullptr;
    // Only the first error of a series is kept (see onError), so the code reported is the cause,
    // not a later failure that followed from it.
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
    // The line box, per 1000 units, shared by both weights so that a row keeps one baseline:
    // from the baseline up to the top of the fonts' boxes (ascent and line gap: room for the
    // accents over capitals) and down to their bottom (descent).
    double ascent = 0.0;
    double descent = 0.0;
    // The running layout position, in points from the top of the content; each add call starts
    // here and moves it down.
    double y = 0.0;
    std::vector<TextOp> texts;
    std::vector<double> rules;  // centre lines, from the top of the content
    std::vector<LineOp> lines;  // solid
    // Set by the first finish(), which makes any later call throw.
    bool finished = false;

    // libharu calls this from inside its C code: record only, check() throws afterwards.
    static void HPDF_STDCALL onError(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData)
    {
        auto* self = static_cast<Impl*>(userData);
        if (self->error == HPDF_OK) {
            self->error = errorNo;
            self->detail = detailNo;
        }
    }

    // Clears both the recorded error and libharu's own before throwing, so a caller that catches
    // PdfError can go on with later calls.
    void check()
    {
        if (error == HPDF_OK)
            return;
        const QString text = QStringLiteral("error de libharu 0x%1 (detalle %2)")
                                 .arg(QString::number(uint(error), 16).toUpper())
                                 .arg(uint(detail));
        error = HPDF_OK;
        if (doc)
            HPDF_ResetError(doc);
        throw PdfError(text);
    }

    HPDF_Font font(const TextStyle& style) const { return style.bold ? bold : regular; }

    // lineWidth: of the line without its trailing blanks, so that alignment follows the ink.
    void place(const QByteArray& line, const TextStyle& style, TextAlign align, double left, double width, double top, double lineWidth)
    {
        double x = left;
        if (align == TextAlign::Center)
            x = left + (width - lineWidth) / 2;
        else if (align == TextAlign::Right)
            x = left + width - lineWidth;
        texts.push_back(TextOp{line, style.bold, style.size, style.color, x, top});
    }
};

RollDocument::RollDocument() : d(std::make_unique<Impl>())
{
    // The error handler gets the Impl as user data, so errors during construction are recorded.
    // HPDF_GetFont returns null on failure, and check() raises the recorded reason before the null
    // test.
    d->doc = HPDF_New(&Impl::onError, d.get());
    if (!d->doc)
        throw PdfError(QStringLiteral("libharu no pudo crear el documento"));
    d->regular = HPDF_GetFont(d->doc, "Helvetica", "WinAnsiEncoding");
    d->bold = HPDF_GetFont(d->doc, "Helvetica-Bold", "WinAnsiEncoding");
    d->check();
    if (!d->regular || !d->bold)
        throw PdfError(QStringLiteral("libharu no tiene la fuente Helvetica"));
    const HPDF_Box regularBox = HPDF_Font_GetBBox(d->regular);
    const HPDF_Box boldBox = HPDF_Font_GetBBox(d->bold);
    d->check();
    d->ascent = std::max({double(regularBox.top), double(boldBox.top), double(HPDF_Font_GetAscent(d->regular))});
    d->descent = std::min({double(regularBox.bottom), double(boldBox.bottom), double(HPDF_Font_GetDescent(d->regular))});
    d->check();
}

RollDocument::~RollDocument()
{
    if (d->doc)
        HPDF_Free(d->doc);
}

double RollDocument::contentHeight() const { return d->y; }

double RollDocument::textWidth(QByteArrayView winAnsi, const TextStyle& style) const
{
    // An empty text measures 0 without calling libharu.
    if (winAnsi.isEmpty())
        return 0.0;
    const HPDF_TextWidth tw = HPDF_Font_TextWidth(d->font(style), reinterpret_cast<const HPDF_BYTE*>(winAnsi.data()), HPDF_UINT(winAnsi.size()));
    d->check();
    // libharu gives widths in thousandths of the font size: 500 units at size 8 make 4 pt.
    return double(tw.width) * style.size / 1000.0;
}

// descent is negative, so this is the full height of the box: a box from -200 to 900 gives 1100 /
// 1000 × 10 = 11 pt at size 10.
double RollDocument::lineHeight(const TextStyle& style) const { return (d->ascent - d->descent) * style.size / 1000.0; }

// Splits at each '\n', then fits every paragraph into width. An empty paragraph still yields one
// empty line, so blank lines keep their height. Continuation lines lose their leading spaces, and
// a blank remainder ends the paragraph.
QList<QByteArray> RollDocument::wrap(QByteArrayView winAnsi, const TextStyle& style, double width) const
{
    QList<QByteArray> lines;
    const HPDF_Font font = d->font(style);
    const auto measure = [&](QByteArrayView text, bool wordWrap) {
        HPDF_REAL real = 0;
        const HPDF_UINT n = HPDF_Font_MeasureText(font, reinterpret_cast<const HPDF_BYTE*>(text.data()), HPDF_UINT(text.size()),
                                                  HPDF_REAL(width), HPDF_REAL(style.size), 0, 0, wordWrap ? HPDF_TRUE : HPDF_FALSE, &real);
        d->check();
        return qsizetype(n);
    };
    qsizetype start = 0;
    while (true) {
        const qsizetype end = winAnsi.indexOf('\n', start);
        QByteArrayView rest = winAnsi.sliced(start, (end < 0 ? winAnsi.size() : end) - start);
        bool first = true;
        while (true) {
            if (!first)
                rest = trimmedLeft(rest);
            if (textWidth(rest, style) <= width) {
                if (first || !rest.isEmpty())
                    lines.append(rest.toByteArray());
                break;
            }
            // With word wrap, libharu returns how many bytes fit, ending at a word boundary.
            qsizetype n = measure(rest, true);
            if (trimmedRight(rest.first(n)).isEmpty()) {
                // The first word alone is wider than the line: break it by characters.
                const qsizetype blanks = rest.size() - trimmedLeft(rest).size();
                // Breaks by characters, taking at least the leading blanks plus one byte so each
                // round uses up input, even when not one character fits. It never takes more than
                // the whole rest.
                n = std::min(rest.size(), std::max(blanks + 1, measure(rest, false)));
            }
            lines.append(trimmedRight(rest.first(n)).toByteArray());
            rest = rest.sliced(n);
            first = false;
            // Without this stop, trailing spaces after the last word would yield an extra empty
            // line.
            if (trimmedLeft(rest).isEmpty())
                break;
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

void RollDocument::addText(const QString& text, const TextStyle& style, TextAlign align)
{
    const double lh = lineHeight(style);
    // An empty text still wraps to one empty line, so it moves y down by one line height; finish()
    // skips its empty record.
    for (const QByteArray& line : wrap(toWinAnsi(text), style, contentWidth())) {
        d->place(line, style, align, kMarginX, contentWidth(), d->y, textWidth(trimmedRight(line), style));
        d->y += lh;
    }
}

void RollDocument::addGap(double points) { d->y += points; }

void RollDocument::addDashedRule()
{
    // The rule is drawn at the centre of a kRuleBand-high band that the text flow passes over.
    d->rules.push_back(d->y + kRuleBand / 2);
    d->y += kRuleBand;
}

void RollDocument::addLabelRow(const QString& label, const TextStyle& labelStyle, const QString& value, const TextStyle& valueStyle)
{
    constexpr double kSpace = 4.0;
    const QByteArray valueText = toWinAnsi(value);
    // The value takes its natural width, up to half the content width, and the label gets the rest
    // less a 4 pt space. Both columns start at the same top, and y moves below the taller one.
    const double valueWidth = std::min(textWidth(valueText, valueStyle), contentWidth() / 2);
    const QList<QByteArray> valueLines = wrap(valueText, valueStyle, contentWidth() / 2);
    const double labelWidth = contentWidth() - valueWidth - kSpace;
    const QList<QByteArray> labelLines = wrap(toWinAnsi(label), labelStyle, labelWidth);

    double top = d->y;
    for (const QByteArray& line : labelLines) {
        d->place(line, labelStyle, TextAlign::Left, kMarginX, labelWidth, top, textWidth(trimmedRight(line), labelStyle));
        top += lineHeight(labelStyle);
    }
    const double labelBottom = top;
    top = d->y;
    for (const QByteArray& line : valueLines) {
        // Right-aligned across the whole content width. Its lines are no wider than valueWidth, so
        // they stay clear of the label column.
        d->place(line, valueStyle, TextAlign::Right, kMarginX, contentWidth(), top, textWidth(trimmedRight(line), valueStyle));
        top += lineHeight(valueStyle);
    }
    d->y = std::max(labelBottom, top);
}

void RollDocument::addTableRow(const std::vector<Cell>& cells, const std::vector<double>& ratios, double padding)
{
    constexpr double kMinSpace = 2.0;
    double total = 0.0;
    for (const double r : ratios)
        total += r;
    double left = kMarginX;
    double bottom = d->y;
    double room = 0.0;  // unused width at the right of the previous cell
    for (size_t i = 0; i < cells.size() && i < ratios.size(); ++i) {
        const Cell& cell = cells[i];
        // Column widths are proportional to the ratios: 4.5, 1, 2.2 and 2.3 give the first column
        // 45% of the content width. Cells beyond the number of ratios are dropped.
        const double width = contentWidth() * ratios[i] / total;
        const QByteArray text = toWinAnsi(cell.text);
        QList<QByteArray> lines;
        const double natural = textWidth(text, cell.style);
        // A right-aligned text a little wider than its column stays on one line when the
        // previous cell leaves that room free, instead of losing its last letters to a new line.
        if (cell.align == TextAlign::Right && natural > width && natural <= width + room && !text.contains('\n'))
            lines = {text};
        else
            lines = wrap(text, cell.style, width);
        // padding goes above and below the text, and the row ends under its tallest cell.
        double top = d->y + padding;
        double widest = 0.0;
        for (const QByteArray& line : lines) {
            const double lineWidth = textWidth(trimmedRight(line), cell.style);
            widest = std::max(widest, lineWidth);
            d->place(line, cell.style, cell.align, left, width, top, lineWidth);
            top += lineHeight(cell.style);
        }
        // Only a left-aligned cell passes on room: its unused width less kMinSpace. A cell after a
        // right-aligned or centred one gets none.
        room = cell.align == TextAlign::Left ? std::max(0.0, width - widest - kMinSpace) : 0.0;
        bottom = std::max(bottom, top + padding);
        left += width;
    }
    d->y = bottom;
}

void RollDocument::addSignatureRow(const QList<QString>& captions, const TextStyle& captionStyle, double lineLength, double thickness)
{
    constexpr double kCaptionGap = 0.5;  // with the line box's room over the capitals, keeps them off the line
    if (captions.isEmpty())
        return;
    std::vector<QByteArray> texts;
    std::vector<double> widths;
    double used = 0.0;
    for (const QString& caption : captions) {
        texts.push_back(toWinAnsi(caption));
        widths.push_back(std::max(lineLength, textWidth(texts.back(), captionStyle)));
        used += widths.back();
    }
    // Leftover width is shared equally, half on each side of every slot. If contentWidth() were
    // 200 and there were two slots 50 wide, around would be 50 and the first slot would start 25
    // pt in.
    const double around = std::max(0.0, contentWidth() - used) / double(texts.size());
    double left = kMarginX;
    for (size_t i = 0; i < texts.size(); ++i) {
        left += around / 2;
        const double centre = left + widths[i] / 2;
        d->lines.push_back(LineOp{centre - lineLength / 2, centre + lineLength / 2, d->y + thickness / 2, thickness});
        // The caption is centred in its slot, just under the line.
        d->place(texts[i], captionStyle, TextAlign::Center, left, widths[i], d->y + thickness + kCaptionGap, textWidth(texts[i], captionStyle));
        left += widths[i] + around / 2;
    }
    d->y += thickness + kCaptionGap + lineHeight(captionStyle);
}

QByteArray RollDocument::finish()
{
    if (d->finished)
        throw PdfError(QStringLiteral("el documento ya fue generado"));
    d->finished = true;
    // Rounded up to hundredths of a point: 412.301 becomes 412.31.
    const double height = std::ceil((d->y + 2 * kMarginY) * 100.0) / 100.0;
    // The negated test also refuses a NaN height. finished is already set, so finish() cannot be
    // retried after this throw.
    if (!(height <= kMaxPageHeight))
        throw PdfError(QStringLiteral("el documento mide %1 pt de alto, más que el límite de %2 pt")
                           .arg(height, 0, 'f', 2)
                           .arg(kMaxPageHeight, 0, 'f', 0));

    HPDF_Page page = HPDF_AddPage(d->doc);
    d->check();
    HPDF_Page_SetWidth(page, HPDF_REAL(kPageWidth));
    HPDF_Page_SetHeight(page, HPDF_REAL(height));
    d->check();
    // PDF y grows upward from the bottom of the page, so distances from the top of the content are
    // flipped.
    const auto pdfY = [&](double fromTop) { return HPDF_REAL(height - kMarginY - fromTop); };

    // All dashed rules go into one path and one stroke. The dash is reset afterwards so that the
    // solid lines below are not dashed.
    if (!d->rules.empty()) {
        const HPDF_UINT16 dash[] = {3, 3};
        HPDF_Page_SetLineWidth(page, 0.5);
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_SetDash(page, dash, 2, 0);
        for (const double y : d->rules) {
            HPDF_Page_MoveTo(page, HPDF_REAL(kMarginX), pdfY(y));
            HPDF_Page_LineTo(page, HPDF_REAL(kMarginX + contentWidth()), pdfY(y));
        }
        HPDF_Page_Stroke(page);
        HPDF_Page_SetDash(page, nullptr, 0, 0);
        d->check();
    }
    for (const LineOp& line : d->lines) {
        HPDF_Page_SetLineWidth(page, HPDF_REAL(line.thickness));
        HPDF_Page_SetRGBStroke(page, 0, 0, 0);
        HPDF_Page_MoveTo(page, HPDF_REAL(line.x1), pdfY(line.y));
        HPDF_Page_LineTo(page, HPDF_REAL(line.x2), pdfY(line.y));
        HPDF_Page_Stroke(page);
        d->check();
    }

    if (!d->texts.empty()) {
        HPDF_Page_BeginText(page);
        const TextOp* last = nullptr;
        for (const TextOp& op : d->texts) {
            if (op.text.isEmpty())
                continue;
            // Font and fill are set again only when they differ from the last text drawn; skipped
            // empty texts do not count as the last one.
            if (!last || last->bold != op.bold || last->size != op.size)
                HPDF_Page_SetFontAndSize(page, op.bold ? d->bold : d->regular, HPDF_REAL(op.size));
            if (!last || last->color.r != op.color.r || last->color.g != op.color.g || last->color.b != op.color.b)
                HPDF_Page_SetRGBFill(page, HPDF_REAL(op.color.r), HPDF_REAL(op.color.g), HPDF_REAL(op.color.b));
            // top is the top of the line box, and the baseline sits ascent below it.
            HPDF_Page_TextOut(page, HPDF_REAL(op.x), pdfY(op.top + d->ascent * op.size / 1000.0), op.text.constData());
            last = &op;
        }
        HPDF_Page_EndText(page);
        d->check();
    }

    HPDF_SaveToStream(d->doc);
    d->check();
    QByteArray bytes(qsizetype(HPDF_GetStreamSize(d->doc)), Qt::Uninitialized);
    HPDF_UINT32 size = HPDF_UINT32(bytes.size());
    const HPDF_STATUS status = HPDF_ReadFromStream(d->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    // Reading to the end of the stream returns HPDF_STREAM_EOF. When onError recorded that same
    // code, it is cleared here; any other error still reaches check().
    if (status == HPDF_STREAM_EOF && d->error == HPDF_STREAM_EOF) {
        d->error = HPDF_OK;  // the whole stream was read
        HPDF_ResetError(d->doc);
    }
    d->check();
    // size now holds the number of bytes actually read.
    bytes.truncate(qsizetype(size));
    return bytes;
}

#pragma once

// The baseline of the document benchmarks: libharu writing the given lines at fixed positions on
// one 80 mm page in base-14 Helvetica, without layout or measuring.
#include <QByteArray>
#include <hpdf.h>
#include <utility>
#include <vector>

inline void HPDF_STDCALL ignoreRawPdfError(HPDF_STATUS, HPDF_STATUS, void*) {}

// lines: bold?, WinAnsi text. The first line's baseline is top points below the page's top.
inline QByteArray rawRollPdf(const std::vector<std::pair<bool, QByteArray>>& lines, double height, double top, float size)
{
    HPDF_Doc doc = HPDF_New(&ignoreRawPdfError, nullptr);
    HPDF_Font regular = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding");
    HPDF_Page page = HPDF_AddPage(doc);
    HPDF_Page_SetWidth(page, 226.77f);
    HPDF_Page_SetHeight(page, HPDF_REAL(height));
    HPDF_Page_BeginText(page);
    double y = height - top;
    for (const auto& [isBold, text] : lines) {
        HPDF_Page_SetFontAndSize(page, isBold ? bold : regular, size);
        HPDF_Page_TextOut(page, 12, HPDF_REAL(y), text.constData());
        y -= 12;
    }
    HPDF_Page_EndText(page);
    HPDF_SaveToStream(doc);
    QByteArray pdf(qsizetype(HPDF_GetStreamSize(doc)), Qt::Uninitialized);
    HPDF_UINT32 size32 = HPDF_UINT32(pdf.size());
    HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(pdf.data()), &size32);
    HPDF_Free(doc);
    return pdf;
}

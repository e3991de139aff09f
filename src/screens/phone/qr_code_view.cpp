/*
 * Encodes a text as a QR code image with libqrencode and shows it centred in a white square
 * widget, which rebuilds the image only when its text changes.
 */
#include "screens/phone/qr_code_view.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace {
constexpr int kQuietModules = 4;
}

QImage qrCodeImage(const QString& text, int size)
{
    const QByteArray bytes = text.toUtf8();
    // The unique_ptr frees the encoder's result on every return; version 0 lets the library choose
    // the smallest version that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    const int modules = code->width + 2 * kQuietModules;
    // Example: a 25-module code plus 8 quiet modules is 33 modules; 232 / 33 gives 7 pixels per
    // module and a 231-pixel image.
    const int scale = std::max(1, size / modules);
    const int side = modules * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.drawRect((x + kQuietModules) * scale, (y + kQuietModules) * scale, scale, scale);
    return image;
}

QrCodeView::QrCodeView(int size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("qrCodeView"));
    setFixedSize(size, size);
}

void QrCodeView::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_image = qrCodeImage(text, m_size);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_image.isNull())
        return;
    p.drawImage(QPoint((width() - m_image.width()) / 2, (height() - m_image.height()) / 2), m_image);
}

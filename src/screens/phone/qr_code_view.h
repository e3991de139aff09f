#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The QR code of a text (error correction M), black modules on white with a four-module quiet
// zone, scaled by whole pixels to at most `size` pixels square. Null for a text it cannot encode.
QImage qrCodeImage(const QString& text, int size);

// Shows the QR code of its text on white, square.
class QrCodeView : public QWidget {
public:
    explicit QrCodeView(int size, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_size;
    QString m_text;
    QImage m_image;
};

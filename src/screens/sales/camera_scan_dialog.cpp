/*
 * A popup for entering a barcode by hand: a dark, decorative panel with a painted frame and a red
 * line that sweeps up and down, then an edit and a PROCESAR button. The line follows a looping
 * QVariantAnimation owned by the dialog, started on each show and stopped when the dialog finishes
 * or is destroyed. ScannerSweep overlays the panel, follows its size through an event filter and
 * repaints on every animation value. Return or the button hands the trimmed code to the callback
 * and clears the edit for the next one.
 */
#include "screens/sales/camera_scan_dialog.h"

#include "theme/app_theme.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
// Geometry shared by the painter and the layouts, so painted marks line up with the laid-out frame
// area: top margin 8 plus the 24-px sensor row plus 8 spacing puts the frame area at 40, which is
// kFrameTop.
constexpr int kPanelHeight = 200;
constexpr int kFrameWidth = 280;
constexpr int kFrameHeight = 120;
constexpr int kCorner = 16;
constexpr int kFrameTop = 40;

// The decorative panel's frame, corner marks and sweeping red line (40 + 120 × value from the top).
class ScannerSweep : public QWidget {
public:
    ScannerSweep(QVariantAnimation* animation, QWidget* parent) : QWidget(parent), m_animation(animation)
    {
        // Clicks pass through the overlay to the widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Covers the whole panel from its first frame on.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returns false so the panel still handles its own resize; raise keeps the overlay above
        // the panel's other children.
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The frame is centred across the panel: a 320-px wide panel gives x = 20.
        const QRect frame((width() - kFrameWidth) / 2, kFrameTop, kFrameWidth, kFrameHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(AppTheme::primary));
        // Four 16 × 16 marks whose outer corner is rounded (radius 4).
        const QPoint corners[] = {frame.topLeft(), frame.topRight() - QPoint(kCorner - 1, 0),
                                  frame.bottomLeft() - QPoint(0, kCorner - 1), frame.bottomRight() - QPoint(kCorner - 1, kCorner - 1)};
        for (int i = 0; i < 4; ++i) {
            QPainterPath mark;
            mark.addRoundedRect(QRectF(corners[i], QSizeF(kCorner, kCorner)), 4, 4);
            QPainterPath inner;
            // The inner square is shifted 4 px toward the frame's inside (x + for the left corners
            // 0 and 2, y + for the top corners 0 and 1), so subtracting it leaves an L 4 px thick
            // along the two outer edges.
            const QPointF offset(i % 2 == 0 ? 4 : -4, i < 2 ? 4 : -4);
            inner.addRect(QRectF(QPointF(corners[i]) + offset, QSizeF(kCorner, kCorner)));
            p.drawPath(mark.subtracted(inner));
        }
        // The line sweeps the frame's height across the whole panel.
        const double v = m_animation->currentValue().toDouble();
        // The value runs from 0 to 1, so the line moves from y 40 to y 160; for example 0.5 gives
        // 40 + 60 = 100.
        const int y = kFrameTop + int(kFrameHeight * v);
        p.setBrush(QColor::fromRgb(AppTheme::negative));
        p.drawRect(QRect(0, y, width(), 2));
    }

private:
    QVariantAnimation* m_animation;
};
}  // namespace

CameraScanDialog::CameraScanDialog(QWidget* anchor, std::function<void(const QString&)> onCode)
    : PopupDialog(anchor, QStringLiteral("cameraScanDialog"), true), m_onCode(std::move(onCode))
{
    // Keyframes 0, 1 at the half and 0 again make the line go down and back; a loop count of -1
    // repeats until stop().
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(4000);  // 2 s down, 2 s back
    m_animation->setLoopCount(-1);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 18);
    col->setSpacing(12);
    auto* title = new QHBoxLayout;
    QLabel* camera = Kit::icon(Icons::photoCamera, 22, Tone::DarkText);
    camera->setObjectName(QStringLiteral("cameraScanTitleIcon"));
    title->addWidget(camera);
    title->addWidget(Kit::label(QStringLiteral("Cámara y Entrada Manual"), AppTheme::titleLarge(), Tone::DarkText), 1);
    QToolButton* close = Kit::iconButton(Icons::close, AppTheme::darkTextMuted, 20, QStringLiteral("cameraScanClose"));
    close->setProperty("onDark", true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    title->addWidget(close);
    col->addLayout(title);

    QFrame* panel = Kit::frame(QStringLiteral("cameraScanPanel"), "darkPanel");
    panel->setFixedHeight(kPanelHeight);
    // 40 px more than the frame leaves 20 px on each side of it.
    panel->setMinimumWidth(kFrameWidth + 40);
    // Top to bottom: the sensor line above the frame, the frame (its marks painted over it) with
    // the reader icon and the subtitle clear of the marks, and the waiting line under it.
    auto* panelCol = new QVBoxLayout(panel);
    panelCol->setContentsMargins(12, 8, 12, 8);
    panelCol->setSpacing(0);
    auto* sensorRow = new QWidget(panel);
    // kFrameTop minus the panel's 8-px top margin and the 8-px spacing after the row gives 24.
    sensorRow->setFixedHeight(kFrameTop - 8 - 8);
    auto* sensor = new QHBoxLayout(sensorRow);
    sensor->setContentsMargins(0, 0, 0, 0);
    sensor->addWidget(Kit::icon(Icons::documentScanner, 18, Tone::DarkSuccess));
    sensor->addWidget(Kit::label(QStringLiteral("Lector USB Listo"), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::DarkText), 1);
    panelCol->addWidget(sensorRow);
    panelCol->addSpacing(8);
    auto* frameArea = new QWidget(panel);
    frameArea->setFixedHeight(kFrameHeight);
    auto* frameCol = new QVBoxLayout(frameArea);
    // Margins of kCorner + 4 = 20 px keep the icon and subtitle clear of the 16-px marks.
    frameCol->setContentsMargins(0, kCorner + 4, 0, kCorner + 4);
    frameCol->setSpacing(4);
    frameCol->addStretch(1);
    QLabel* reader = Kit::icon(Icons::qrScanner, 36, Tone::DarkMuted);
    reader->setAlignment(Qt::AlignCenter);
    frameCol->addWidget(reader, 0, Qt::AlignHCenter);
    QLabel* subtitle = Kit::label(QStringLiteral("Escanea directamente o escribe el código abajo"), AppTheme::font(AppTheme::bodySmallSize),
                                  Tone::DarkMuted);
    subtitle->setAlignment(Qt::AlignCenter);
    frameCol->addWidget(subtitle);
    frameCol->addStretch(1);
    panelCol->addWidget(frameArea);
    panelCol->addStretch(1);
    QLabel* waiting = Kit::label(QStringLiteral("Escáner en espera..."), AppTheme::font(AppTheme::bodySmallSize), Tone::DarkMuted);
    waiting->setAlignment(Qt::AlignCenter);
    panelCol->addWidget(waiting);
    // Created after every layout child, so it stacks above them; it is not in the layout, and the
    // panel owns it.
    new ScannerSweep(m_animation, panel);
    col->addWidget(panel);

    col->addWidget(Kit::label(QStringLiteral("Ingresa el código manualmente:"), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold),
                              Tone::DarkText));
    auto* entry = new QHBoxLayout;
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("cameraScanCode"));
    m_code->setPlaceholderText(QStringLiteral("Escribe o escanea el código de barras..."));
    // Room for the whole hint: the text, the style's padding and border, the edit's own margins.
    m_code->setMinimumWidth(m_code->fontMetrics().horizontalAdvance(m_code->placeholderText()) + 2 * (12 + 2) + 2 * 2 + 4);
    // A scanner's Enter submits the code typed here.
    KeyRouter::takeScannerEnter(m_code);
    entry->addWidget(m_code, 1);
    QPushButton* process = dialogButton(QStringLiteral("PROCESAR"), QStringLiteral("cameraScanProcess"), true);
    // Keeps the button from becoming the dialog's default button when it gets focus.
    process->setAutoDefault(false);
    entry->addWidget(process);
    col->addLayout(entry);
    QLabel* tip = Kit::label(QStringLiteral("Tip: Con un lector USB físico, puedes escanear directamente en la pantalla de ventas sin "
                                            "necesidad de abrir esta ventana."),
                             AppTheme::font(AppTheme::bodySmallSize), Tone::DarkMuted);
    tip->setWordWrap(true);
    col->addWidget(tip);

    connect(m_code, &QLineEdit::returnPressed, this, &CameraScanDialog::submitCode);
    connect(process, &QPushButton::clicked, this, &CameraScanDialog::submitCode);
    // Any close, accept or reject, stops the loop so it does not run while hidden.
    connect(this, &QDialog::finished, m_animation, &QVariantAnimation::stop);
}

// The destructor stops the animation as well.
CameraScanDialog::~CameraScanDialog() { m_animation->stop(); }

double CameraScanDialog::animationValue() const { return m_animation->currentValue().toDouble(); }

void CameraScanDialog::showEvent(QShowEvent* event)
{
    PopupDialog::showEvent(event);
    // The sweep restarts on every show, and the edit takes focus so typing or a scanner goes
    // straight into it.
    m_animation->start();
    m_code->setFocus(Qt::PopupFocusReason);
}

void CameraScanDialog::submitCode()
{
    const QString code = m_code->text().trimmed();
    // Empty or whitespace-only input is ignored and leaves the edit as it is.
    if (code.isEmpty())
        return;
    if (m_onCode)
        m_onCode(code);
    // Clearing and refocusing lets several codes be entered in a row without reopening the dialog.
    m_code->clear();
    m_code->setFocus(Qt::OtherFocusReason);
}

/*
 * Builds three small display widgets. KpiCard stacks a caption row with an icon, a large value and
 * a detail line that stays hidden until it has text. Its warning state sets a style property and
 * changes the icon and detail tones, and clearing it returns them to the accent and hint tones.
 * StatusBadge carries its state as a style property named from the enum. Avatar paints a filled
 * circle with its text, which holds initials or a "?".
 */
#include "widgets/info_widgets.h"

#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

KpiCard::KpiCard(const QString& name, char32_t glyph, const QString& caption, Tone accent, QWidget* parent)
    : QFrame(parent), m_accent(accent)
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_caption = Kit::label(caption, AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary);
    m_caption->setObjectName(QStringLiteral("kpiCaption"));
    // A stretch of 1 gives the caption the spare width and keeps the icon at the right end of the
    // row.
    head->addWidget(m_caption, 1);
    m_icon = Kit::icon(glyph, 20, accent);
    head->addWidget(m_icon);
    col->addLayout(head);
    m_value = Kit::label(QString(), AppTheme::headlineMedium(), Tone::Title);
    m_value->setObjectName(QStringLiteral("kpiValue"));
    col->addWidget(m_value);
    m_detail = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint);
    m_detail->setObjectName(QStringLiteral("kpiDetail"));
    m_detail->hide();
    col->addWidget(m_detail);
}

void KpiCard::setValue(const QString& value) { m_value->setText(value); }

void KpiCard::setDetail(const QString& detail)
{
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

QString KpiCard::value() const { return m_value->text(); }

QString KpiCard::caption() const { return m_caption->text(); }

// isHidden reflects the explicit hide, so a detail that was never set or was set empty reads as
// empty, even before the card is shown.
QString KpiCard::detail() const { return m_detail->isHidden() ? QString() : m_detail->text(); }

void KpiCard::setCaption(const QString& caption) { m_caption->setText(caption); }

void KpiCard::setWarning(bool warning)
{
    // Returns early when the state is unchanged, so the style property, tones and font are not set
    // again.
    if (warning == m_warning)
        return;
    m_warning = warning;
    Kit::setStyleProperty(this, "state", warning ? QStringLiteral("warning") : QString());
    Kit::setTone(m_icon, warning ? Tone::Danger : m_accent);
    Kit::setTone(m_detail, warning ? Tone::Danger : Tone::Hint);
    QFont f = m_detail->font();
    f.setBold(warning);
    m_detail->setFont(f);
}

StatusBadge::StatusBadge(const QString& text, State state, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(AppTheme::font(AppTheme::labelSmallSize, QFont::Bold));
    setAlignment(Qt::AlignCenter);
    setProperty("variant", QStringLiteral("badge"));
    m_state = state;
    setProperty("state", stateName(state));
}

QString StatusBadge::stateName(State state)
{
    static const char* const names[] = {"neutral", "positive", "negative", "warning", "info"};
    // The names array follows the enum's order, so a new State needs its name at the same
    // position.
    return QString::fromLatin1(names[int(state)]);
}

void StatusBadge::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Kit::setStyleProperty(this, "state", stateName(state));
}

Avatar::Avatar(int diameter, int fontPixelSize, QWidget* parent)
    : QLabel(parent), m_diameter(diameter), m_fontPixelSize(fontPixelSize)
{
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("?"));
    setFixedSize(diameter, diameter);
}

QString Avatar::initialsOf(const QString& name)
{
    QString out;
    // simplified collapses runs of whitespace, so "  maría   pérez " splits into two words.
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // The first letter or digit of the word; punctuation alone does not count.
        for (const QChar c : word)
            if (c.isLetterOrNumber()) {
                out += c.toUpper();
                break;
            }
        // Stops after two initials, so "ana de la cruz" gives "AD". A word of punctuation alone,
        // like "-", adds nothing, and the next word is tried.
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

void Avatar::setName(const QString& name)
{
    setText(initialsOf(name));
}

void Avatar::setInitials(const QString& initials)
{
    setText(initials.isEmpty() ? QStringLiteral("?") : initials);
}

QSize Avatar::sizeHint() const { return QSize(m_diameter, m_diameter); }

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::color(AppTheme::primary));
    painter.drawEllipse(rect());
    painter.setPen(AppTheme::color(AppTheme::onPrimary));
    painter.setFont(AppTheme::font(m_fontPixelSize, QFont::Bold));
    // The text is drawn here, over the circle and in the theme's colours, instead of through
    // QLabel's own painting.
    painter.drawText(rect(), Qt::AlignCenter, text());
}

/*
 * Builds the detail card of a directory record and gives the page hooks to fill it. The
 * constructor makes a fixed skeleton: the elided name with the edit and delete buttons, an empty
 * chip row closed by a stretch, and a hidden address row. addChip and addLine insert a page's own
 * widgets into that skeleton, and the setters fill in the text. Every object name starts with
 * Texts::name. The two buttons only re-emit editRequested and deleteRequested, and the listener
 * decides what happens.
 */
#include "screens/directory/directory_card.h"

#include "theme/app_theme.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

DirectoryCard::DirectoryCard(const Texts& texts, QWidget* parent) : QFrame(parent)
{
    setObjectName(texts.name + QStringLiteral("Card"));
    setProperty("variant", QStringLiteral("card"));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(20, 16, 20, 16);
    m_col->setSpacing(10);
    auto* top = new QHBoxLayout;
    // setName and nameText static_cast this label to ElidedLabel, so Kit::elidedLabel must return
    // one. The full text is kept there while the shown text may be cut.
    m_name = Kit::elidedLabel(QString(), AppTheme::headlineMedium(), Tone::Title);
    m_name->setObjectName(texts.name + QStringLiteral("Nombre"));
    top->addWidget(m_name, 1);
    m_edit = Kit::iconButton(Icons::edit, AppTheme::primary, 22, texts.name + QStringLiteral("Editar"));
    m_edit->setToolTip(QStringLiteral("Editar Datos"));
    m_delete = Kit::iconButton(Icons::deleteIcon, AppTheme::negative, 22, texts.name + QStringLiteral("Eliminar"));
    m_delete->setToolTip(texts.deleteTip);
    top->addWidget(m_edit);
    top->addWidget(m_delete);
    m_col->addLayout(top);
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(8);
    // This trailing stretch keeps the chips packed to the left. addChip inserts before it, so it
    // must stay the last item of the row.
    m_chips->addStretch(1);
    m_col->addLayout(m_chips);
    m_addressRow = new QWidget;
    auto* arow = new QHBoxLayout(m_addressRow);
    arow->setContentsMargins(0, 0, 0, 0);
    QLabel* mark = Kit::icon(texts.addressGlyph, 16, Tone::Muted);
    mark->setObjectName(texts.name + QStringLiteral("DireccionIcono"));
    mark->setProperty("glyph", uint(texts.addressGlyph));
    arow->addWidget(mark);
    m_address = Kit::label(QString(), AppTheme::bodyMedium(), Tone::Secondary);
    m_address->setObjectName(texts.name + QStringLiteral("Direccion"));
    m_address->setWordWrap(true);
    arow->addWidget(m_address, 1);
    m_col->addWidget(m_addressRow);
    // The address row stays hidden until setAddress receives a value.
    m_addressRow->hide();

    connect(m_edit, &QToolButton::clicked, this, &DirectoryCard::editRequested);
    connect(m_delete, &QToolButton::clicked, this, &DirectoryCard::deleteRequested);
}

QLabel* DirectoryCard::addChip(const QString& name, char32_t glyph)
{
    QFrame* frame = Kit::frame(name + QStringLiteral("Chip"), "chip");
    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(10, 4, 10, 4);
    inner->setSpacing(4);
    // A glyph of 0 means the chip gets no icon.
    if (glyph)
        inner->addWidget(Kit::icon(glyph, 12, Tone::Secondary));
    QLabel* text = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary);
    text->setObjectName(name);
    inner->addWidget(text);
    // Before the stretch that closes the row.
    m_chips->insertWidget(m_chips->count() - 1, frame);
    return text;
}

QLabel* DirectoryCard::addLine(const QString& name)
{
    QLabel* l = Kit::label(QString(), AppTheme::bodyMedium(), Tone::Secondary);
    l->setObjectName(name);
    l->setWordWrap(true);
    // Inserting at the address row's current index puts each new line after the earlier ones and
    // just above the address, whether or not the address is shown. With top, chips and addressRow
    // at 0 to 2, the first line goes to 2, which pushes the address to 3, so the next line goes to
    // 3.
    m_col->insertWidget(m_col->indexOf(m_addressRow), l);
    return l;
}

void DirectoryCard::setName(const QString& name) { static_cast<ElidedLabel*>(m_name)->setFullText(name); }

void DirectoryCard::setAddress(const std::optional<QString>& address)
{
    m_address->setText(address.value_or(QString()));
    // An empty string is still a value: it shows the row with no text. Only nullopt hides the row.
    m_addressRow->setVisible(address.has_value());
}

QString DirectoryCard::nameText() const { return static_cast<ElidedLabel*>(m_name)->fullText(); }

// This checks isHidden rather than isVisible, so the answer follows setAddress even while the card
// itself is off screen.
QString DirectoryCard::addressText() const { return m_addressRow->isHidden() ? QString() : m_address->text(); }

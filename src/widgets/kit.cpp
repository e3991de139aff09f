/*
 * Builds the program's standard widgets and hands their look to the style sheet through the
 * dynamic "tone" and "variant" properties it matches. Glyph and key-badge icons are painted into
 * pixmaps at the screen's device pixel ratio. Focus helpers select a field's text on entry through
 * an event filter. clearLayout moves the focus out of a layout before it empties it, and defers
 * deleting the widgets. ElidedLabel keeps its full text and cuts it again on every resize, and
 * PrefixedLineEdit overlays a child label and reserves room for it in the text margins.
 */
#include "widgets/kit.h"

#include "theme/app_theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QFocusEvent>
#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

void Kit::setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    // An unchanged value returns early, which spares a re-polish of the widget on every call.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // Style sheet property selectors are matched only at polish time, so a new property value
    // changes the look only after an unpolish and polish.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void Kit::setTone(QWidget* widget, Tone tone) { setStyleProperty(widget, "tone", QString::fromLatin1(AppTheme::toneName(tone))); }

void Kit::setVariant(QWidget* widget, const char* variant) { setStyleProperty(widget, "variant", QString::fromLatin1(variant)); }

QLabel* Kit::label(const QString& text, const QFont& font, Tone tone, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    // A new widget has not been polished yet; it gets polished before it is first shown, so
    // setting the property here is enough.
    label->setProperty("tone", QString::fromLatin1(AppTheme::toneName(tone)));
    return label;
}

QLabel* Kit::icon(char32_t glyph, int size, Tone tone, QWidget* parent)
{
    // Reuses label(), so the glyph is plain text in the icon font; centring keeps it in the middle
    // when the label gets more room than the glyph needs.
    QLabel* label = Kit::label(AppTheme::icon(glyph), AppTheme::iconFont(size), tone, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* Kit::elidedLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
{
    auto* label = new ElidedLabel(text, parent);
    label->setFont(font);
    label->setProperty("tone", QString::fromLatin1(AppTheme::toneName(tone)));
    return label;
}

QIcon Kit::glyphIcon(char32_t glyph, QRgb color, int size)
{
    // With no application object yet, the ratio falls back to 1. The pixmap holds size × dpr
    // physical pixels, so a 20 px icon at ratio 2 is 40×40 pixels drawn in 20×20 logical
    // coordinates.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(AppTheme::iconFont(size));
    painter.setPen(AppTheme::color(color));
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, AppTheme::icon(glyph));
    return QIcon(pixmap);
}

QIcon Kit::keyBadgeIcon(const QString& text)
{
    const QFont font = AppTheme::font(10, QFont::Bold);
    // The width is the text's advance plus 5 px on each side; an advance of 14 gives a 24×18
    // badge.
    const int w = QFontMetrics(font).horizontalAdvance(text) + 10;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(w, 18) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(AppTheme::color(AppTheme::background));
    painter.setPen(AppTheme::color(AppTheme::outline));
    // The half-pixel offset puts the 1 px outline on pixel centres, and the w − 1 by 17 size keeps
    // the antialiased stroke inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, 17), 4, 4);
    painter.setFont(font);
    painter.setPen(AppTheme::color(AppTheme::iconMuted));
    painter.drawText(QRect(0, 0, w, 18), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

QFrame* Kit::frame(const QString& name, const char* variant, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("variant", QString::fromLatin1(variant));
    return frame;
}

QFrame* Kit::card(const QString& name, QWidget* parent) { return frame(name, "card", parent); }

QFrame* Kit::divider(QWidget* parent)
{
    QFrame* line = frame(QString(), "divider", parent);
    line->setFixedHeight(1);
    return line;
}

QPushButton* Kit::textButton(const QString& text, Tone tone, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Without focus, clicking the button leaves the keyboard focus where it was, for example in a
    // field being typed in.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("variant", QStringLiteral("link"));
    button->setProperty("tone", QString::fromLatin1(AppTheme::toneName(tone)));
    return button;
}

QToolButton* Kit::iconButton(char32_t glyph, QRgb color, int size, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, color, size));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setProperty("variant", QStringLiteral("icon"));
    return button;
}

namespace {
// Sized by the layout of labels that makes its face.
class FaceButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // With a face layout installed, the layout's hints size the button so it fits its labels;
    // without one, QPushButton's own text-based hints apply.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
};
}  // namespace

QPushButton* Kit::faceButton(const QString& name, QWidget* parent)
{
    auto* button = new FaceButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("variant", QStringLiteral("face"));
    return button;
}

// Only children that exist at call time are marked, so any label added afterwards would take the
// press itself and the button would not be clicked.
void Kit::letClicksThrough(QWidget* face)
{
    for (QWidget* child : face->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Kit::makePlainList(QAbstractItemView* view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setProperty("variant", QStringLiteral("plain"));
    // With per-pixel scrolling, one wheel or arrow step moves 24 px.
    view->verticalScrollBar()->setSingleStep(24);
}

void Kit::focusSelectingAll(QLineEdit* field)
{
    field->setFocus(Qt::OtherFocusReason);
    // Selecting after setFocus leaves the whole text selected once the field holds the focus.
    field->selectAll();
}

namespace {
// Selects its field's text when the field takes the focus. The first click after that (the click
// that gave the focus, or the person's first click into a field the program focused) keeps the
// whole text selected, unless it drags a selection of its own; a key typed first ends that.
class SelectOnFocus : public QObject {
public:
    // The filter is a child of the field, so it is destroyed together with the field.
    explicit SelectOnFocus(QLineEdit* field) : QObject(field), m_field(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_field)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus coming back from a reactivated window or a closed popup is skipped, so the
            // caret and selection stay as they were.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                break;
            m_field->selectAll();
            m_keepOnClick = true;
            break;
        }
        // By release time, the field's own press handling has placed the cursor and cleared the
        // selection. If no text is selected, the click was not a drag, so the whole text is
        // selected again; a dragged selection is kept.
        case QEvent::MouseButtonRelease:
            if (m_keepOnClick) {
                m_keepOnClick = false;
                if (!m_field->hasSelectedText())
                    m_field->selectAll();
            }
            break;
        case QEvent::KeyPress:
        case QEvent::FocusOut:
            // Once a key is typed, it replaces the selected text, so a later click must not select
            // everything again. Leaving the field resets the flag as well.
            m_keepOnClick = false;
            break;
        default:
            break;
        }
        // Events are only watched and never consumed, so the field still handles each of them
        // itself.
        return false;
    }

private:
    QLineEdit* m_field;
    bool m_keepOnClick = false;
};
}  // namespace

void Kit::selectAllOnFocus(QLineEdit* field)
{
    // The property marks fields that already have a filter, so a repeated call does not install a
    // second one.
    if (field->property("selectsAllOnFocus").toBool())
        return;
    field->setProperty("selectsAllOnFocus", true);
    field->installEventFilter(new SelectOnFocus(field));
}

void Kit::syncText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

namespace {
void handFocusUp(QLayout* layout)
{
    // A layout without a parent widget cannot hold the window's focus, so there is nothing to
    // move.
    QWidget* owner = layout->parentWidget();
    if (!owner)
        return;
    QWidget* focus = owner->window()->focusWidget();
    if (!focus || !owner->isAncestorOf(focus))
        return;
    bool leaving = false;
    // Only items that are widgets are checked; the focus counts as leaving when one of them is the
    // focus widget or contains it.
    for (int i = 0; i < layout->count() && !leaving; ++i)
        if (QWidget* w = layout->itemAt(i)->widget())
            leaving = w == focus || w->isAncestorOf(focus);
    if (!leaving)
        return;
    // The walk goes from the layout's owner up through its parents and stops at the window. The
    // first enabled, visible widget that accepts focus gets it.
    for (QWidget* w = owner; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // When no widget on that path takes the focus, the focus is simply dropped.
    focus->clearFocus();
}
}  // namespace

void Kit::clearLayout(QLayout* layout)
{
    // This must run before the loop hides the widgets; hiding the focus widget first would let Qt
    // pick the focus itself.
    handFocusUp(layout);
    // takeAt(0) shifts the remaining items down, so repeating it until it returns null empties the
    // layout.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hiding and unparenting take the widget off screen and out of its parent right away,
            // while deletion waits for the event loop.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Deleting the layout item frees only the wrapper, or a nested layout; the widget's own
        // deletion is already queued above.
        delete item;
    }
}

// ---------------------------------------------------------------------- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
{
    setTextFormat(Qt::PlainText);
    // An ignored horizontal policy keeps the full text's width from widening the parent; the label
    // takes the width it is given and elides to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The base setText shows the whole text until the first resize elides it.
    QLabel::setText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

// The cut is always made from m_full, so widening the label brings back characters cut earlier.
void ElidedLabel::elide() { QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }

// ---------------------------------------------------------------------- PrefixedLineEdit

PrefixedLineEdit::PrefixedLineEdit(QWidget* parent) : QLineEdit(parent), m_prefix(new QLabel(this))
{
    m_prefix->setTextFormat(Qt::PlainText);
    // Clicks on the prefix go through to the line edit underneath.
    m_prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prefix->setProperty("variant", QStringLiteral("fieldPrefix"));
    // The hint asks input methods such as on-screen keyboards for number entry.
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    Kit::selectAllOnFocus(this);
}

void PrefixedLineEdit::setPrefix(const QString& prefix)
{
    if (prefix == m_prefix->text())
        return;
    m_prefix->setText(prefix);
    // adjustSize fits the label to the new text, so its width is current before the margin is
    // computed from it.
    m_prefix->adjustSize();
    // The left text margin reserves the prefix's width plus 2 px, so the typed text starts after
    // the prefix.
    setTextMargins(m_prefix->width() + 2, 0, 0, 0);
    placePrefix();
}

QString PrefixedLineEdit::prefix() const { return m_prefix->text(); }

void PrefixedLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placePrefix();
}

// The prefix sits 12 px from the left and is centred vertically: a 40 px field with a 16 px label
// puts it at y = 12. This is redone on each resize because the height can change.
void PrefixedLineEdit::placePrefix() { m_prefix->move(12, (height() - m_prefix->height()) / 2); }

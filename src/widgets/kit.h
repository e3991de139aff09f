#pragma once

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRgb>

#include "theme/app_theme.h"

class QAbstractItemView;
class QFrame;
class QLayout;
class QToolButton;

// The kit every screen builds with. Every text is plain text: data never renders as markup.
namespace Kit {

// Sets a style property and re-applies the style sheet to the widget.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
void setTone(QWidget* widget, Tone tone);
// "variant" selects a look of the style sheet: buttons "outlined", "text", "icon", "chip",
// "toggle", "danger", "success"...; frames "card", "panel", "dashed"...
void setVariant(QWidget* widget, const char* variant);

QLabel* label(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);
// A glyph of the icon font at a pixel size.
QLabel* icon(char32_t glyph, int size, Tone tone, QWidget* parent = nullptr);
// A label that cuts its text with an ellipsis to the width it gets.
QLabel* elidedLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);

// A glyph painted as an icon, for buttons and line-edit actions.
QIcon glyphIcon(char32_t glyph, QRgb color, int size);
// A small key badge ("F2") for the end of a search field.
QIcon keyBadgeIcon(const QString& text);

// A white rounded card with an outline; `name` becomes its object name.
QFrame* card(const QString& name, QWidget* parent = nullptr);
// A frame in one of the style sheet's looks ("panel", "chip", "dashed", ...).
QFrame* frame(const QString& name, const char* variant, QWidget* parent = nullptr);
// A one-pixel horizontal rule.
QFrame* divider(QWidget* parent = nullptr);

// A flat button in the text look, in the given tone (primary or secondary).
QPushButton* textButton(const QString& text, Tone tone = Tone::Primary, QWidget* parent = nullptr);
// A round flat button showing a glyph.
QToolButton* iconButton(char32_t glyph, QRgb color, int size, const QString& name, QWidget* parent = nullptr);
// A push button whose face is a layout of labels (sized by that layout); call letClicksThrough
// once the face is built.
QPushButton* faceButton(const QString& name, QWidget* parent = nullptr);
void letClicksThrough(QWidget* face);

// A list view that shows painted rows only: no selection, no editing, no focus, no frame or
// background of its own, scrolled by pixels.
void makePlainList(QAbstractItemView* view);

// Sets a field's text only when it differs, so the cursor and selection stay while typing.
void syncText(QLineEdit* edit, const QString& text);

// Gives a field the keyboard with its whole text selected, so that typing replaces the text (an
// amount field's "0.00" or prefilled total) instead of adding to it.
void focusSelectingAll(QLineEdit* field);

// Makes an amount field select its whole text whenever it takes the focus: by a click, Tab or
// Backtab, a shortcut or the program. The selection outlasts the first click into the field
// (unless that click drags a selection of its own), so the typing replaces the text. A window
// that comes back to the front keeps the caret where it was. Every PrefixedLineEdit does this.
void selectAllOnFocus(QLineEdit* field);

// Takes every item out of a layout at once; its widgets are deleted later, since one may be the
// sender of the click being handled. When one of them holds its window's focus, the focus goes to
// the nearest widget around the layout that takes the keyboard (or nowhere, for the window's own
// keeper to place), never to Qt's next widget in the tab chain, which may lie outside the page.
void clearLayout(QLayout* layout);

}  // namespace Kit

// A label that shows its text cut with an ellipsis to its width; fullText() keeps the whole.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

// A line edit with a fixed text before the typed one ("$ ", "Bs ").
class PrefixedLineEdit : public QLineEdit {
public:
    explicit PrefixedLineEdit(QWidget* parent = nullptr);
    void setPrefix(const QString& prefix);
    QString prefix() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePrefix();
    QLabel* m_prefix;
};

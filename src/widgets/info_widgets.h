#pragma once

#include "theme/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

// A figure with its caption and an icon, as the dashboard and reports show them.
class KpiCard : public QFrame {
public:
    KpiCard(const QString& name, char32_t glyph, const QString& caption, Tone accent, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void setDetail(const QString& detail);  // the small line under the figure; empty hides it
    void setCaption(const QString& caption);
    // Warning: the icon and the detail in red (the detail bold), a pale red outline.
    void setWarning(bool warning);
    QString value() const;
    QString caption() const;
    QString detail() const;
    bool isWarning() const { return m_warning; }

private:
    QLabel* m_caption;
    QLabel* m_icon;
    QLabel* m_value;
    QLabel* m_detail;
    Tone m_accent;
    bool m_warning = false;
};

// A small rounded label in a state colour: "Pagado", "Pendiente", "Stock: 7".
class StatusBadge : public QLabel {
public:
    enum class State { Neutral, Positive, Negative, Warning, Info };
    explicit StatusBadge(const QString& text = QString(), State state = State::Neutral, QWidget* parent = nullptr);
    void setState(State state);
    State state() const { return m_state; }

private:
    static QString stateName(State state);
    State m_state = State::Neutral;
};

// A round avatar with up to two initials of a name; a blank name shows "?".
class Avatar : public QLabel {
public:
    Avatar(int diameter, int fontPixelSize, QWidget* parent = nullptr);
    void setName(const QString& name);
    void setInitials(const QString& initials);
    QString initials() const { return text(); }
    // The first letters of the first two words, upper-cased: "maría pérez" -> "MP", "Ana" -> "A".
    static QString initialsOf(const QString& name);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    int m_fontPixelSize;
};

#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A thin indeterminate progress bar: a segment sliding across a track, running while shown.
class IndeterminateBar : public QWidget {
    Q_OBJECT
public:
    IndeterminateBar(const QColor& track, const QColor& bar, QWidget* parent = nullptr);
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor m_track;
    QColor m_bar;
    QVariantAnimation* m_anim;
};

// A small circular indeterminate spinner, running while shown.
class QStackedWidget;

// Adds to stack a page with a centred primary spinner (named "loadingSpinner"), shown while a
// page loads.
void addSpinnerPage(QStackedWidget* stack);

class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(const QColor& color, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor m_color;
    QVariantAnimation* m_anim;
};

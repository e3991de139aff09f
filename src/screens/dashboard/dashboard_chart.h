#pragma once

#include "screens/dashboard/dashboard_figures.h"

#include <QPushButton>
#include <QWidget>
#include <vector>

class QVariantAnimation;

// The sales chart: one bar per bucket, 20 px wide and 5..100 px high in a 150 px strip, the
// amount above a bar with sales and the bucket's label under it. A change of the bars' heights
// is animated over 500 ms; painting only reads the buckets it was given.
class SalesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 20;
    static constexpr int kStripHeight = 150;
    static constexpr int kAnimationMs = 500;

    explicit SalesChart(QWidget* parent = nullptr);
    void setBuckets(const std::vector<DashboardFigures::ChartBucket>& buckets, double maxAmount);

    const std::vector<DashboardFigures::ChartBucket>& buckets() const { return m_buckets; }
    // Heights the bars are heading to, and as painted now.
    const std::vector<double>& targetHeights() const { return m_target; }
    std::vector<double> shownHeights() const;
    bool isAnimating() const;
    // Where bar i stands (its full strip column), in widget coordinates.
    QRectF barRect(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<DashboardFigures::ChartBucket> m_buckets;
    std::vector<double> m_from;
    std::vector<double> m_target;
    double m_progress = 1.0;
    QVariantAnimation* m_anim;
};

// The payment split: a 12 px bar with a segment per share above 0 (cash blue, mobile payment
// grey-green), weighted by the rounded shares; one pale segment when both are 0.
class PaymentSplitBar : public QWidget {
    Q_OBJECT
public:
    explicit PaymentSplitBar(QWidget* parent = nullptr);
    void setWeights(int cash, int mobile);
    int cashWeight() const { return m_cash; }
    int mobileWeight() const { return m_mobile; }
    // "Efectivo USD", "Pago Móvil Bs" or empty at a point of the bar.
    QString toolTipAt(const QPoint& pos) const;
    QSize sizeHint() const override { return {200, 12}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    int cashWidth() const;
    int m_cash = 0;
    int m_mobile = 0;
};

// A small round mark in one colour, for legends.
class LegendDot : public QWidget {
public:
    LegendDot(QRgb color, int diameter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRgb m_color;
};

// A period pill: white with grey text, or filled blue with white text when selected; the
// change between the two is animated over 200 ms.
class PillButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 200;
    explicit PillButton(const QString& text, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    double fill() const { return m_fill; }  // 0 white .. 1 blue, as painted now
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_selected = false;
    double m_fill = 0.0;
    QVariantAnimation* m_anim;
};

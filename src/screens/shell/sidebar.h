#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QVariantAnimation;
class QFrame;
class ShellServices;

// One navigation entry of the sidebar: 40 px, a selection bar, an icon and (expanded) a label.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(char32_t icon, const QString& label, int pageIndex, QWidget* parent = nullptr);
    int pageIndex() const { return m_pageIndex; }
    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setCollapsed(bool collapsed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char32_t m_icon;
    QString m_label;
    int m_pageIndex;
    bool m_selected = false;
    bool m_collapsed = false;
    double m_highlight = 0;  // 0..1, fades over 200 ms
    QVariantAnimation* m_fade;
};

// The navigation column: sections of page entries, the daily sales card, the user card and the
// minimise row. It never switches pages itself; a tap hands the page index to onSelect.
// Collapses to 70 px (icons only, labels as tooltips) and expands back to 250 px.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 250;
    static constexpr int kCollapsedWidth = 70;

    AppSidebar(ShellServices& services, int selectedIndex, std::function<void(int)> onSelect, bool showAdmin,
               QWidget* parent = nullptr);

    // The layout's rebuild: highlights the page and asks the daily total again.
    void setSelectedIndex(int index);
    void setShowAdmin(bool show);
    void toggle();

    bool isCollapsed() const { return m_isCollapsed; }
    int targetWidth() const { return m_isCollapsed ? kCollapsedWidth : kExpandedWidth; }
    // The visible entry for a page, or null.
    SidebarItem* itemFor(int pageIndex) const;
    QStringList sectionTitles() const;  // visible section headers, empty while collapsed
    bool isUserCardVisible() const;
    // The daily card as shown: "$12.00 USD", "Bs. 433.44", and the tooltip of the collapsed form.
    QString dailyUsdText() const;
    QString dailyBsText() const;
    QString dailyToolTip() const;
    double dailyTotalUsd() const { return m_totalUsd; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshDailyTotal();
    void updateDailyCard();
    void applyCollapsed();
    void addSection(const QString& title);
    void addItem(char32_t icon, const QString& label, int pageIndex);

    ShellServices& m_services;
    std::function<void(int)> m_onSelect;
    int m_selectedIndex;
    bool m_showAdmin;
    bool m_isCollapsed = false;
    double m_totalUsd = 0;
    QVariantAnimation* m_widthAnim;

    QWidget* m_header;
    QLabel* m_headerText;
    QWidget* m_userCard;
    QFrame* m_userDivider;
    QWidget* m_list;
    std::vector<QLabel*> m_sectionLabels;
    std::vector<QWidget*> m_sectionGaps;
    std::vector<SidebarItem*> m_items;
    QWidget* m_dailyExpanded;
    QLabel* m_dailyUsd;
    QLabel* m_dailyBs;
    QLabel* m_dailyCollapsed;
    QWidget* m_minimize;
    QLabel* m_minimizeIcon;
    QLabel* m_minimizeText;
};

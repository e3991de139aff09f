#pragma once

#include "screens/admin/admin_rules.h"
#include "theme/app_theme.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// One count of the panel: title, large value, optional subtitle and a round icon in its tone.
class AdminStatTile : public QFrame {
    Q_OBJECT
public:
    AdminStatTile(const QString& name, const QString& title, char32_t glyph, QWidget* parent = nullptr);
    void setValue(qint64 value, Tone tone, const QString& subtitle);
    void showView(const AdminRules::TileView& view) { setValue(view.value, view.tone, view.subtitle); }
    QString valueText() const;
    QString subtitleText() const;
    Tone tone() const { return m_tone; }

protected:
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

private:
    QLabel* m_value;
    QLabel* m_subtitle;
    QLabel* m_icon;
    Tone m_tone = Tone::Primary;
};

// The heading with its refresh button.
class AdminHeader : public QWidget {
    Q_OBJECT
public:
    explicit AdminHeader(QWidget* parent = nullptr);

Q_SIGNALS:
    void refreshRequested();
};

// The three tiles in one row, or the spinner in their place.
class AdminTilesPanel : public QWidget {
    Q_OBJECT
public:
    explicit AdminTilesPanel(QWidget* parent = nullptr);
    void showTiles(const std::array<AdminRules::TileView, 3>& views);
    void setLoading(bool loading);
    AdminStatTile* tile(int index) const { return m_tiles[index]; }

private:
    QStackedWidget* m_stack;
    AdminStatTile* m_tiles[3];
};

// The tenant section: its text, the field and "Cambiar Comercio" (or Enter in the field).
class TenantPanel : public QWidget {
    Q_OBJECT
public:
    explicit TenantPanel(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_tenant; }

Q_SIGNALS:
    void switchRequested();

private:
    QLineEdit* m_tenant;
};

// The debugging section with the button that wipes the local store.
class DebugToolsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DebugToolsPanel(QWidget* parent = nullptr);

Q_SIGNALS:
    void wipeRequested();
};

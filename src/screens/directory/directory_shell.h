#pragma once

#include "screens/directory/directory_rules.h"

#include <QStyledItemDelegate>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;

// One row of a register list: a round badge with the name's first letter, the name cut with an
// ellipsis, a second line and an arrow. Plain text.
struct DirectoryRow {
    QString title;
    QString subtitle;
    bool selected = false;
};

// Paints the rows of a register list; the selected one on light blue with a blue badge.
class DirectoryRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    static constexpr int kSelectedRole = Qt::UserRole + 2;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The layout both register pages share: on the left (four tenths) a heading with a "Nuevo"
// button, the debounced search field and the list (or a spinner, or an empty state); on the
// right (six tenths) a placeholder until the page gives its detail.
class DirectoryShell : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString name;             // object-name prefix: "clientes", "proveedores"
        QString heading;
        QString searchHint;
        QString emptyText;        // no records and no search text
        QString placeholderText;  // the right panel without a selection
        char32_t glyph = 0;       // the empty states' icon
    };
    DirectoryShell(const Texts& texts, QWidget* detail, QWidget* parent = nullptr);

    void setLoading(bool loading);
    // The rows shown; an empty list shows the empty state for the current search text.
    void setRows(const std::vector<DirectoryRow>& rows);
    // The detail instead of the placeholder.
    void setDetailShown(bool shown);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* newButton() const { return m_new; }
    QString emptyStateText() const;
    bool isLoading() const;
    bool isDetailShown() const;
    // The query last applied by the search.
    QString query() const { return m_query.last(); }

Q_SIGNALS:
    void newRequested();
    void rowActivated(int row);
    // The debounced search gave another query (normalized).
    void queryChanged(const QString& query);

private:
    void fireSearch();

    QPushButton* m_new;
    QLineEdit* m_search;
    QStackedWidget* m_listStack;
    QListWidget* m_list;
    QLabel* m_empty;
    QStackedWidget* m_detailStack;
    QTimer* m_debounce;
    Directory::AppliedQuery m_query;
    QString m_emptyText;
};

/*
 * Builds a page showing its title, a fixed note and a row of action buttons that subclasses fill
 * through addAction; given the active-page notifier, it counts the times its own index becomes
 * active. The three subclasses pass only their title and fixed index.
 */
#include "screens/shell/placeholder_page.h"

#include "widgets/kit.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& title, int pageIndex, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    // Each page gets a distinct object name by index; index 4 gives "page4".
    setObjectName(QStringLiteral("page%1").arg(pageIndex));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(8);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTheme::headlineMedium());
    Kit::setTone(heading, Tone::Title);
    column->addWidget(heading);
    auto* note = new QLabel(QStringLiteral("Esta sección estará disponible próximamente."), this);
    note->setTextFormat(Qt::PlainText);
    note->setFont(AppTheme::bodyLarge());
    Kit::setTone(note, Tone::Secondary);
    column->addWidget(note);
    m_actions = new QWidget(this);
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(10);
    // The row starts with only this stretch, which addAction keeps last.
    row->addStretch(1);
    column->addWidget(m_actions);
    column->addStretch(1);

    if (activeIndexNotifier) {
        activeIndexNotifier->listen(this, [this, activeIndexNotifier, pageIndex] {
            // Every change is heard, but only a value equal to this page's index is counted.
            if (activeIndexNotifier->value() == pageIndex)
                ++m_activations;
        });
    }
}

void PlaceholderPage::addAction(const QString& label, std::function<void()> action)
{
    auto* button = new QPushButton(label, m_actions);
    button->setProperty("variant", QStringLiteral("outlined"));
    // Clicking the button does not take keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    auto* row = static_cast<QHBoxLayout*>(m_actions->layout());
    // Inserting before the stretch keeps buttons left-aligned in call order: the first goes in at
    // 0, the second at 1, and the stretch stays after both.
    row->insertWidget(row->count() - 1, button);
}



ReportsPlaceholder::ReportsPlaceholder(QWidget* parent) : PlaceholderPage(QStringLiteral("Reportes"), 4, nullptr, parent) {}

SettingsPlaceholder::SettingsPlaceholder(QWidget* parent) : PlaceholderPage(QStringLiteral("Configuración"), 5, nullptr, parent) {}

AdminPanelPlaceholder::AdminPanelPlaceholder(ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Administrador"), 6, activeIndexNotifier, parent)
{
}


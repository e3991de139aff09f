#pragma once

#include "core/value_notifier.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

// A plain stand-in for a page that a later piece of work provides. It shows the page's title
// and, given the active-page notifier, counts how often it became the page shown (the moment
// the real page reloads its data).
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, int pageIndex, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    int activations() const { return m_activations; }

protected:
    // Adds a button that runs action (the page's navigation callbacks).
    void addAction(const QString& label, std::function<void()> action);

private:
    QString m_title;
    int m_activations = 0;
    QWidget* m_actions;
};

// The pages of later work, each taking the arguments its real page will take.
class ReportsPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ReportsPlaceholder(QWidget* parent = nullptr);
};

class SettingsPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SettingsPlaceholder(QWidget* parent = nullptr);
};

class AdminPanelPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AdminPanelPlaceholder(ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);
};


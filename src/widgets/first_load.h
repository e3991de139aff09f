#pragma once

#include "core/value_notifier.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace FirstLoadDetail {
constexpr int kAfterFirstFrameMs = 50;
// A holder that is never painted (a window not shown yet) still gets its pages read.
constexpr int kUnpaintedMs = 1000;

// Runs the action a moment after the first paint of the widget that holds the page, or after
// the longer wait when nothing paints.
class Watch : public QObject {
public:
    Watch(QWidget* page, QWidget* holder, std::function<void()> action) : QObject(page), m_holder(holder), m_action(std::move(action))
    {
        holder->installEventFilter(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_holder)
                m_holder->removeEventFilter(this);
            const std::function<void()> action = std::move(m_action);
            deleteLater();
            action();
        });
        // A page made while its window is already on screen reads in the next moment.
        const QWidget* top = holder->window();
        m_timer.start(top->windowHandle() && top->windowHandle()->isExposed() ? kAfterFirstFrameMs : kUnpaintedMs);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            m_timer.start(kAfterFirstFrameMs);
        }
        return false;
    }

private:
    QPointer<QWidget> m_holder;
    std::function<void()> m_action;
    QTimer m_timer;
};
}  // namespace FirstLoadDetail

// Runs action once the window holding page has painted its first frame, so that start-up paints
// before the page reads its data.
inline void afterFirstFrame(QWidget* page, std::function<void()> action)
{
    QWidget* holder = page->parentWidget() ? page->parentWidget() : page;
    new FirstLoadDetail::Watch(page, holder, std::move(action));
}

// A page of the window reads its data at start. When another page is the one shown, the read
// waits for the first frame: start-up is not held up by pages nobody sees yet. load runs at once
// when the page is shown (or has no notifier).
inline void firstLoad(QWidget* page, const ValueNotifier<int>* activeIndexNotifier, int pageIndex, std::function<void()> load)
{
    if (!activeIndexNotifier || activeIndexNotifier->value() == pageIndex)
        load();
    else
        afterFirstFrame(page, std::move(load));
}

#pragma once

#include <QObject>
#include <utility>

// Base with the signal: listeners connect to changed() with a context object, so a
// listener that is destroyed is disconnected on its own.
class ValueNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// Holds one value and notifies only when it changes.
template <typename T>
class ValueNotifier : public ValueNotifierBase {
public:
    explicit ValueNotifier(T initial = T{}, QObject* parent = nullptr) : ValueNotifierBase(parent), m_value(std::move(initial)) {}

    const T& value() const { return m_value; }
    void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

    template <typename Fn>
    QMetaObject::Connection listen(const QObject* context, Fn fn)
    {
        return QObject::connect(this, &ValueNotifierBase::changed, context, std::move(fn));
    }

private:
    T m_value;
};

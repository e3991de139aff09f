#include "widgets/key_router.h"

#include "core/log.h"
#include "widgets/barcode_burst_detector.h"
#include "widgets/key_pace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <utility>

namespace {
constexpr Qt::KeyboardModifiers kRelevantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;

QKeyCombination combinationOf(const QKeyEvent& e)
{
    return QKeyCombination(e.modifiers() & kRelevantModifiers, Qt::Key(e.key()));
}

QWidget* topLevelFor(QWindow* window)
{
    if (!window)
        return nullptr;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

qint64 monotonicMicros()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

constexpr char kTakesScannerEnter[] = "takesScannerEnter";
constexpr char kTakesScannedCodes[] = "takesScannedCodes";

// The widget that gets a key press sent to window.
QWidget* keyTarget(QWindow* window)
{
    QWidget* focus = QApplication::focusWidget();
    if (QWidget* popup = QApplication::activePopupWidget())
        focus = popup->focusWidget();
    else if (QWidget* top = topLevelFor(window); top && (!focus || focus->window() != top))
        focus = top->focusWidget();
    return focus;
}

bool isTextField(const QWidget* w) { return w && (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)); }

// A text field where a scanned code does not belong.
bool refusesCodes(const QWidget* w) { return isTextField(w) && !w->property(kTakesScannedCodes).toBool(); }

bool isEnter(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

// The character a key press types, or an empty text for a key that types none (Tab, arrows,
// modifiers, Enter).
QString typedCharacter(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString text = key.text();
    if (!text.isEmpty())
        return text.at(0).isPrint() ? text : QString();
    return BarcodeBurstDetector::fallbackCharacter(key.key(), key.modifiers().testFlag(Qt::KeypadModifier)).value_or(QString());
}

// What a text field read before a burst began: its text, cursor and selection.
struct FieldState {
    QPointer<QWidget> field;
    QString text;
    int cursor = 0;
    int anchor = 0;

    static FieldState of(QWidget* w)
    {
        FieldState s{w, {}, 0, 0};
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            s.text = edit->text();
            s.cursor = edit->cursorPosition();
            s.anchor = s.cursor;
            if (edit->hasSelectedText())
                s.anchor = s.cursor == edit->selectionStart() ? edit->selectionEnd() : edit->selectionStart();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            s.text = plain->toPlainText();
            s.cursor = plain->textCursor().position();
            s.anchor = plain->textCursor().anchor();
        }
        return s;
    }

    // The field reads text instead, with the cursor at its end, and hears it as an edit.
    void replaceWith(const QString& replacement) const
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field.data())) {
            if (edit->text() != replacement) {
                edit->setText(replacement);
                Q_EMIT edit->textEdited(edit->text());
            }
            edit->setCursorPosition(int(replacement.size()));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field.data())) {
            plain->setPlainText(replacement);
            plain->moveCursor(QTextCursor::End);
        }
    }

    void restore() const
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field.data())) {
            if (edit->text() != text) {
                edit->setText(text);
                // The field's owner hears it as the person's own edit, as it heard the burst's keys.
                Q_EMIT edit->textEdited(edit->text());
            }
            if (anchor == cursor)
                edit->setCursorPosition(cursor);
            else
                edit->setSelection(anchor, cursor - anchor);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field.data())) {
            if (plain->toPlainText() != text)
                plain->setPlainText(text);
            QTextCursor c = plain->textCursor();
            c.setPosition(std::min<int>(anchor, text.size()));
            c.setPosition(std::min<int>(cursor, text.size()), QTextCursor::KeepAnchor);
            plain->setTextCursor(c);
        }
    }
};
}  // namespace

// The one application-wide filter behind the router.
class KeyDispatcher : public QObject {
public:
    static KeyDispatcher& instance()
    {
        QPointer<KeyDispatcher>& d = current();
        if (!d) {
            d = new KeyDispatcher(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(d);
        }
        return *d;
    }
    // Null once the application is gone.
    static QPointer<KeyDispatcher>& current()
    {
        static QPointer<KeyDispatcher> dispatcher;
        return dispatcher;
    }

    QList<KeyBinding*> bindings;
    QList<KeyObserver*> observers;

    KeyBinding* find(QWindow* window, QKeyCombination keys) const
    {
        QWidget* top = topLevelFor(window);
        if (!top)
            return nullptr;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != top)
            focus = top->focusWidget();
        for (QWidget* w = focus; w; w = w->parentWidget()) {
            // Latest binding first, so a later registration on the same widget replaces an earlier one.
            for (auto it = bindings.crbegin(); it != bindings.crend(); ++it) {
                KeyBinding* b = *it;
                if (b->parent() == w && b->m_keys == keys && (!b->m_enabled || b->m_enabled()))
                    return b;
            }
            if (w == top)
                break;
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        try {
            if (type == QEvent::KeyPress) {
                // Decided before the observers run: a dialog one of them opens did not get this key.
                const bool swallow = !key->isAutoRepeat() && followPace(*key, keyTarget(window));
                notifyObservers(*key, window);
                if (swallow)
                    return true;
            }
            KeyBinding* binding = find(window, combinationOf(*key));
            if (!binding)
                return false;
            key->accept();
            if (type == QEvent::KeyPress && binding->m_action)
                binding->m_action();
            return true;
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error en atajo de teclado: ") + QString::fromUtf8(e.what()));
            return true;
        } catch (...) {
            logLine(QStringLiteral("Error en atajo de teclado."));
            return true;
        }
    }

private:
    using QObject::QObject;

    // Follows the pace of this key press before it reaches target. Once keys turn out to come at a
    // scanner's pace, the field the first of them went to reads again what it read before it (or,
    // when it takes codes, the code so far), and the rest of them reach no field where a code does
    // not belong. True when this key must not reach target: such a character, and a scanner's
    // Enter unless target is a field that takes it.
    bool followPace(const QKeyEvent& key, QWidget* target)
    {
        const bool enter = isEnter(key);
        const QString character = enter ? QString() : typedCharacter(key);
        if (!enter && character.isEmpty())
            return false;
        const qint64 at = m_timeline.place(key.timestamp(), monotonicMicros());
        const ScannerPace::Pace pace = enter ? m_pace.enter(at) : m_pace.character(at, character);
        if (pace == ScannerPace::Pace::Alone) {
            m_runStart = !enter && isTextField(target) ? FieldState::of(target) : FieldState{};
            return false;
        }
        if (pace == ScannerPace::Pace::JoinsLone)
            takeBackRunStart(enter ? m_pace.runText() : m_pace.runText().chopped(character.size()));
        if (enter)
            return !(target && target->property(kTakesScannerEnter).toBool());
        return refusesCodes(target);
    }

    // The first key of a scanner's run reached its field before its pace was known: a field for
    // codes reads the run's characters alone, any other what it read before.
    void takeBackRunStart(const QString& runSoFar)
    {
        const FieldState start = std::exchange(m_runStart, FieldState{});
        if (!start.field)
            return;
        if (refusesCodes(start.field))
            start.restore();
        else
            start.replaceWith(runSoFar);
    }

    KeyTimeline m_timeline;
    ScannerPace m_pace;
    FieldState m_runStart;  // the field the last lone character went to, as it was before it

    void notifyObservers(const QKeyEvent& key, QWindow* window)
    {
        const QWidget* modal = QApplication::activeModalWidget();
        // Copy: an observer may add or remove observers.
        QList<QPointer<KeyObserver>> current;
        for (KeyObserver* o : observers)
            current.append(o);
        for (const QPointer<KeyObserver>& o : current) {
            if (!o)
                continue;
            bool covered = false;
            if (auto* ownerWidget = qobject_cast<QWidget*>(o->parent())) {
                QWidget* own = ownerWidget->window();
                covered = own->windowHandle() != window || (modal && modal != own);
            } else {
                covered = modal != nullptr;
            }
            try {
                o->m_fn(key, covered);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("Error en observador de teclado: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logLine(QStringLiteral("Error en observador de teclado."));
            }
        }
    }
};

KeyBinding::KeyBinding(QWidget* context, QKeyCombination keys, std::function<void()> action, std::function<bool()> enabled)
    : QObject(context), m_keys(keys), m_action(std::move(action)), m_enabled(std::move(enabled))
{
    KeyDispatcher::instance().bindings.append(this);
}

KeyBinding::~KeyBinding()
{
    if (KeyDispatcher* d = KeyDispatcher::current())
        d->bindings.removeAll(this);
}

QWidget* KeyBinding::context() const
{
    return static_cast<QWidget*>(parent());
}

KeyObserver::KeyObserver(QObject* owner, std::function<void(const QKeyEvent&, bool)> fn) : QObject(owner), m_fn(std::move(fn))
{
    KeyDispatcher::instance().observers.append(this);
}

KeyObserver::~KeyObserver()
{
    if (KeyDispatcher* d = KeyDispatcher::current())
        d->observers.removeAll(this);
}

void KeyRouter::install() { KeyDispatcher::instance(); }

void KeyRouter::takeScannerEnter(QWidget* field)
{
    takeScannedCodes(field);
    field->setProperty(kTakesScannerEnter, true);
}

void KeyRouter::takeScannedCodes(QWidget* field)
{
    Q_ASSERT(field);
    field->setProperty(kTakesScannedCodes, true);
}

KeyBinding* KeyRouter::bind(QWidget* context, QKeyCombination keys, std::function<void()> action, std::function<bool()> enabled)
{
    Q_ASSERT(context);
    return new KeyBinding(context, keys, std::move(action), std::move(enabled));
}

KeyObserver* KeyRouter::observe(QObject* owner, std::function<void(const QKeyEvent&, bool)> fn)
{
    Q_ASSERT(owner);
    return new KeyObserver(owner, std::move(fn));
}

KeyBinding* KeyRouter::match(QWindow* window, QKeyCombination keys)
{
    return KeyDispatcher::instance().find(window, keys);
}

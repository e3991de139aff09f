#pragma once

#include <QKeyCombination>
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;
class QWindow;

// One key binding, made by KeyRouter::bind. A child of its context widget: it ends with the
// context, or earlier when deleted.
class KeyBinding : public QObject {
    Q_OBJECT
public:
    ~KeyBinding() override;
    QWidget* context() const;
    QKeyCombination keys() const { return m_keys; }

private:
    friend class KeyRouter;
    friend class KeyDispatcher;
    KeyBinding(QWidget* context, QKeyCombination keys, std::function<void()> action, std::function<bool()> enabled);
    QKeyCombination m_keys;
    std::function<void()> m_action;
    std::function<bool()> m_enabled;
};

// One key observer, made by KeyRouter::observe. A child of its owner.
class KeyObserver : public QObject {
    Q_OBJECT
public:
    ~KeyObserver() override;

private:
    friend class KeyRouter;
    friend class KeyDispatcher;
    KeyObserver(QObject* owner, std::function<void(const QKeyEvent&, bool)> fn);
    std::function<void(const QKeyEvent&, bool)> m_fn;
};

// The key router: page keys without QShortcut.
//
// Each key press is routed once, in the window that receives it: starting at that window's focus
// widget and walking up to the window, the first widget with an enabled binding for the keys
// runs it, so a page's own keys win while the focus is inside the page and the layout's keys
// act everywhere else inside the layout. A matched key's ShortcutOverride is accepted and its
// KeyPress (auto-repeats included) consumed; unmatched keys reach the focused widget as usual.
// While a modal dialog is open, key presses go to the dialog's window, so no binding of the
// window below it acts.
//
// Observers see every key press of the application, before any binding and without consuming
// it. `covered` is true when the press went to another window than the observer's own
// (a dialog over it) or a modal dialog is open over that window.
//
// A scanned code stays only where a code belongs. Over every key press of the application, timed
// by when it was typed (KeyTimeline), the router tells the keys that come at a keyboard-wedge
// scanner's pace (ScannerPace): every gap between them at most 30 ms. The first of them reaches
// the focused field before its pace is known; once the next one joins it, a text field that does
// not take scanned codes reads again what it read before, with its cursor and selection, and
// hears that as an edit (textEdited), and the rest of the run reaches no such field. A field that
// takes codes reads the run's characters alone: a scan replaces its text. An Enter at a scanner's
// pace after such characters is consumed, after the observers saw it, unless it goes to a field
// that takes the scanner's Enter. The observers see every key, so the page handles the scan.
// Keys typed by a person, however fast, are not touched.
//
// UI thread only. Actions run from the event handler; an exception they throw is caught and logged.
class KeyRouter {
public:
    KeyRouter() = delete;

    // Starts the router for the application (also done by the first binding or observer).
    static void install();

    // A field where a code belongs (a search, a barcode): a scan replaces its text with the code.
    static void takeScannedCodes(QWidget* field);
    // A field whose purpose is to take scanned codes: a scan replaces its text and the scanner's
    // Enter reaches it, also inside a dialog, while it has the focus.
    static void takeScannerEnter(QWidget* field);

    // Binds keys (modifiers and key, compared exactly: Ctrl+1 does not match Ctrl+keypad 1) to an
    // action while the focus is on context or inside it. `enabled`, when given, is asked at each
    // press; a disabled binding counts as absent.
    static KeyBinding* bind(QWidget* context, QKeyCombination keys, std::function<void()> action,
                            std::function<bool()> enabled = {});

    // Calls fn(event, covered) for every key press (auto-repeats included) while owner lives.
    // owner's window, when it is a widget, decides `covered`; any other owner is never covered
    // unless a modal dialog is open.
    static KeyObserver* observe(QObject* owner, std::function<void(const QKeyEvent& event, bool covered)> fn);

    // The binding that a press of keys would run in window now, or null (for checks and tests).
    static KeyBinding* match(QWindow* window, QKeyCombination keys);
};

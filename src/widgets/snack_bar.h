#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>

class QFrame;
class QLabel;
class QTimer;
class QWidget;

// One message of a window's snack-bar queue. The text is always shown as plain text.
struct SnackMessage {
    enum class Style {
        Floating,  // inset from the window's edges, rounded corners
        Plain,     // across the whole bottom edge of the window
    };
    QString text;
    QColor background;        // invalid: the theme's default snack colour
    int durationMs = 4000;    // time on screen
    Style style = Style::Floating;
    bool infoIcon = false;    // a white information icon and a 10 px gap before the text
    bool boldText = false;
    // A floating bar stays above this widget while it is shown (a page's pager, its action row).
    QPointer<QWidget> keepClear;
};

// The snack-bar queue of one window: messages are shown one after another, each for its own
// duration, at the bottom of the window above its content. Posting never dismisses the
// message on screen. UI thread only.
class SnackBar : public QObject {
    Q_OBJECT
public:
    // The queue of widget's window, created on first use (a child of that window).
    static SnackBar& of(QWidget* widget);

    void show(const SnackMessage& message);
    // Floating, white text on the colour (invalid: default colour).
    void show(const QString& text, const QColor& background = QColor(), int durationMs = 4000);
    // The program's toast: floating, bold, with the information icon, for two seconds.
    static constexpr int kToastMs = 2000;
    static void toast(QWidget* widget, const QString& text, const QColor& background);
    // The height a one-line floating message takes at the window's bottom, its gap included:
    // what a page keeps free under its last control.
    static int floatingRoom();

    // The message on screen (empty when none) and the number still waiting.
    QString currentText() const;
    QColor currentBackground() const;
    int pendingCount() const { return int(m_queue.size()); }
    // Removes the message on screen now; the next one, if any, follows at once.
    void dismiss();
    // The widget of the message on screen, or null.
    QWidget* currentWidget() const;

Q_SIGNALS:
    void messageShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBar(QWidget* window);
    void showNext();
    void place();

    QWidget* m_window;
    std::deque<SnackMessage> m_queue;
    QPointer<QFrame> m_frame;
    SnackMessage m_current;
    QTimer* m_timer;
};

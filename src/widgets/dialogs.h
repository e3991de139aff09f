#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

class QPushButton;

// Whether no popup and no modal dialog is open (page keys act only then).
bool noDialogOpen();

// A person's Enter in a dialog: on a focused push or tool button it presses that button and no
// other; from any other widget it presses only the button the dialog's code made its default (a
// form's save, a plain question's answer), or nothing. No push button is auto-default, so
// neither Qt's choice of a first button nor a focus that passed over a button makes a default.
// A scanner's Enter never gets here (the key router takes it). Started once for the application.
void installDialogEnterRule();

// A dialog closed by a click outside it (and by Escape), centred over its anchor's window.
class PopupDialog : public QDialog {
public:
    // Space kept free between the dialog and its window's edges.
    static constexpr int kWindowMargin = 16;

    PopupDialog(QWidget* anchor, const QString& name, bool dark = false);
    // Sizes the dialog to its content, at most the anchor's window less the margin, centres it
    // there and shows it. It never grows past that size afterwards.
    void openCentered(QWidget* anchor);
};

// A window-modal dialog of the program: a title, opened with open() and awaited.
QDialog* makeModalDialog(QWidget* parent, const QString& name, const QString& title, int minimumWidth = 380);

// Waits for a dialog opened with open(): its result, or -1 when it is deleted first.
QCoro::Task<int> awaitDialog(QDialog* dialog);

// The buttons of a dialog's action row: filled in the primary colour, or outlined.
QPushButton* dialogButton(const QString& text, const QString& name, bool primary);

// A yes/no question in a modal dialog: "Cancelar" (or `cancelText`) and the action. Answers
// true only for the action; Escape, closing or the parent going away answer false. Enter on a
// focused button presses it; from elsewhere Enter answers with the action, except for a
// destructive question, where it answers "Cancelar".
struct Confirmation {
    QString name;        // object name of the dialog
    QString title;
    QString message;
    QString actionText;
    QString cancelText = QStringLiteral("Cancelar");
    char32_t glyph = 0;  // heading icon; 0: none
    bool destructive = false;  // the action in red, never the default
    QWidget* detail = nullptr; // shown under the message; the dialog takes it
};
QCoro::Task<bool> confirm(QWidget* parent, Confirmation question);

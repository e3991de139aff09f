#pragma once

#include "models/proveedor.h"

#include <QWidget>

class DirectoryCard;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class Spinner;

// The right panel of the suppliers page: the selected supplier's card and, below it, the notes
// card with its save button. Plain text throughout.
class SupplierCardPanel : public QWidget {
    Q_OBJECT
public:
    explicit SupplierCardPanel(QWidget* parent = nullptr);
    // Shows the supplier and refills the notes field with its stored notes.
    void setSupplier(const Proveedor& supplier);
    void setSavingNotes(bool saving);

    QString nameText() const;
    QString rifText() const;
    QString phoneText() const;
    QString contactText() const;
    QString emailText() const;
    // Empty when the address line is hidden.
    QString addressText() const;
    QPlainTextEdit* notesField() const { return m_notes; }
    QPushButton* saveNotesButton() const { return m_saveNotes; }
    DirectoryCard* recordCard() const { return m_card; }
    QToolButton* editButton() const;
    QToolButton* deleteButton() const;

private:
    DirectoryCard* m_card;
    QLabel* m_rif;
    QLabel* m_phone;
    QLabel* m_contact;
    QLabel* m_email;
    QPushButton* m_saveNotes;
    Spinner* m_savingSpinner;
    QPlainTextEdit* m_notes;
};

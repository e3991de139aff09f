#pragma once

#include "models/proveedor.h"

#include <QWidget>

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
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void saveNotesRequested();

private:
    QLabel* m_name;
    QLabel* m_rif;
    QLabel* m_phone;
    QLabel* m_contact;
    QLabel* m_email;
    QWidget* m_addressRow;
    QLabel* m_address;
    QToolButton* m_edit;
    QToolButton* m_delete;
    QPushButton* m_saveNotes;
    Spinner* m_savingSpinner;
    QPlainTextEdit* m_notes;
};

#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The register dialog both directory pages share: a heading with its icon, the name and tax id
// fields, the page's own fields, an address and "Cancelar" with the save button. Modal; a click
// outside does not close it. The tax id is upper-cased as it is typed and cannot be changed when
// editing (a click on it takes the focus off the other fields). The save button asks the page
// through saveRequested; the page closes the dialog on success.
class DirectoryDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString name;       // object-name prefix: "cliente", "proveedor"
        QString newTitle;   // "Registrar Cliente"
        QString editTitle;  // "Editar Cliente"
        char32_t glyph = 0; // the new record's heading icon (an edit mark when editing)
        int minimumWidth = 440;
        QString rifCaption;
        QString rifHint;
    };
    DirectoryDialog(QWidget* parent, const Texts& texts, bool edit, const QString& nombre, const QString& rif);

    bool isEdit() const { return m_isEdit; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* rifField() const { return m_rif; }
    QPlainTextEdit* addressField() const { return m_address; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveRequested();

protected:
    // A one-line field under its caption; `key` completes the object name ("Telefono").
    QLineEdit* addField(const QString& caption, const QString& key, const QString& value);
    // The address and the action row; called once, after the page's own fields.
    void finish(const QString& addressCaption, const QString& address);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_prefix;
    bool m_isEdit;
    QVBoxLayout* m_col;
    QLineEdit* m_name;
    QLineEdit* m_rif;
    QPlainTextEdit* m_address = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Actualizar Tasa BCV Manual": one field prefilled with the current rate. "Guardar" emits
// saveRequested only for a number above 0 read by the strict reader; anything else does
// nothing and the dialog stays open. The receiver stores the rate and closes the dialog.
class ManualTasaDialog : public QDialog {
    Q_OBJECT
public:
    ManualTasaDialog(double currentRate, QWidget* parent = nullptr);
    // The rate a text gives, or none when it is not a number above 0.
    static std::optional<double> readRate(const QString& text);

    QLineEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveRequested(double rate);

private:
    QLineEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

// "Acceso de Desarrollador / Admin": one obscured field. "Activar" emits activateRequested with
// the typed text; the receiver checks it and closes the dialog or leaves it open with the text.
class AdminPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminPasswordDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* activateButton() const { return m_activate; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void activateRequested(const QString& password);

private:
    QLineEdit* m_field;
    QPushButton* m_activate;
    QPushButton* m_cancel;
};

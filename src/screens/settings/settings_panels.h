#pragma once

#include "screens/settings/settings_rules.h"

#include <QFrame>
#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The heading with "Restaurar por Defecto" and "Guardar Cambios".
class SettingsHeader : public QWidget {
    Q_OBJECT
public:
    explicit SettingsHeader(QWidget* parent = nullptr);
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void resetRequested();
    void saveRequested();

private:
    QPushButton* m_reset;
    QPushButton* m_save;
};

// What the fiscal and billing cards share: a titled card whose fields have a label above, an
// icon inside and a message under them.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    SettingsCard(const QString& name, const QString& title, char32_t glyph, QWidget* parent = nullptr);
    // The message under the field with this key; empty when none.
    QString errorText(const QString& key) const;
    // Shows the checks of the fields this card holds.
    void showChecks(const std::vector<SettingsRules::FieldCheck>& checks);

protected:
    QLineEdit* lineField(const QString& name, const QString& hint, char32_t glyph);
    // The input under its label; a key gives it a message line.
    QWidget* labelled(const QString& key, const QString& label, QWidget* input);
    QHash<QString, QLabel*> m_errors;
};

// "Datos Fiscales del Negocio": name, tax id, phone and the three-line address.
class FiscalCard : public SettingsCard {
    Q_OBJECT
public:
    explicit FiscalCard(QWidget* parent = nullptr);
    QLineEdit* nombre() const { return m_nombre; }
    QLineEdit* rif() const { return m_rif; }
    QLineEdit* telefono() const { return m_telefono; }
    QPlainTextEdit* direccion() const { return m_direccion; }

private:
    QLineEdit* m_nombre;
    QLineEdit* m_rif;
    QLineEdit* m_telefono;
    QPlainTextEdit* m_direccion;
};

// "Parámetros de Facturación": VAT and invoice number, then the version and the update check.
class BillingCard : public SettingsCard {
    Q_OBJECT
public:
    explicit BillingCard(QWidget* parent = nullptr);
    QLineEdit* iva() const { return m_iva; }
    QLineEdit* control() const { return m_control; }
    // Whether the user typed into the invoice number since it was last filled.
    bool controlEdited() const { return m_controlEdited; }
    void setControl(const QString& text);
    void showUpdateRow(const QString& version, bool checking);

Q_SIGNALS:
    void checkRequested();

private:
    QLineEdit* m_iva;
    QLineEdit* m_control;
    bool m_controlEdited = false;
    QLabel* m_version;
    QPushButton* m_check;
    QWidget* m_checking;
};

// "Modo de Red LAN": the three roles, the server's address, port and shared key, and its save.
class LanCard : public QFrame {
    Q_OBJECT
public:
    explicit LanCard(QWidget* parent = nullptr);
    LanMode mode() const { return m_mode; }
    void setMode(LanMode mode);
    void setValues(const QString& ip, qint64 port, const QString& secret);
    QLineEdit* ip() const { return m_ip; }
    QLineEdit* port() const { return m_port; }
    QLineEdit* secret() const { return m_secret; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void saveRequested();

private:
    LanMode m_mode = LanMode::Standalone;
    QPushButton* m_modeButtons[3];
    QLineEdit* m_ip;
    QLineEdit* m_port;
    QLineEdit* m_secret;
    QWidget* m_ipRow;
    QWidget* m_portRow;
    QWidget* m_secretRow;
    QLabel* m_portLabel;
    QLabel* m_secretLabel;
    QLabel* m_serverNote;
    QPushButton* m_save;
};

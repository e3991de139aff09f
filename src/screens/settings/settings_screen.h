#pragma once

#include "core/lan_config.h"
#include "screens/shell/page.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class SettingsServices;
class Spinner;

// The business profile, VAT and invoice counter, the LAN role with its server fields, the cloud
// profile exchange and the manual update check. Loads when built and after a reset. Page 5.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Settings);
    static constexpr int kToastMs = 2000;
    // Above this width the fiscal and billing cards stand side by side.
    static constexpr int kWideWidth = 800;

    explicit SettingsScreen(SettingsServices& services, QWidget* parent = nullptr);

    QCoro::Task<void> loadSettings();
    QCoro::Task<void> saveSettings();
    QCoro::Task<void> resetSettings();
    QCoro::Task<void> saveLanConfig();
    QCoro::Task<void> manualCheckForUpdate();

    bool isLoading() const { return m_isLoading; }
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }
    bool isWide() const { return m_wide; }
    LanMode lanMode() const { return m_lanMode; }
    void selectLanMode(LanMode mode);
    // The validation message under a field ("nombre", "rif", "telefono", "direccion", "iva",
    // "control"); empty when none.
    QString fieldError(const QString& field) const;

Q_SIGNALS:
    void loadFinished();
    void saveFinished();
    void lanSaveFinished();
    void updateCheckFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFiscalCard();
    QWidget* buildBillingCard();
    QWidget* buildLanCard();
    QWidget* field(QWidget* parent, const QString& key, const QString& label, QWidget* input);
    QLineEdit* lineEdit(const QString& name, const QString& hint, char32_t glyph);
    void arrangeCards();
    void setLoading(bool loading);
    void showLanFields();
    void showUpdateRow();
    bool validate();
    void fillFromPreferences();
    void toast(const QString& text, QRgb color);

    SettingsServices& m_services;
    bool m_isLoading = true;
    bool m_isCheckingUpdate = false;
    bool m_controlEdited = false;
    bool m_wide = false;
    LanMode m_lanMode = LanMode::Standalone;
    QString m_appVersion = QStringLiteral("1.0.0");

    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QGridLayout* m_cards;
    QWidget* m_fiscalCard;
    QWidget* m_billingCard;
    QWidget* m_lanCard;
    QLineEdit* m_nombre;
    QLineEdit* m_rif;
    QLineEdit* m_telefono;
    QPlainTextEdit* m_direccion;
    QLineEdit* m_iva;
    QLineEdit* m_controlInicial;
    QLineEdit* m_serverIp;
    QLineEdit* m_serverPort;
    QLineEdit* m_lanSecret;
    QHash<QString, QLabel*> m_errors;
    QLabel* m_versionLabel;
    QPushButton* m_checkButton;
    QWidget* m_checking;
    QPushButton* m_modeButtons[3];
    QWidget* m_ipRow;
    QWidget* m_portRow;
    QWidget* m_secretRow;
    QLabel* m_portLabel;
    QLabel* m_secretLabel;
    QLabel* m_serverNote;
};

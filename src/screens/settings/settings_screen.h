#pragma once

#include "core/lan_config.h"
#include "screens/shell/page.h"

#include <QCoroTask>
#include <QWidget>

class BillingCard;
class FiscalCard;
class LanCard;
class QGridLayout;
class QScrollArea;
class QStackedWidget;
class SettingsHeader;
class SettingsServices;

// The business profile, VAT and invoice counter, the LAN role with its server fields, the cloud
// profile exchange and the manual update check. Loads when built and after a reset. Page 5.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Settings);

    explicit SettingsScreen(SettingsServices& services, QWidget* parent = nullptr);

    QCoro::Task<void> loadSettings();
    QCoro::Task<void> saveSettings();
    QCoro::Task<void> resetSettings();
    QCoro::Task<void> saveLanConfig();
    QCoro::Task<void> manualCheckForUpdate();

    bool isLoading() const { return m_isLoading; }
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }
    bool isWide() const { return m_wide; }
    LanMode lanMode() const;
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
    void arrangeCards();
    void setLoading(bool loading);
    void showUpdateRow();
    void toast(const QString& text, QRgb color);

    SettingsServices& m_services;
    bool m_isLoading = true;
    bool m_isCheckingUpdate = false;
    bool m_wide = false;
    QString m_appVersion = QStringLiteral("1.0.0");

    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QGridLayout* m_cards;
    FiscalCard* m_fiscal;
    BillingCard* m_billing;
    LanCard* m_lan;
};
